// Pairing this device with a server from a pasted, scanned or linked code: the question for a code that
// came in as a link, the progress dialog, pairWithServer, and saving the host (a saved host with the same
// host key and user is updated in place). Texts that begin with "nuvrel://device" go to the device-link
// road instead.
#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>

class AppState;
class QWidget;

// Opens a device offer link; `external` when it came from outside the application.
using DeviceLinkRoad =
    std::function<QCoro::Task<void>(QWidget* context, AppState& state, QString url, bool external)>;

QCoro::Task<void> pairFromCode(QWidget* context, AppState& state, QString code, bool confirm,
                               DeviceLinkRoad deviceLink);
