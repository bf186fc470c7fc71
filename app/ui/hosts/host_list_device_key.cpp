/*
 * Shows this device's public key in a dialog. The constructor takes the authorized_keys line from
 * AppState, shows it wrapped in a monospaced font, and adds a note on where the private key is
 * stored when a device key exists. A Copy button puts the line on the clipboard and confirms with
 * a short message. keyStorageText maps each storage kind to its localized name.
 */
#include "app/ui/hosts/host_list_device_key.h"

#include "app/core/device/device_key.h"
#include "app/l10n/texts_common.h"
#include "app/l10n/texts_hosts.h"
#include "app/l10n/texts_import.h"
#include "app/l10n/texts_settings.h"
#include "app/state/app_state.h"
#include "app/ui/kit/host_form_widgets.h"
#include "app/ui/kit/message_bar.h"
#include "app/ui/kit/overlay.h"
#include "app/ui/kit/plain_text.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <chrono>

QString keyStorageText(KeyStorage storage) {
    const Texts<ImportTexts, HostsTexts> l;
    switch (storage) {
    case KeyStorage::secureEnclave:
        return l.keyStorageSecureEnclave();
    case KeyStorage::strongBox:
        return l.keyStorageStrongBox();
    case KeyStorage::tee:
        return l.keyStorageTee();
    case KeyStorage::tpm:
        return l.keyStorageTpm();
    case KeyStorage::software:
        return l.keyStorageSoftware();
    }
    // Reached only for a value outside the listed enumerators, such as a cast integer, and gives
    // an empty text.
    return {};
}

DeviceKeyDialog::DeviceKeyDialog(AppState& state, QWidget* parent)
    : kit::Dialog({}, parent), line_(state.devicePublicKey()) {
    setObjectName(QStringLiteral("deviceKeyDialog"));
    const Texts<CommonTexts, ImportTexts, SettingsTexts, HostsTexts> l;
    setTitle(l.deviceKeyTitle());
    setText(l.deviceKeyHint());
    // The key's blob has no blank to wrap at: it breaks where the line ends.
    auto* key = new kit::WrappedText(line_, this);
    key->setObjectName(QStringLiteral("deviceKeyLine"));
    QFont mono = hostform::monospaced(key);
    mono.setPointSize(12);
    key->setFont(mono);
    body()->addWidget(key);
    // Without a device key the storage note is left out, and only the key line and the hint are
    // shown.
    if (const DeviceKey* dk = state.deviceKey()) {
        // A software key's seed is as safe as the secret store it sits in; the fallback file is not
        // encrypted.
        const QString where = dk->storage() == KeyStorage::software && state.secretsInFile()
                                  ? l.keyStorageFile()
                                  : keyStorageText(dk->storage());
        auto* storage = kit::plainLabel(l.deviceKeyPrivate(where), this);
        storage->setObjectName(QStringLiteral("deviceKeyStorage"));
        storage->setWordWrap(true);
        kit::setTextRole(storage, kit::TextRole::caption);
        body()->addWidget(storage);
    }
    addButton(l.commonCopy(), kit::ButtonStyle::filled, [this] {
        QGuiApplication::clipboard()->setText(line_);
        // The text and the overlay host are both taken before dismiss(). QPointer turns null if
        // the host is deleted, so the message is then skipped.
        QPointer<QWidget> host = kit::overlayHostFor(this); // this dialog is gone once dismissed
        const QString copied = CommonTexts().commonCopied();
        dismiss();
        if (host) kit::showMessage(host, copied, std::chrono::seconds(1));
    });
}
