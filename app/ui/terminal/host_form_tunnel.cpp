/*
 * Builds the tunnel editor: a kind choice, a listen port, a target host and port, an auto-start
 * switch, an all-interfaces switch and a warning, filled from an existing forward or from
 * defaults. update() re-derives the help text, the listen label and which fields and warning show,
 * whenever the kind changes or the all-interfaces box is cleared. Turning that box on goes through
 * an asynchronous confirmation instead of setting it directly. save() checks the text fields and
 * closes the dialog with a freshly made forward; editTunnel shows the editor and turns a cancel
 * into null.
 */
#include "app/ui/terminal/host_form_tunnel.h"

#include "app/core/base/spawn.h"
#include "app/l10n/texts_common.h"
#include "app/l10n/texts_terminal.h"
#include "app/ui/kit/host_form_widgets.h"
#include "app/ui/kit/mounted.h"
#include "app/ui/kit/overlay.h"
#include "app/ui/kit/plain_text.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <memory>

namespace {

// save() rejects listen ports below 1024, while a target port may be anything from 1 to 65535.
constexpr int minListenPort = 1024;
constexpr int maxPort = 65535;

// A whole number from the trimmed text; text that is not one counts as missing.
std::optional<int> wholeNumber(const QString& text) {
    // Anchored to the whole text and capped at nine digits, so toInt() can never overflow an int:
    // " 8080 " trims to "8080" and gives 8080, while "80a", "" or the ten digits "1234567890" give
    // nullopt. The static pattern is compiled once.
    static const QRegularExpression number(
        QRegularExpression::anchoredPattern(QStringLiteral("[+-]?[0-9]{1,9}")));
    const QString t = text.trimmed();
    if (!number.match(t).hasMatch()) return std::nullopt;
    return t.toInt();
}

} // namespace

TunnelEditor::TunnelEditor(PortForwardPtr existing, QWidget* parent)
    : kit::Dialog({}, parent), kind_(new hostform::Segments(3, this)), help_(kit::plainLabel({}, this)),
      listen_(new hostform::TextField(this)), host_(new hostform::TextField(this)),
      port_(new hostform::TextField(this)), auto_(new hostform::SwitchRow(this)),
      all_(new hostform::SwitchRow(this)), warning_(kit::plainLabel({}, this)) {
    setObjectName(QStringLiteral("tunnelEditor"));
    const Texts<CommonTexts, TerminalTexts> l;
    setTitle(existing ? l.tunnelEditTitle() : l.tunnelAddTitle());
    kind_->setTexts({l.tunnelLocal(), l.tunnelRemote(), l.tunnelSocks()});
    // The stored kind's numeric value is used as the segment index, and kind() reads it back as 1
    // remote, 2 dynamic and anything else local.
    kind_->setCurrent(existing ? static_cast<int>(existing->kind) : 0);
    help_->setWordWrap(true);
    kit::setTextRole(help_, kit::TextRole::caption);
    host_->setLabel(l.tunnelTargetHost());
    port_->setLabel(l.tunnelTargetPort());
    // The digit hint only steers the on-screen keyboard; save() still checks the text itself.
    for (auto* f : {listen_, port_})
        f->edit()->setInputMethodHints(Qt::ImhDigitsOnly);
    host_->edit()->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText |
                                       Qt::ImhUrlCharactersOnly);
    auto_->setTexts(l.tunnelAutoStart(), {});
    all_->setTexts(l.tunnelAllInterfaces(), {});
    warning_->setWordWrap(true);
    kit::setTextRole(warning_, kit::TextRole::error);
    kit::setPlainText(warning_, l.tunnelAllWarning());

    listen_->edit()->setText(existing ? QString::number(existing->l) : QString());
    // save() stores an empty host and a port of 0 for a SOCKS forward, so editing one shows
    // "localhost" and an empty target port.
    host_->edit()->setText(existing && !existing->h.isEmpty() ? existing->h : QStringLiteral("localhost"));
    port_->edit()->setText(existing && existing->r != 0 ? QString::number(existing->r) : QString());
    auto_->box()->setChecked(existing ? existing->autoStart : true);
    all_->box()->setChecked(existing ? existing->all : false);

    body()->addWidget(kind_);
    body()->addWidget(help_);
    body()->addWidget(listen_);
    body()->addWidget(host_);
    body()->addWidget(port_);
    body()->addWidget(auto_);
    body()->addWidget(all_);
    body()->addWidget(warning_);
    addButton(l.commonCancel(), kit::ButtonStyle::text, [this] { dismiss(); });
    addButton(l.commonSave(), kit::ButtonStyle::filled, [this] { save(); });

    connect(kind_, &hostform::Segments::chosen, this, [this] { update(); });
    // clicked is only emitted for user clicks, not for setChecked(), so unchecking here and
    // checking after the confirmation never re-enter this handler.
    connect(all_->box(), &QCheckBox::clicked, this, [this](bool on) {
        if (!on) {
            update();
            return;
        }
        // Listening on every interface opens the tunnel to the network: only after a confirmation.
        all_->box()->setChecked(false);
        spawn(askAllInterfaces());
    });
    // Return in any of the three text fields tries to save, with the same checks as the Save
    // button.
    for (auto* f : {listen_, host_, port_})
        connect(f->edit(), &QLineEdit::returnPressed, this, &TunnelEditor::save);
    setMinimumWidth(420);
    // Runs once at the end so the help text, listen label, target fields and warning match the
    // starting kind and switch.
    update();
}

