// The stand-in update host for updater tests: tests/support/update_host/update_host.py serving a temporary
// folder over HTTPS on 127.0.0.1 with a test CA that it makes, and a test Ed25519 signing key made by the
// openssl tool at start. The updater trusts the CA through its HTTPS-client hook; verification stays on.
#pragma once

#include "app/core/connect/http_trust.h"
#include "tests/app/support/test_trust.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

namespace updatehost {

// Runs a tool to its end and answers its output; throws when it fails.
inline QByteArray run(const QString& program, const QStringList& args, const QByteArray& input = {}) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(10000)) throw std::runtime_error("cannot start " + program.toStdString());
    if (!input.isEmpty()) p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw std::runtime_error(program.toStdString() +
                                 " failed: " + p.readAllStandardError().toStdString());
    return p.readAllStandardOutput();
}

// An Ed25519 key of the openssl tool: signs bytes as the maker's signer would.
class SigningKey {
  public:
    explicit SigningKey(const QString& file) : file_(file) {
        run(QStringLiteral("openssl"), {"genpkey", "-algorithm", "ed25519", "-out", file_});
        const QByteArray der =
            run(QStringLiteral("openssl"), {"pkey", "-in", file_, "-pubout", "-outform", "DER"});
        publicKey_ = QString::fromLatin1(der.right(32).toBase64());
    }
    // The base64 text of the 32-byte public key.
    const QString& publicKey() const { return publicKey_; }
    // The base64 text of the signature over exactly `bytes`.
    QByteArray sign(const QByteArray& bytes) const {
        const QString in = file_ + QStringLiteral(".in");
        QFile f(in);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            throw std::runtime_error("write");
        f.close();
        return run(QStringLiteral("openssl"), {"pkeyutl", "-sign", "-rawin", "-inkey", file_, "-in", in})
            .toBase64();
    }

  private:
    QString file_;
    QString publicKey_;
};

class UpdateHost {
  public:
    UpdateHost() {
        if (!dir_.isValid()) throw std::runtime_error("no temporary folder");
        QDir().mkpath(served());
        signer_ = std::make_unique<SigningKey>(path("sign.key"));

        server_.setProgram(QStringLiteral("python3"));
        server_.setArguments({qEnvironmentVariable("NUVREL_SOURCE_DIR") +
                                  QStringLiteral("/tests/support/update_host/update_host.py"),
                              served(), dir_.path()});
        server_.start();
        if (!server_.waitForStarted(10000)) throw std::runtime_error("update host did not start");
        while (!server_.canReadLine())
            if (!server_.waitForReadyRead(10000))
                throw std::runtime_error("update host gave no port: " +
                                         server_.readAllStandardError().toStdString());
        port_ = server_.readLine().trimmed().toInt();
        caCerts_ = QSslCertificate::fromPath(path("ca.pem")); // made before the port was told
    }
    ~UpdateHost() {
        server_.closeWriteChannel();
        if (!server_.waitForFinished(5000)) server_.kill();
        server_.waitForFinished(5000);
    }

    // "127.0.0.1:<port>", the host part of every URL.
    QString host() const { return QStringLiteral("127.0.0.1:") + QString::number(port_); }
    QString url(const QString& file) const {
        return QStringLiteral("https://") + host() + QLatin1Char('/') + file;
    }
    const SigningKey& signer() const { return *signer_; }
    // HTTPS clients that trust the test CA only.
    std::function<std::unique_ptr<AppHttpClient>()> clients() const {
        return [certs = caCerts_] { return std::make_unique<AppHttpClient>(testtrust::trustingOnly(certs)); };
    }

    // Serves `bytes` at `file` (a path below the host's root), or answers 404 for it once removed.
    void put(const QString& file, const QByteArray& bytes) const {
        const QString at = served() + QLatin1Char('/') + file;
        QDir().mkpath(QFileInfo(at).absolutePath());
        QFile f(at);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
            throw std::runtime_error("cannot write " + at.toStdString());
    }
    void remove(const QString& file) const { QFile::remove(served() + QLatin1Char('/') + file); }

    static QString manifestPath() { return QStringLiteral("nuvrel-ssh/desktop/stable/manifest.json"); }
    // Publishes a manifest and its signature file; `signature` replaces the signer's when given.
    void publish(const QByteArray& manifest, const QByteArray& signatureSuffix = "\n") const {
        put(manifestPath(), manifest);
        put(manifestPath() + QStringLiteral(".sig"), signer_->sign(manifest) + signatureSuffix);
    }
    void unpublish() const {
        remove(manifestPath());
        remove(manifestPath() + QStringLiteral(".sig"));
    }

  private:
    QString path(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }
    QString served() const { return dir_.filePath(QStringLiteral("www")); }

    QTemporaryDir dir_;
    QList<QSslCertificate> caCerts_;
    std::unique_ptr<SigningKey> signer_;
    QProcess server_;
    int port_ = 0;
};

} // namespace updatehost
