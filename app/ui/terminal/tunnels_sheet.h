// The tunnels sheet of a terminal tab: the host's forwards in their order, each with its state sign, its
// OpenSSH-style text, its state line and a switch that starts or stops it on the tab's runner, then
// "Add tunnel", which opens the tunnel editor, saves the new forward with the host and starts it when it
// is to start with the session. Drawn anew whenever the runner reports a change.
#pragma once

#include "app/core/hosts/host.h"
#include "app/core/tunnel/tunnel_runner.h"
#include "app/ui/kit/screen.h"

#include <QCoro/QCoroTask>
#include <QPointer>

class TerminalTexts;
class AppState;
class QCheckBox;
class QLabel;
class QVBoxLayout;

// The line that describes a forward's status.
QString tunnelStateText(const TerminalTexts& l10n, const TunnelStatus& status);

class TunnelsSheet : public kit::Screen {
    Q_OBJECT
  public:
    TunnelsSheet(AppState& state, HostPtr host, TunnelRunner& runner, QWidget* parent = nullptr);

    struct Row {
        QLabel* sign;
        QLabel* text;
        QLabel* state;
        QCheckBox* toggle;
    };
    const std::vector<Row>& rows() const { return rows_; }
    QLabel* emptyLine() const { return empty_; }
    QWidget* addRow() const { return add_; }
    QCoro::Task<void> add();

  private:
    void rebuild();
    void toggled(const PortForwardPtr& forward, bool on);

    AppState& state_;
    HostPtr host_;
    QPointer<TunnelRunner> runner_;
    QVBoxLayout* list_;
    std::vector<Row> rows_;
    QLabel* empty_ = nullptr;
    QWidget* add_ = nullptr;
};

QCoro::Task<void> showTunnels(QWidget* context, AppState& state, HostPtr host, TunnelRunner& runner);
