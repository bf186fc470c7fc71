// The sessions sheet of an agent host: the sessions the agent reports (own ones, shared with the user,
// handed over to the user), each with its menu of Share, Hand over and Stop sharing and its End button,
// then the host's templates and "New session". It closes with the chosen session or a new session;
// showSessions turns that into a terminal tab. The sheet's requests ask about new host keys through the
// trust prompt while the sheet is open.
#pragma once

#include "app/core/hosts/host.h"
#include "app/core/session/agent_control.h"
#include "app/core/session/new_session.h"
#include "app/state/sessions_model.h"
#include "app/ui/kit/screen.h"

#include <QCoro/QCoroTask>
#include <optional>
#include <variant>

class AppState;
class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

// What the sheet closes with: a listed session, or a new one (without a name: ask for it).
using SessionChoice = std::variant<AgentSessionInfo, NewSession>;

class SessionsSheet : public kit::Screen {
    Q_OBJECT
  public:
    // Without requests given, the sheet asks the agent over the state's connections.
    SessionsSheet(AppState& state, HostPtr host, std::optional<SessionsModel::Api> api = std::nullopt,
                  QWidget* parent = nullptr);
    ~SessionsSheet() override;

    SessionsModel& model() { return *model_; }
    const HostPtr& host() const { return host_; }

    // The steps behind a row's buttons.
    QCoro::Task<void> endSession(AgentSessionInfo session);
    QCoro::Task<void> share(AgentSessionInfo session, bool handover);
    QCoro::Task<void> stopSharing(AgentSessionInfo session);
    QCoro::Task<void> deleteTemplate(int index);
    // The trust prompt for a new host key met by the sheet's requests.
    QCoro::Task<std::optional<bool>> trust(QString keyType, QString keyText, std::optional<QString> label);

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void rebuild();
    void addSessionRow(const AgentSessionInfo& session);
    void addTemplateRows();
    QCoro::Task<void> control(AgentSessionInfo session, QString ctl, std::optional<QString> user, bool view);

    AppState& state_;
    HostPtr host_;
    std::unique_ptr<SessionsModel> model_;
    QLabel* title_;
    QToolButton* refresh_;
    QScrollArea* scroll_;
    QVBoxLayout* rows_ = nullptr; // of the page of rows shown now
};

// Asks for missing passwords, shows the sheet over `context` and opens what was chosen with openTerminal
// (in place of the tab holding `context` with `replace`).
QCoro::Task<void> showSessions(QWidget* context, AppState& state, HostPtr host, bool replace = false);
