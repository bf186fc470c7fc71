/*
 * Imports servers and private-key files. importServers reads one source, lets the user choose
 * servers in a pushed ImportPreview, imports each key file the chosen servers name, then builds
 * and adds the hosts. importKeyFromPath reads a file, asks for its passphrase through
 * askPassphrase, stores the key and persists the state. The coroutines check a kit::Mounted guard
 * after their awaits and stop quietly once the context widget is gone. Failures are turned into
 * localized text for the user and into a line in the Diag log.
 */
#include "app/ui/import/import_flow.h"

#include "app/core/base/diag.h"
#include "app/core/device/device_key.h"
#include "app/core/import/build_hosts.h"
#include "app/core/keys/key_file.h"
#include "app/l10n/describe_error.h"
#include "app/l10n/texts_common.h"
#include "app/l10n/texts_errors.h"
#include "app/l10n/texts_import.h"
#include "app/state/app_state.h"
#include "app/ui/import/import_preview.h"
#include "app/ui/import/import_services.h"
#include "app/ui/kit/dialog.h"
#include "app/ui/kit/message_bar.h"
#include "app/ui/kit/mounted.h"
#include "app/ui/kit/navigator.h"
#include "app/ui/kit/overlay.h"
#include "app/ui/kit/plain_text.h"
#include "app/ui/kit/secret_field.h"
#include "app/ui/kit/styles.h"

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace {

// Maps each read-error kind to its localized reason. Only cannotStart adds the error's detail. For
// unreadable, and for any kind not listed in the switch, the raw detail is returned.
QString reasonText(const ImportTexts& l, const ImportReadError& e) {
    using Kind = ImportReadError::Kind;
    switch (e.kind()) {
    case Kind::notFound:
        return l.importReasonNotFound();
    case Kind::notAFile:
        return l.importReasonNotAFile();
    case Kind::tooLarge:
        return l.importReasonTooLarge();
    case Kind::notUtf8:
        return l.importReasonNotUtf8();
    case Kind::cannotStart:
        return l.importReasonNoStart(e.detail());
    case Kind::timedOut:
        return l.importReasonTimedOut();
    case Kind::unreadable:
        break;
    }
    return e.detail();
}

// What an import failure tells the user: always which file or source, and why.
QString readFailureText(const ImportTexts& l, ImportSource source, std::exception_ptr error) {
    // Names the source for messages: the PuTTY sessions text, or the ssh config path under the
    // import home.
    const QString what =
        source == ImportSource::putty ? l.importPuttySessions() : sshConfigPath(importHome());
    try {
        std::rethrow_exception(error);
    } catch (const ImportReadError& e) {
        // A missing ssh config gets its own message naming the path. A missing PuTTY source falls
        // through to the general message.
        if (e.kind() == ImportReadError::Kind::notFound && source == ImportSource::sshConfig)
            return l.importNotFound(e.path());
        // For a program that could not start or timed out, or for an error with no path, the
        // message names the source `what` instead of e.path().
        const bool program =
            e.kind() == ImportReadError::Kind::cannotStart || e.kind() == ImportReadError::Kind::timedOut;
        return l.importCannotRead(program || e.path().isEmpty() ? what : e.path(), reasonText(l, e));
    } catch (const std::exception& e) {
        return l.importCannotRead(what, describeError(l.catalogue(), e));
    } catch (...) {
        return l.importCannotRead(what, QStringLiteral("?"));
    }
}

QString keyFileName(const QString& path) {
    // Both slash kinds count as separators, so "C:\keys\id.ppk" and "/home/u/id.ppk" both give
    // "id.ppk".
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    return path.split(separators).last();
}

} // namespace

