// The "Server info" dialog of a terminal tab: opened at once with a spinner while the probe runs on a
// connection of its own, then the host and system names, the uptime and the load, memory and disk bars,
// or the probe's error. Closing it does not stop the probe (whose connection is closed when it ends).
#pragma once

#include "app/core/hosts/host.h"
#include "app/core/hosts/server_info.h"
#include "app/ui/kit/dialog.h"

#include <QStringList>
#include <exception>
#include <vector>

class AppState;
class QProgressBar;
class QVBoxLayout;

class ServerInfoDialog : public kit::Dialog {
    Q_OBJECT
  public:
    explicit ServerInfoDialog(QWidget* parent = nullptr);
    void showInfo(const ServerInfo& info);
    void showFailure(const std::exception_ptr& error);
    bool running() const { return running_; }
    // The texts shown, top to bottom (for the bars: "label — detail").
    QStringList lines() const;
    // The bars' fills, 0 to 1000.
    std::vector<int> fills() const;

  private:
    void clear();
    void addLine(const QString& text, kit::TextRole role);
    void addBar(const QString& label, const ServerInfoBar& bar);

    QWidget* content_;
    QVBoxLayout* column_;
    bool running_ = true;
};

// Starts the probe and shows the dialog over `context`; completes when the dialog closes.
QCoro::Task<void> showServerInfo(QWidget* context, AppState& state, HostPtr host);
