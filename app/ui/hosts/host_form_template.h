// The session-template editor of the host form: an in-window dialog for a template's name, start folder
// and start command. The name follows the rule for agent session names, since new sessions take it.
#pragma once

#include "app/core/hosts/host.h"
#include "app/core/session/new_session.h" // isValidSessionName
#include "app/ui/kit/dialog.h"

#include <QCoro/QCoroTask>
#include <optional>

namespace hostform {
class TextField;
}

class TemplateEditor : public kit::Dialog {
    Q_OBJECT
  public:
    explicit TemplateEditor(const std::optional<SessionTemplate>& existing, QWidget* parent = nullptr);

    hostform::TextField* nameField() const { return name_; }
    hostform::TextField* dirField() const { return dir_; }
    hostform::TextField* cmdField() const { return cmd_; }
    void save();

  private:
    hostform::TextField* name_;
    hostform::TextField* dir_;
    hostform::TextField* cmd_;
};

// The edited template, or none when cancelled.
QCoro::Task<std::optional<SessionTemplate>> editTemplate(QWidget* context,
                                                         std::optional<SessionTemplate> existing);
