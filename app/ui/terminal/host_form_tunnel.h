// The tunnel editor: an in-window dialog that makes one port forward (local, remote or SOCKS) from its
// fields, for the host form's list of forwards. It never changes the forward it starts from: the caller
// puts the result in place of the edited entry or appends it.
#pragma once

#include "app/core/hosts/port_forward.h"
#include "app/ui/kit/dialog.h"

#include <QCoro/QCoroTask>
#include <optional>

class QLabel;
class QCheckBox;

namespace hostform {
class Segments;
class SwitchRow;
class TextField;
} // namespace hostform

class TunnelEditor : public kit::Dialog {
    Q_OBJECT
  public:
    explicit TunnelEditor(PortForwardPtr existing, QWidget* parent = nullptr);

    hostform::Segments* kindChoice() const { return kind_; }
    hostform::TextField* listenPort() const { return listen_; }
    hostform::TextField* targetHost() const { return host_; }
    hostform::TextField* targetPort() const { return port_; }
    QCheckBox* autoStart() const;
    QCheckBox* allInterfaces() const;
    QLabel* warning() const { return warning_; }
    // Checks the fields; closes with the new forward when they pass.
    void save();

  private:
    void update();
    QCoro::Task<void> askAllInterfaces();
    ForwardKind kind() const;

    hostform::Segments* kind_;
    QLabel* help_;
    hostform::TextField* listen_;
    hostform::TextField* host_;
    hostform::TextField* port_;
    hostform::SwitchRow* auto_;
    hostform::SwitchRow* all_;
    QLabel* warning_;
    bool asking_ = false;
};

// Shows the editor over `context`; the new forward, or null when cancelled.
QCoro::Task<PortForwardPtr> editTunnel(QWidget* context, PortForwardPtr existing);
