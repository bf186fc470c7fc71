/*
 * Turns any caught exception into one sentence in the user's language. describeError first tries
 * the application's own errors by their code, and helpers cast each one to its concrete class. It
 * then tries the SSH layer's errors by their kind. When neither gives a text, it checks a table of
 * classes matched by exact type. If that fails too, it falls back to the exception's own what()
 * text. Whatever text results goes through printableText, and any exception raised while building
 * it is answered with unknownError.
 */
#include "app/l10n/describe_error.h"

#include "app/core/base/damaged_file.h"
#include "app/core/base/errors.h"
#include "app/core/connect/connect_ssh.h"
#include "app/core/device/device_key.h"
#include "app/core/device/hardware_key.h"
#include "app/core/files/fs_error.h"
#include "app/core/files/fs_path.h"
#include "app/core/keys/key_errors.h"
#include "app/core/link/key_install.h"
#include "app/core/link/pairing.h"
#include "app/core/lock/pin_lock.h"
#include "app/core/secrets/secret_errors.h"
#include "app/core/secrets/secret_select.h"
#include "app/core/session/agent_control.h"
#include "app/l10n/texts_errors.h"
#include "platform/plugins/secure_storage.h"
#include "platform/ssh/ssh_errors.h"

#include <QDir>
#include <QFileInfo>
#include <cstring>
#include <optional>
#include <typeinfo>

