#include "app/ui/terminal/prompts.h"

#include "app/core/secrets/secret_store.h"
#include "app/l10n/texts_common.h"
#include "app/l10n/texts_terminal.h"
#include "app/state/app_state.h"
#include "app/ui/kit/dialog.h"
#include "app/ui/kit/mounted.h"
#include "app/ui/kit/overlay.h"
#include "app/ui/kit/plain_text.h"
#include "app/ui/kit/secret_field.h"

#include <QEvent>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>
#include <functional>
#include <memory>
#include <openssl/crypto.h>
#include <vector>

namespace {

void wipe(QString& secret) {
    if (!secret.isEmpty()) OPENSSL_cleanse(secret.data(), static_cast<size_t>(secret.size()) * sizeof(QChar));
    secret.clear();
}

// A dialog that a click outside leaves open (a half-typed password must not vanish), but that Escape
// answers like its cancel button, wherever the focus is inside the card.
class PromptDialog : public kit::Dialog {
  public:
    PromptDialog(const QString& title, std::function<void(PromptDialog&)> onEscape)
        : kit::Dialog(title), onEscape_(std::move(onEscape)) {}

    // Opens the dialog over `context`; it also goes away when `context` is destroyed.
    template <class T> QCoro::Task<std::optional<T>> openOver(QWidget* context) {
        auto shown = kit::showDialog<T>(context, this, kit::OverlayOptions{.dismissible = false});
        // The overlay holds the card now; unhandled keys from inside it end up there.
        for (QWidget* w = parentWidget(); w; w = w->parentWidget())
            if (auto* overlay = qobject_cast<kit::Overlay*>(w)) {
                overlay->installEventFilter(this);
                break;
            }
        QObject::connect(context, &QObject::destroyed, this, [this] { dismiss(); });
        return shown;
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
            isMounted()) {
            onEscape_(*this);
            return true;
        }
        return kit::Dialog::eventFilter(watched, event);
    }

  private:
    std::function<void(PromptDialog&)> onEscape_;
};

// The host-key file whose fingerprint matches the key the server presented (libssh's type names).
QString hostKeyFile(const QString& keyType) {
    if (keyType.contains(QLatin1String("ecdsa"))) return QStringLiteral("/etc/ssh/ssh_host_ecdsa_key.pub");
    if (keyType.startsWith(QLatin1String("ssh-rsa")) || keyType.startsWith(QLatin1String("rsa-sha2-")))
        return QStringLiteral("/etc/ssh/ssh_host_rsa_key.pub");
    return QStringLiteral("/etc/ssh/ssh_host_ed25519_key.pub");
}

} // namespace

QCoro::Task<void> askMissingPasswords(QWidget* context, AppState& state, HostPtr host) {
    if (!host) co_return;
    kit::Mounted alive(context);
    // Connection order: the outermost jump host first, the host itself last.
    const std::vector<HostPtr> chain = state.jumpChain(*host);
    std::vector<HostPtr> order(chain.rbegin(), chain.rend());
    order.push_back(host);
    for (const HostPtr& hop : order) {
        if (hop->auth != AuthMethod::password) continue;
        SecretStore* secrets = state.secrets();
        if (!secrets) co_return; // nowhere to keep an answer
        std::optional<QString> stored = co_await secrets->read(QStringLiteral("pw_") + hop->id);
        if (stored) {
            wipe(*stored);
            continue;
        }
        if (!alive) co_return;
        std::optional<QString> password = co_await askPassword(context, hop, false);
        if (!password) continue; // the attempt goes on without one
        struct Wipe {
            QString& s;
            ~Wipe() { wipe(s); }
        } guard{*password};
        co_await state.upsert(hop, *password);
    }
}

QCoro::Task<std::optional<QString>> askPassword(QWidget* context, HostPtr host, bool rejected) {
    if (!host || !kit::isMounted(context)) co_return std::nullopt;
    const Texts<CommonTexts, TerminalTexts> l;
    auto dialog =
        std::make_unique<PromptDialog>(rejected ? l.promptPasswordRejectedTitle() : l.promptPasswordTitle(),
                                       [](PromptDialog& d) { d.dismiss(); });
    PromptDialog* d = dialog.get();
    d->setObjectName(QStringLiteral("passwordPrompt"));
    // A background tab can ask too, so the text names the host as well as the user.
    d->setText(rejected ? l.promptPasswordRejectedText(host->user, host->name)
                        : l.promptPasswordText(host->user, host->name));

    auto* label = kit::plainLabel(l.promptPasswordField(), d);
    QLineEdit* field = kit::makeSecretField(d, QStringLiteral("password"));
    label->setBuddy(field);
    auto* fieldBox = new QVBoxLayout;
    fieldBox->setSpacing(4); // the label sits with its field, as in the host form
    fieldBox->addWidget(label);
    fieldBox->addWidget(field);
    d->body()->addLayout(fieldBox);
    d->addButton(l.commonCancel(), kit::ButtonStyle::text, [d] { d->dismiss(); });
    d->addButton(l.promptConnect(), kit::ButtonStyle::filled, kit::secretAnswer(d, field));

    auto shown = d->openOver<QString>(context);
    dialog.release(); // owned by its overlay now
    std::optional<QString> text = co_await std::move(shown);
    if (!text || text->isEmpty()) co_return std::nullopt;
    co_return text;
}

QCoro::Task<bool> askTrust(QWidget* context, QString keyType, QString keyText, QString label) {
    if (!kit::isMounted(context)) co_return false;
    const Texts<CommonTexts, TerminalTexts> l;
    auto dialog =
        std::make_unique<PromptDialog>(l.promptTrustTitle(), [](PromptDialog& d) { d.finish(false); });
    PromptDialog* d = dialog.get();
    d->setObjectName(QStringLiteral("trustPrompt"));
    // A long name would fill the dialog; it is cut inside the sentence and shown whole on hover.
    const QString name = kit::shortName(label);
    d->setText(l.promptTrustIntro(name, keyType));
    if (name != label) d->textLabel()->setToolTip(label);
    // The fingerprint whole, in a fixed-width font, so it reads like the server's own output and no line
    // break falls inside it.
    auto* print = kit::plainLabel(keyText, d);
    print->setObjectName(QStringLiteral("trustFingerprint"));
    print->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    print->setWordWrap(false);
    print->setTextInteractionFlags(Qt::TextSelectableByMouse);
    print->setMinimumWidth(print->sizeHint().width());
    d->body()->addWidget(print);
    auto* compare = kit::plainLabel(l.promptTrustCompare(hostKeyFile(keyType)), d);
    compare->setWordWrap(true);
    compare->setTextInteractionFlags(Qt::TextSelectableByMouse);
    d->body()->addWidget(compare);
    d->addAnswer(l.commonCancel(), kit::ButtonStyle::text, false);
    d->addAnswer(l.promptTrust(), kit::ButtonStyle::filled, true);
    auto shown = d->openOver<bool>(context);
    dialog.release(); // owned by its overlay now
    co_return (co_await std::move(shown)).value_or(false);
}
