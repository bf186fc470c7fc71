/*
 * Reads the sources an import can start from: an OpenSSH-style config file, a Windows registry
 * export of saved sessions, and public-key files. File reads are capped in size, and each failure
 * is raised as an ImportReadError that carries a kind, the path and any detail. The asynchronous
 * entry points run the blocking work on a worker through onWorker and hand its result or exception
 * back to the awaiting coroutine.
 */
#include "app/core/import/import_source.h"

#include "app/core/async/on_worker.h"
#include "app/core/import/putty_reg.h"
#include "app/core/import/ssh_config.h"
#include "app/core/import/ssh_config_include.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <exception>
#include <memory>
#include <optional>

namespace {

// An empty variable counts as unset, so the second name and then the fallback are tried in turn.
QString envOr(const char* first, const char* second, const QString& fallback) {
    const QString a = qEnvironmentVariable(first);
    if (!a.isEmpty()) return a;
    const QString b = qEnvironmentVariable(second);
    return b.isEmpty() ? fallback : b;
}

std::vector<ImportedServer> exportAndParse(const PuttyExport& how) {
    // A private folder of our own, so nobody else can put a file or a link where reg writes; removed with
    // everything in it on every path out of here.
    QTemporaryDir dir((how.tempFolder.isEmpty() ? QDir::tempPath() : how.tempFolder) +
                      QStringLiteral("/nuvrel-putty-XXXXXX"));
    if (!dir.isValid())
        throw ImportReadError(ImportReadError::Kind::unreadable, dir.path(), dir.errorString());
    const QString file =
        dir.filePath(QStringLiteral("nuvrel-putty-%1.reg").arg(QDateTime::currentMSecsSinceEpoch()));
    // The standard streams go to the null device, so reg never waits for input or blocks on a full
    // pipe.
    QProcess reg;
    reg.setProgram(how.program);
    reg.setArguments({QStringLiteral("export"),
                      QStringLiteral("HKCU\\Software\\SimonTatham\\PuTTY\\Sessions"),
                      QDir::toNativeSeparators(file), QStringLiteral("/y")});
    reg.setStandardInputFile(QProcess::nullDevice());
    reg.setStandardOutputFile(QProcess::nullDevice());
    reg.setStandardErrorFile(QProcess::nullDevice());
    reg.start();
    // how.limit applies separately to starting and to finishing, so the whole run can take up to
    // twice that time.
    if (!reg.waitForStarted(int(how.limit.count())))
        throw ImportReadError(ImportReadError::Kind::cannotStart, how.program, reg.errorString());
    if (!reg.waitForFinished(int(how.limit.count()))) {
        reg.kill();
        // After kill, this waits without a limit so the process is reaped before the temporary
        // folder is removed.
        reg.waitForFinished(-1);
        throw ImportReadError(ImportReadError::Kind::timedOut, how.program);
    }
    // A failed or empty export yields no sessions rather than an error.
    if (reg.exitStatus() != QProcess::NormalExit || reg.exitCode() != 0 || !QFileInfo::exists(file))
        return {};
    return parsePuttyReg(decodeRegFile(readImportFile(file, kImportMaxRegFileBytes)));
}

} // namespace

// The message reads "cannot read <path>" and adds ": <detail>" only when a detail is given.
ImportReadError::ImportReadError(Kind kind, QString path, QString detail)
    : std::runtime_error("cannot read " + path.toStdString() +
                         (detail.isEmpty() ? "" : ": " + detail.toStdString())),
      kind_(kind), path_(std::move(path)), detail_(std::move(detail)) {}

QString importHome() {
    return envOr("HOME", "USERPROFILE", QString());
}

QString importLocalUser() {
    // The fallback user applies only when both variables are unset or empty.
    return envOr("USER", "USERNAME", QStringLiteral("root"));
}

QString sshConfigPath(const QString& home) {
    return home + QStringLiteral("/.ssh/config");
}