namespace {

// By name: classes defined only in headers get one type_info per library, which need not compare equal.
bool sameType(const std::type_info& a, const std::type_info& b) {
    return std::strcmp(a.name(), b.name()) == 0;
}

// Gives a fixed sentence for each named StateError code. Only internal breaks out of the switch,
// so it and any code value not listed both end at internalError.
QString stateText(const ErrorTexts& l10n, const StateError& e) {
    switch (e.stateCode()) {
    case StateError::Code::noServerAddresses:
        return l10n.noServerAddresses();
    case StateError::Code::connectFailed:
        return l10n.connectFailed();
    case StateError::Code::noAgentAnswer:
        return l10n.agentNoAnswer();
    case StateError::Code::internal:
        break;
    }
    // The message is English and means nothing to the user; it stays in the log.
    return l10n.internalError();
}

// The unreadable and unwritable problems show the path together with the reason, while damaged
// shows the path alone. unwritable breaks out of the switch, so any problem value not listed also
// gets the unwritable sentence.
QString secretFileText(const ErrorTexts& l10n, const SecretFileError& e) {
    switch (e.problem()) {
    case SecretFileError::Problem::unreadable:
        return l10n.secretsUnreadable(e.path(), e.reason());
    case SecretFileError::Problem::damaged:
        return l10n.secretsDamaged(e.path());
    case SecretFileError::Problem::unwritable:
        break;
    }
    return l10n.secretsUnwritable(e.path(), e.reason());
}

// Every code except emptyTarget names the path. The io code, and any code value not listed, falls
// through to fileIoError, which also shows the error's detail.
QString fileText(const ErrorTexts& l10n, const FsError& e) {
    // Names from a server may hold bytes that are no text; they are shown replaced.
    const QString path = fspath::displayName(e.path());
    switch (e.code()) {
    case FsError::Code::notFound:
        return l10n.fileNotFound(path);
    case FsError::Code::permissionDenied:
        return l10n.filePermissionDenied(path);
    case FsError::Code::exists:
        return l10n.fileExists(path);
    case FsError::Code::notAFolder:
        return l10n.fileNotAFolder(path);
    case FsError::Code::isAFolder:
        return l10n.fileIsAFolder(path);
    case FsError::Code::unsafeName:
        return l10n.fileUnsafeName(path);
    case FsError::Code::caseTwins:
        // caseTwins is the one code whose detail is a second name, so it goes through displayName
        // just like the first one.
        return l10n.fileCaseTwins(path, fspath::displayName(e.detail()));
    case FsError::Code::emptyTarget:
        return l10n.fileNoTargetFolder();
    case FsError::Code::sizeMismatch:
        return l10n.fileSizeMismatch(path);
    case FsError::Code::damaged:
        return l10n.fileDamaged(path);
    case FsError::Code::connectionLost:
        return l10n.fileConnectionLost(path);
    case FsError::Code::cancelled:
        return l10n.fileCancelled(path);
    case FsError::Code::io:
        break;
    }
    return l10n.fileIoError(path, e.detail());
}

// Any problem value other than the two named here is reported as a damaged code.
QString pairingCodeText(const ErrorTexts& l10n, const PairingCodeError& e) {
    switch (e.problem()) {
    case PairingCodeProblem::notNuvrel:
        return l10n.pairingNotNuvrel();
    case PairingCodeProblem::unsupportedVersion:
        return l10n.pairingUnsupportedVersion();
    default:
        return l10n.pairingDamaged();
    }
}

// A badResponse problem wins whatever the server's error string says. Otherwise the server's
// English string is matched exactly to pick a sentence.
QString pairingFailedText(const ErrorTexts& l10n, const PairingFailed& e) {
    if (e.problem() == PairingProblem::badResponse) return l10n.pairingBadResponse();
    // A missing error becomes an empty string, which matches none of the known strings. It then
    // reaches pairingRejected, which shows "?" in its place.
    const QString error = e.error().value_or(QString());
    // Both of these server strings read to the user as an expired code.
    if (error == QLatin1String("pairing expired") || error == QLatin1String("unknown or finished pairing"))
        return l10n.pairingExpired();
    if (error == QLatin1String("pairing already used")) return l10n.pairingAlreadyUsed();
    if (error == QLatin1String("could not install key")) return l10n.pairingKeyNotStored();
    return l10n.pairingRejected(error);
}

// Each code is set only by the constructor of the class it names, so the casts below hold.
std::optional<QString> appText(const ErrorTexts& l10n, const AppError& e) {
    switch (e.code()) {
    // Returning nullopt lets describeError go on to the exact-class table and then to what().
    case AppErrorCode::plain:
        return std::nullopt;
    case AppErrorCode::state:
        return stateText(l10n, static_cast<const StateError&>(e));
    case AppErrorCode::timeout:
        return l10n.serverNotResponding();
    case AppErrorCode::socket:
        return l10n.serverUnreachable();
    case AppErrorCode::hostKeyMismatch: {
        const auto& mismatch = static_cast<const HostKeyMismatch&>(e);
        // Both key texts go into the sentence in this order: expected first, then got.
        return l10n.hostKeyMismatch(mismatch.expected(), mismatch.got());
    }
    case AppErrorCode::trustDeclined:
        return l10n.trustDeclined();
    case AppErrorCode::pinRecordDamaged:
        return l10n.pinRecordDamaged();
    case AppErrorCode::pinLockFailed:
        return l10n.pinLockFailed(e.text());
    case AppErrorCode::secretFile:
        return secretFileText(l10n, static_cast<const SecretFileError&>(e));
    case AppErrorCode::storeFile: {
        // The stored path is split into a file name and its folder, with the folder in the
        // platform's separators. For example, /home/u/store.db gives "store.db" and "/home/u".
        const QFileInfo file(static_cast<const StoreFileUnusable&>(e).path());
        return l10n.storeFileUnusable(file.fileName(), QDir::toNativeSeparators(file.absolutePath()),
                                      static_cast<const StoreFileUnusable&>(e).reason());
    }
    case AppErrorCode::secretDamaged:
        return l10n.secretDamaged(static_cast<const SecretDamaged&>(e).name());
    case AppErrorCode::hardwareKey:
        return l10n.hardwareKeyFailed(e.text());
    case AppErrorCode::deviceKey:
        return l10n.deviceKeyFailed(e.text());
    case AppErrorCode::oldAgent:
        return l10n.oldAgent();
    case AppErrorCode::agentAnswer:
        return l10n.agentBadAnswer(static_cast<const AgentAnswerError&>(e).detail());
    case AppErrorCode::files:
        return fileText(l10n, static_cast<const FsError&>(e));
    case AppErrorCode::agentMissing:
        return l10n.sessionAgentMissingNotice();
    case AppErrorCode::installFailed:
        return l10n.keyNotAdded(static_cast<const InstallFailed&>(e).error());
    case AppErrorCode::pairingCode:
        return pairingCodeText(l10n, static_cast<const PairingCodeError&>(e));
    case AppErrorCode::pairingFailed:
        return pairingFailedText(l10n, static_cast<const PairingFailed&>(e));
    }
    // This is reached only by a code value that the switch does not list, and it is treated like
    // plain.
    return std::nullopt;
}

// By kind alone: the English text of the SSH layer may change without changing what the user reads.
std::optional<QString> sshText(const ErrorTexts& l10n, const SshError& e) {
    // Several kinds share one sentence. unresolved and unreachable both read as unreachable, and
    // the three timeouts other than the handshake read as not responding.
    switch (e.kind()) {
    case SshErrorKind::cancelled:
        return l10n.connectionCancelled();
    case SshErrorKind::unresolved:
    case SshErrorKind::unreachable:
        return l10n.serverUnreachable();
    case SshErrorKind::connectTimeout:
    case SshErrorKind::authTimeout:
    case SshErrorKind::channelTimeout:
        return l10n.serverNotResponding();
    case SshErrorKind::handshakeTimeout:
        return l10n.handshakeTimeout();
    case SshErrorKind::handshakeFailed:
        return l10n.handshakeFailed();
    case SshErrorKind::hostKeyRefused:
        // A host key refused inside the SSH layer reads the same as the user declining trust in
        // appText.
        return l10n.trustDeclined();
    case SshErrorKind::authRejected:
        // passwordRefused exists only on the AuthRejected class. Any other authRejected error, or
        // one whose password was not refused, gets the general rejection text.
        if (const auto* r = dynamic_cast<const AuthRejected*>(&e); r && r->passwordRefused())
            return l10n.passwordRefused();
        return l10n.authRejected();
    case SshErrorKind::authAborted:
        return l10n.authAborted();
    case SshErrorKind::authFailed:
        return l10n.authFailed();
    case SshErrorKind::channelRefused:
        return l10n.channelRefused();
    case SshErrorKind::forwardRefused:
        return l10n.forwardRefused();
    case SshErrorKind::closed:
        return l10n.connectionClosed();
    case SshErrorKind::protocol:
        return l10n.serverAnswerUnusable();
    case SshErrorKind::local:
        // local is the only kind whose own what() text, read as UTF-8, goes into the sentence.
        return l10n.localConnectFailed(QString::fromUtf8(e.what()));
    case SshErrorKind::sftp:
        break; // the server's own status text
    }
    // For sftp and for kinds not listed, describeError goes on to the table, which matches no SSH
    // class, and then to what().
    return std::nullopt;
}

// Errors of types without a code, matched by exact class.
std::optional<QString> tableText(const ErrorTexts& l10n, const std::exception& e) {
    // typeid gives the dynamic type, so only the exact class matches. A subclass of one of these
    // classes has its own name and falls through.
    const std::type_info& type = typeid(e);
    if (sameType(type, typeid(KeyFormatError)))
        return l10n.keyUnsupported(static_cast<const KeyFormatError&>(e).detail());
    if (sameType(type, typeid(KeyWrongPassphrase))) return l10n.keyWrongPassphrase();
    if (sameType(type, typeid(KeyPassphraseRequired))) return l10n.keyPassphraseRequired();
    if (sameType(type, typeid(PinRecordUnreadable))) {
        const auto& reason = static_cast<const PinRecordUnreadable&>(e).reason();
        // A reason means the record is there but could not be read. No reason means there is no
        // record, which gets its own sentence.
        return reason ? l10n.pinRecordUnreadable(*reason) : l10n.pinRecordMissing();
    }
    if (sameType(type, typeid(SecureStorageAway)))
        return l10n.secureStorageAway(static_cast<const SecureStorageAway&>(e).reason());
    if (sameType(type, typeid(nuvrel::plugins::SecureStorageError)))
        return l10n.secureStorageFailed(QString::fromUtf8(e.what()));
    return std::nullopt;
}

} // namespace

