// The page on which a server is created ("New server") or edited ("Edit server"): name, addresses, port,
// user, login method with its password or imported key, jump host, agent or plain sessions with tmux,
// terminal colours, port forwards, session templates and the pinned server key. Pushed by the host list;
// it closes itself after a save or a confirmed discard. The edited host is the very record of the host
// list, changed in place only by the save.
#pragma once

#include "app/core/hosts/host.h"
#include "app/ui/hosts/host_form_fields.h"
#include "app/ui/kit/screen.h"

#include <QCoro/QCoroTask>
#include <QString>

class AppState;
class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace kit {
class TitleBar;
}
namespace hostform {
class Section;
class Segments;
class SwitchRow;
class TextField;
} // namespace hostform

class HostFormScreen : public kit::Screen {
    Q_OBJECT
  public:
    // `host` null: a new server.
    HostFormScreen(AppState& state, HostPtr host, QWidget* parent = nullptr);
    ~HostFormScreen() override;

    // Runs the checks and stores the host; closes the page once stored. A failed store shows its error.
    QCoro::Task<void> save();
    // The back action: closes at once when saved or unchanged, otherwise after "Discard".
    QCoro::Task<void> leave();
    QCoro::Task<bool> confirmDiscard();
    // Opens the tunnel editor on `forward` (null: a new one) and puts the result in the list.
    QCoro::Task<void> editForward(PortForwardPtr forward);
    // Opens the template editor on the template at `index` (-1: a new one).
    QCoro::Task<void> editTemplate(int index);

    bool isChanged() const;
    const HostFormFields& fields() const { return f_; }
    std::vector<HostPtr> jumpChoices() const;

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void build();
    void retranslate();
    void refresh();
    void fillKeys();
    QCoro::Task<void> importKey();
    void fillJumps();
    void fillThemes();
    void fillForwards();
    void fillTemplates();
    void forget();
    void setSaving(bool saving);

    AppState& state_;
    HostPtr host_;
    HostFormFields f_;
    QString initial_;
    bool leaving_ = false;
    bool showErrors_ = false;
    bool saving_ = false;

    kit::TitleBar* bar_ = nullptr;
    QPushButton* barSave_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    hostform::TextField* name_ = nullptr;
    hostform::TextField* addr_ = nullptr;
    hostform::TextField* port_ = nullptr;
    hostform::TextField* user_ = nullptr;
    hostform::Segments* auth_ = nullptr;
    hostform::TextField* password_ = nullptr;
    QWidget* keyBox_ = nullptr;
    QLabel* keyLabel_ = nullptr;
    QComboBox* key_ = nullptr;
    QToolButton* importKey_ = nullptr;
    QLabel* keyError_ = nullptr;
    QLabel* deviceKeyNote_ = nullptr;
    QLabel* jumpLabel_ = nullptr;
    QComboBox* jump_ = nullptr;
    QLabel* jumpNote_ = nullptr;
    hostform::SwitchRow* agent_ = nullptr;
    QToolButton* agentHelp_ = nullptr;
    hostform::SwitchRow* tmux_ = nullptr;
    QLabel* themeLabel_ = nullptr;
    QComboBox* theme_ = nullptr;
    hostform::Section* tunnels_ = nullptr;
    QVBoxLayout* forwardRows_ = nullptr;
    hostform::Section* templates_ = nullptr;
    QVBoxLayout* templateRows_ = nullptr;
    QWidget* trusted_ = nullptr;
    QLabel* trustedLabel_ = nullptr;
    QLabel* fingerprint_ = nullptr;
    QPushButton* forget_ = nullptr;
    QPushButton* save_ = nullptr;
};