QCheckBox* TunnelEditor::autoStart() const {
    return auto_->box();
}
QCheckBox* TunnelEditor::allInterfaces() const {
    return all_->box();
}

ForwardKind TunnelEditor::kind() const {
    switch (kind_->current()) {
    case 1:
        return ForwardKind::remote;
    case 2:
        return ForwardKind::dynamic;
    default:
        return ForwardKind::local;
    }
}

void TunnelEditor::update() {
    const TerminalTexts l;
    const ForwardKind k = kind();
    kit::setPlainText(help_, k == ForwardKind::local    ? l.tunnelLocalHelp()
                             : k == ForwardKind::remote ? l.tunnelRemoteHelp()
                                                        : l.tunnelSocksHelp());
    listen_->setLabel(k == ForwardKind::remote ? l.tunnelPortOnServer() : l.tunnelPortOnDevice());
    host_->setVisible(k != ForwardKind::dynamic); // hidden fields keep what was typed
    port_->setVisible(k != ForwardKind::dynamic);
    warning_->setVisible(all_->box()->isChecked());
}

// asking_ keeps a second click from opening another confirmation while one is open. If the editor
// is gone after the await, it returns without touching any member.
QCoro::Task<void> TunnelEditor::askAllInterfaces() {
    if (asking_) co_return;
    asking_ = true;
    kit::Mounted alive(this);
    const Texts<CommonTexts, TerminalTexts> l;
    const bool ok = co_await kit::confirm(this, l.tunnelAllInterfaces(), l.tunnelAllWarning(),
                                          l.commonCancel(), l.commonOk());
    if (!alive) co_return;
    asking_ = false;
    // update() runs whether or not the user confirmed, so the warning always follows the box.
    if (ok) all_->box()->setChecked(true);
    update();
}

// All three errors are set on every call, so a field that now passes loses its old message. For
// example, SOCKS with listen "1080" needs no target, so host and port are ignored and the forward
// gets an empty host and port 0. Listen "80" fails the 1024 minimum, and a target port "0" fails
// too.
void TunnelEditor::save() {
    const TerminalTexts l;
    const ForwardKind k = kind();
    const bool needsTarget = k != ForwardKind::dynamic;
    const auto listen = wholeNumber(listen_->edit()->text());
    const auto target = wholeNumber(port_->edit()->text());
    const QString host = host_->edit()->text().trimmed();
    std::optional<QString> listenError, portError, hostError;
    if (!listen || *listen < minListenPort || *listen > maxPort) listenError = l.tunnelListenPortRange();
    if (needsTarget && (!target || *target < 1 || *target > maxPort)) portError = l.hostFormPortRange();
    if (needsTarget && host.isEmpty()) hostError = l.hostFormEnterAddress();
    listen_->setError(listenError);
    port_->setError(portError);
    host_->setError(hostError);
    // On any error the dialog stays open with the messages shown.
    if (listenError || portError || hostError) return;

    auto fw = std::make_shared<PortForward>();
    fw->kind = k;
    fw->l = *listen;
    fw->h = needsTarget ? host : QString();
    fw->r = needsTarget ? *target : 0;
    fw->all = all_->box()->isChecked();
    fw->autoStart = auto_->box()->isChecked();
    // A new object every time: the forward the editor started from is never changed.
    finish(PortForwardPtr(fw));
}

QCoro::Task<PortForwardPtr> editTunnel(QWidget* context, PortForwardPtr existing) {
    auto editor = std::make_unique<TunnelEditor>(std::move(existing));
    auto shown = kit::showDialog<PortForwardPtr>(context, editor.get());
    // Released only after showDialog has taken the editor, so a throw before this point still
    // deletes it.
    editor.release(); // owned by its overlay now
    auto result = co_await std::move(shown);
    // A dismissed dialog gives no value, which becomes null here.
    co_return result.value_or(nullptr);
}
