#include "app/l10n/describe_error.h"
#include <cstring>

#include "app/core/base/errors.h"
#include "app/core/keys/key_errors.h"
#include "app/l10n/app_localizations.h"
#include "platform/plugins/secure_storage.h"
#include "platform/ssh/ssh_errors.h"

#include <optional>
#include <typeinfo>

namespace {

// By name: classes defined only in headers get one type_info per library, which need not compare equal.
bool sameType(const std::type_info& a, const std::type_info& b) {
    return std::strcmp(a.name(), b.name()) == 0;
}

// Errors of types that cannot know the catalogue themselves, matched by exact class.
std::optional<QString> tableText(const AppLocalizations& l10n, const std::exception& e) {
    const std::type_info& type = typeid(e);
    if (sameType(type, typeid(KeyFormatError)))
        return l10n.keyUnsupported(static_cast<const KeyFormatError&>(e).detail());
    if (sameType(type, typeid(KeyWrongPassphrase))) return l10n.keyWrongPassphrase();
    if (sameType(type, typeid(KeyPassphraseRequired))) return l10n.keyPassphraseRequired();
    if (sameType(type, typeid(AuthRejected))) return l10n.authRejected();
    if (sameType(type, typeid(SshTimeout))) {
        // The handshake's own limit has its own sentence; every other limit means "no answer".
        if (QString::fromUtf8(e.what()).startsWith(QLatin1String("SSH handshake")))
            return l10n.handshakeTimeout();
        return l10n.serverNotResponding();
    }
    if (sameType(type, typeid(SshError))) {
        // The TCP connect and the name look-up: the server cannot be reached at all.
        const QString text = QString::fromUtf8(e.what());
        if (text.startsWith(QLatin1String("connect to ")) ||
            text.startsWith(QLatin1String("cannot resolve ")))
            return l10n.serverUnreachable();
    }
    if (sameType(type, typeid(nuvrel::plugins::SecureStorageError)))
        return l10n.secureStorageFailed(QString::fromUtf8(e.what()));
    return std::nullopt;
}

} // namespace

QString describeError(const AppLocalizations& l10n, const std::exception& error) {
    try {
        if (const auto* own = dynamic_cast<const AppError*>(&error)) {
            if (auto text = own->localizedText(l10n)) return *text;
        } else if (auto text = tableText(l10n, error)) {
            return *text;
        }
        return QString::fromUtf8(error.what());
    } catch (...) {
        return l10n.unknownError();
    }
}

QString describeError(const AppLocalizations& l10n, std::exception_ptr error) {
    if (!error) return l10n.unknownError();
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return describeError(l10n, e);
    } catch (...) {
        return l10n.unknownError();
    }
}
