// "Download and install", as the banner and the settings rows offer it: installing ends the application,
// so with terminal tabs open (file transfers live above them) it asks "Close all tabs?" first.
#pragma once

#include <QCoro/QCoroTask>

class DesktopUpdater;
class QWidget;

QCoro::Task<void> askAndInstallUpdate(QWidget* context, DesktopUpdater& updater);