QString describeError(const AppLocalizations& catalogue, const std::exception& error) {
    // ErrorTexts is built before the try so that the catch can still use it.
    const ErrorTexts l10n(catalogue);
    try {
        std::optional<QString> text;
        // AppError is tested before SshError, so an error that was both would be read by its code
        // alone.
        if (const auto* own = dynamic_cast<const AppError*>(&error))
            text = appText(l10n, *own);
        else if (const auto* ssh = dynamic_cast<const SshError*>(&error))
            text = sshText(l10n, *ssh);
        // Errors without a code of their own, plain application errors among them, by exact class.
        if (!text) text = tableText(l10n, error);
        // A server's own words (an SFTP status, an agent's refusal) may be among them.
        return printableText(text ? *text : QString::fromUtf8(error.what()));
    } catch (...) {
        // Any exception from a text helper, from what() or from printableText ends here instead of
        // leaving describeError.
        return l10n.unknownError();
    }
}

QString describeError(const AppLocalizations& catalogue, std::exception_ptr error) {
    const ErrorTexts l10n(catalogue);
    // A null pointer holds no exception to rethrow, so it is answered before rethrow_exception is
    // called.
    if (!error) return l10n.unknownError();
    try {
        // Rethrowing is the way to reach the object inside an exception_ptr. std::exception types
        // go to the other overload, and anything else, such as a thrown int, gets unknownError.
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return describeError(catalogue, e);
    } catch (...) {
        return l10n.unknownError();
    }
}