QCoro::Task<void> importServers(QWidget* context, AppState& state, ImportSource source) {
    kit::Mounted alive(context);
    const QString home = importHome();
    const QString localUser = importLocalUser();
    const ImportServicesPtr services = importServicesOf(context);
    std::vector<ImportedServer> servers;
    std::exception_ptr failure;
    try {
        // One co_await per statement: GCC 12 loses the result of one inside a conditional expression.
        if (source == ImportSource::sshConfig)
            servers = co_await readSshConfigServers(home);
        else
            servers = co_await readPuttySessions(services->putty);
    } catch (...) {
        // The exception is kept and reported only after the alive check below, so nothing is shown
        // over a destroyed widget.
        failure = std::current_exception();
    }
    if (!alive) co_return;
    const ImportTexts l;
    if (failure) {
        const QString text = readFailureText(l, source, failure);
        Diag::log(QStringLiteral("import failed: ") + text);
        kit::showMessage(context, text);
        co_return;
    }
    if (servers.empty()) {
        kit::showMessage(context, l.importNoServers());
        co_return;
    }
    // Without a navigator the import ends with no message.
    kit::Navigator* nav = kit::Navigator::of(context);
    if (!nav) co_return;
    const std::optional<std::vector<ImportedServer>> chosen =
        co_await nav->push<std::vector<ImportedServer>>(new ImportPreview(state, servers, localUser));
    // A cancelled preview (nullopt) or an empty choice ends the import without a message.
    if (!chosen || chosen->empty() || !alive) co_return;

    QHash<QString, QString> keyIdByPath;
    // Keys are imported one at a time, and each may open a passphrase dialog. keyIdByPath maps a
    // file path to the stored key's id. A failed or cancelled key import leaves its path out of
    // the map.
    for (const QString& path : importKeyPaths(servers, *chosen)) {
        if (!alive) co_return;
        if (!QFileInfo::exists(path)) continue; // that host logs in with a password
        if (const auto key = co_await importKeyFromPath(context, state, path))
            keyIdByPath.insert(path, key->id);
    }
    if (!alive) co_return;
    std::vector<HostPtr> hosts = buildHosts(servers, localUser, state.hosts, keyIdByPath, *chosen);
    // The count is taken before hosts is moved into addAll. With nothing to add, addAll is skipped
    // and importCount(0) is shown.
    const int count = int(hosts.size());
    try {
        if (!hosts.empty()) co_await state.addAll(std::move(hosts));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive) co_return;
    // Shows either the error from adding the hosts or how many were imported.
    kit::showMessage(context, failure ? describeError(l.catalogue(), failure) : l.importCount(count));
}