QByteArray readImportFile(const QString& path, qint64 maxBytes) {
    using Kind = ImportReadError::Kind;
    const QFileInfo info(path);
    if (!info.exists()) throw ImportReadError(Kind::notFound, path);
    if (!info.isFile()) throw ImportReadError(Kind::notAFile, path);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw ImportReadError(Kind::unreadable, path, f.errorString());
    // The size is checked up front, and reading maxBytes + 1 bytes checks again in case the file
    // grew after the check. For example, with a cap of 1000, reading 1001 bytes raises tooLarge.
    if (f.size() > maxBytes) throw ImportReadError(Kind::tooLarge, path);
    const QByteArray bytes = f.read(maxBytes + 1);
    if (f.error() != QFileDevice::NoError) throw ImportReadError(Kind::unreadable, path, f.errorString());
    if (bytes.size() > maxBytes) throw ImportReadError(Kind::tooLarge, path);
    return bytes;
}

// The fingerprint of an OpenSSH public-key line ("type base64 [comment]") in `path`; none when the file is
// missing, large or not such a line.
std::optional<QString> publicKeyFingerprint(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() > 16 * 1024) return std::nullopt;
    // simplified() collapses runs of whitespace, so the second field is the base64 key blob.
    const QList<QByteArray> fields = f.readLine(16 * 1024).simplified().split(' ');
    if (fields.size() < 2) return std::nullopt;
    // Invalid base64 is rejected outright rather than partly decoded.
    const auto blob = QByteArray::fromBase64Encoding(fields[1], QByteArray::AbortOnBase64DecodingErrors);
    if (!blob || blob.decoded.isEmpty()) return std::nullopt;
    // The result has the form "SHA256:" followed by the unpadded base64 SHA-256 of the key blob,
    // the same form used for the saved keys' fingerprints.
    return QStringLiteral("SHA256:") +
           QString::fromLatin1(QCryptographicHash::hash(blob.decoded, QCryptographicHash::Sha256)
                                   .toBase64(QByteArray::Base64Encoding | QByteArray::OmitTrailingEquals));
}

QCoro::Task<std::vector<ImportedServer>> readSshConfigServers(QString home) {
    auto job = [home] {
        const QString path = sshConfigPath(home);
        const QByteArray bytes = readImportFile(path, kImportMaxConfigBytes);
        // A stateless decoder reports bad UTF-8 through hasError instead of silently replacing it.
        QStringDecoder decode(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
        const QString text = decode(bytes);
        if (decode.hasError()) throw ImportReadError(ImportReadError::Kind::notUtf8, path);
        std::vector<ImportedServer> servers =
            parseSshConfig(text, home, includeFiles, QFileInfo(path).canonicalFilePath());
        for (ImportedServer& s : servers)
            if (s.identityFile)
                s.identityFingerprint = publicKeyFingerprint(*s.identityFile + QStringLiteral(".pub"));
        return servers;
    };
    // GCC 12 destroys a capturing lambda twice when it is a temporary inside a co_await expression.
    auto work = onWorker<std::vector<ImportedServer>>(std::move(job));
    co_return co_await std::move(work);
}

QString PuttyExport::defaultProgram() {
    // When SystemRoot is unset, the usual Windows folder is assumed.
    return qEnvironmentVariable("SystemRoot", QStringLiteral("C:\\Windows")) +
           QStringLiteral("\\System32\\reg.exe");
}

QCoro::Task<std::vector<ImportedServer>> readPuttySessions(PuttyExport how) {
    // how is copied into the job, so the worker does not depend on the coroutine frame's
    // parameter.
    auto job = [how] { return exportAndParse(how); };
    auto work = onWorker<std::vector<ImportedServer>>(std::move(job));
    co_return co_await std::move(work);
}

QCoro::Task<QByteArray> readImportFileAsync(QString path, qint64 maxBytes) {
    // The path and limit are copied into the job for the worker thread.
    auto job = [path, maxBytes] { return readImportFile(path, maxBytes); };
    auto work = onWorker<QByteArray>(std::move(job));
    co_return co_await std::move(work);
}
