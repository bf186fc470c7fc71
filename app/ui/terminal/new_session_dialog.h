// The two dialogs of new and shared agent sessions: "New session" (name, start directory, start command,
// a template to keep, a server user to share it with) and the user question of Share and Hand over. Start
// and Share / Hand over are enabled only while what was typed is valid, and Enter does exactly what the
// enabled button would.
#pragma once

#include "app/core/hosts/host.h"
#include "app/core/session/new_session.h"
#include "app/ui/kit/dialog.h"

#include <QCoro/QCoroTask>
#include <optional>

class AppState;
class QCheckBox;
class QPushButton;
namespace hostform {
class TextField;
}

class NewSessionDialog : public kit::Dialog {
    Q_OBJECT
  public:
    NewSessionDialog(AppState& state, HostPtr host, QWidget* parent = nullptr);

    hostform::TextField* nameField() const { return name_; }
    hostform::TextField* commandField() const { return command_; }
    hostform::TextField* shareField() const { return share_; }
    QCheckBox* createBox() const { return create_; }
    QCheckBox* templateBox() const { return template_; }
    QCheckBox* viewOnlyBox() const { return viewOnly_; }
    QPushButton* startButton() const { return start_; }
    // The name and the user are each empty or valid.
    bool canStart() const;
    // What Start gives now.
    NewSession result() const;

  private:
    void update();
    QCoro::Task<void> start();

    AppState& state_;
    HostPtr host_;
    hostform::TextField* name_;
    QCheckBox* create_;
    hostform::TextField* command_;
    QCheckBox* template_;
    hostform::TextField* share_;
    QCheckBox* viewOnly_;
    QPushButton* start_ = nullptr;
    bool starting_ = false;
};

// "New session" over `context`: the new session, or none when cancelled.
QCoro::Task<std::optional<NewSession>> askNewSession(QWidget* context, HostPtr host, AppState& state);

struct ShareAnswer {
    QString user; // trimmed, valid
    bool viewOnly = false;
};

class ShareDialog : public kit::Dialog {
    Q_OBJECT
  public:
    explicit ShareDialog(bool handover, QWidget* parent = nullptr);
    hostform::TextField* userField() const { return user_; }
    QCheckBox* viewOnlyBox() const { return viewOnly_; } // none for a hand-over
    QPushButton* confirmButton() const { return confirm_; }

  private:
    void answer();
    hostform::TextField* user_;
    QCheckBox* viewOnly_ = nullptr;
    QPushButton* confirm_;
};

// The user to share with or hand over to; none when cancelled.
QCoro::Task<std::optional<ShareAnswer>> askShareUser(QWidget* context, bool handover);