QCoro::Task<std::optional<ImportedKey>> importKeyFromPath(QWidget* context, AppState& state, QString path) {
    kit::Mounted alive(context);
    const QString fileName = keyFileName(path);
    std::exception_ptr failure;
    try {
        const QByteArray bytes = co_await readImportFileAsync(path, kImportMaxKeyFileBytes);
        if (!alive) co_return std::nullopt;
        // readKeyFile calls this with retry set after a wrong passphrase, and the dialog then
        // shows the wrong-passphrase line.
        auto ask = [context, fileName](bool retry) { return askPassphrase(context, fileName, retry); };
        const QString text = keyFileText(bytes);
        std::optional<KeyPair> key = co_await readKeyFile(text, ask);
        // A cancelled passphrase, a missing key store or a destroyed context each end quietly with
        // nullopt.
        if (!key || !alive || !state.keys()) co_return std::nullopt;
        QString name = fileName;
        // Only a ".ppk" suffix is dropped: "work.ppk" is stored as "work", while "id_ed25519.pem"
        // keeps its name.
        if (name.endsWith(QLatin1String(".ppk"))) name.chop(4);
        std::optional<QString> locked;
        // For an encrypted file, its text is passed to the store as `locked` together with the
        // key.
        if (isEncryptedKeyFile(text)) locked = text;
        ImportedKey entry = co_await state.keys()->add(std::move(*key), name, std::move(locked));
        // Persisting after the add makes the new key part of the saved state before it is
        // returned.
        co_await state.persist();
        co_return entry;
    } catch (...) {
        failure = std::current_exception();
    }
    const ImportTexts l;
    QString english;
    QString shown;
    // The kept exception is rethrown to sort it. `english` goes to the log, and `shown` is the
    // localized reason inside keyCannotRead.
    try {
        std::rethrow_exception(failure);
    } catch (const ImportReadError& e) {
        english = QString::fromUtf8(e.what());
        shown = e.kind() == ImportReadError::Kind::notFound ? l.importNotFound(path) : reasonText(l, e);
    } catch (const std::exception& e) {
        english = keyImportErrorText(e);
        shown = describeError(l.catalogue(), e);
    } catch (...) {
        english = shown = QStringLiteral("?");
    }
    Diag::log(QStringLiteral("key import failed: ") + english);
    // The failure is always logged, but the message appears only while the context still exists.
    if (alive) kit::showMessage(context, l.keyCannotRead(shown));
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> askPassphrase(QWidget* context, QString name, bool retry) {
    // No dialog is opened over an unmounted context; the result is nullopt, as for a cancel.
    if (!kit::isMounted(context)) co_return std::nullopt;
    const Texts<CommonTexts, ErrorTexts, ImportTexts> l;
    // A file's name is kept whole on its line: a wrap may fall before it, never at its hyphens or blanks.
    QString whole = name;
    whole.replace(QLatin1Char('-'), QChar(0x2011)).replace(QLatin1Char(' '), QChar(0x00a0));
    auto dialog = std::make_unique<kit::Dialog>(l.keyPassphraseTitle(whole));
    kit::Dialog* d = dialog.get();
    d->setObjectName(QStringLiteral("passphrasePrompt"));
    QLineEdit* field = kit::makeSecretField(d, QStringLiteral("passphrase"));
    d->body()->addWidget(field);
    if (retry) {
        auto* error = kit::plainLabel(l.keyWrongPassphrase(), d);
        error->setObjectName(QStringLiteral("wrongPassphrase"));
        kit::setTextRole(error, kit::TextRole::error);
        d->body()->addWidget(error);
    }
    d->addButton(l.commonCancel(), kit::ButtonStyle::text, [d] { d->dismiss(); });
    d->addButton(l.commonOk(), kit::ButtonStyle::filled, kit::secretAnswer(d, field));
    // Not dismissible, so only the two buttons, or the context's destruction, end the dialog.
    auto shown = kit::showDialog<QString>(context, d, kit::OverlayOptions{.dismissible = false});
    // The unique_ptr guarded the dialog while it was being built. It is released only after
    // showDialog has taken it.
    dialog.release(); // owned by its overlay now
    // If the context is destroyed while the dialog is open, the dialog is dismissed as if Cancel
    // were pressed, so the awaiting code resumes.
    QObject::connect(context, &QObject::destroyed, d, [d] { d->dismiss(); });
    std::optional<QString> text = co_await std::move(shown);
    co_return text;
}

namespace {

// The QPointer turns a context destroyed after registration into nullopt instead of a dialog over
// a dangling widget.
QCoro::Task<std::optional<QString>> askUnlockOver(QPointer<QWidget> context, ImportedKey key, bool retry) {
    if (!context) co_return std::nullopt;
    co_return co_await askPassphrase(context, key.name, retry);
}

} // namespace

void askKeyPassphrasesOver(QWidget* context, AppState& state) {
    if (!state.keys()) return;
    // The store keeps this callback and calls it later for each key that needs unlocking. Only a
    // guarded pointer to the context is captured.
    state.keys()->setUnlock([over = QPointer<QWidget>(context)](ImportedKey key, bool retry) {
        return askUnlockOver(over, std::move(key), retry);
    });
}

bool puttyImportAvailable(const QWidget* context) {
    const QFileInfo program(importServicesOf(context)->putty.program);
    // The program must exist as a regular file and be executable.
    return program.isFile() && program.isExecutable();
}

QString keyFileTextFor(const AppState& state) {
    const ImportTexts l;
    const DeviceKey* key = state.deviceKey();
    // Any storage other than software counts as hardware. With no device key at all, the software
    // texts are used.
    const bool hardware = key && key->storage() != KeyStorage::software;
    if (state.secretsInFile())
        return hardware ? l.keyFileTextInFile() : l.keyFileTextSoftwareInFile(l.keyStorageFile());
    if (hardware) return l.keyFileText();
    return l.keyFileTextSoftware(l.keyStorageSoftware());
}

QCoro::Task<std::optional<ImportedKey>> pickAndImportKey(QWidget* context, AppState& state) {
    kit::Mounted alive(context);
    const Texts<CommonTexts, ImportTexts> l;
    const bool choose = co_await kit::confirm(context, l.keyImportTitle(), keyFileTextFor(state),
                                              l.commonCancel(), l.keyChooseFile());
    if (!choose || !alive) co_return std::nullopt;
    const ImportServicesPtr services = importServicesOf(context);
    QStringList files;
    QString failure;
    try {
        // Any exception from the file picker becomes a log line, and the user sees only
        // keyNoFileDialog.
        files = co_await services->pickFiles(context, l.keyImportTitle());
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!alive) co_return std::nullopt;
    if (!failure.isNull()) {
        Diag::log(QStringLiteral("file dialog failed: ") + failure);
        kit::showMessage(context, l.keyNoFileDialog());
        co_return std::nullopt;
    }
    // An empty list, such as a cancelled picker, ends quietly. When several files are returned,
    // only the first is imported.
    if (files.isEmpty()) co_return std::nullopt;
    std::optional<ImportedKey> key = co_await importKeyFromPath(context, state, files.first());
    // A message is shown only on success; importKeyFromPath has already reported any failure.
    if (key && alive) kit::showMessage(context, l.keyImported(key->name));
    co_return key;
}
