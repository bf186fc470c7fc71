// The dialogs between the user and a new SSH connection: missing passwords of a host and its jump hosts,
// a stored password that the server refused, and a server key seen for the first time.
#pragma once

#include "app/core/hosts/host.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

class AppState;
class QWidget;

// Asks, outermost jump host first, for every password host on the way to `host` that has no stored
// password, and stores what is entered. Stops quietly when `context` goes away.
QCoro::Task<void> askMissingPasswords(QWidget* context, AppState& state, HostPtr host);
// One password dialog; none when cancelled or left empty.
QCoro::Task<std::optional<QString>> askPassword(QWidget* context, HostPtr host, bool rejected);
// True only when the user chose "Trust".
QCoro::Task<bool> askTrust(QWidget* context, QString keyType, QString keyText, QString label);
