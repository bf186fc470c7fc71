// A real OpenSSH sshd for network tests: its own host keys, config and authorized keys in a temporary
// folder, listening on a free port of 127.0.0.1 (and further loopback addresses when asked), logging in a
// local test account of its own (made by ensure_user.sh, its home emptied and its processes ended when the
// fixture takes it). Killed by the destructor; a time limit stops it anyway.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <sys/types.h>

class SshdFixture {
  public:
    struct Options {
        QStringList addresses{QStringLiteral("127.0.0.1")};
        // Host key types to generate ("ed25519", "ecdsa", "rsa"); sshd offers them all.
        QStringList hostKeyTypes{QStringLiteral("ed25519")};
        // Passwords through PAM's keyboard-interactive prompt instead of the password method.
        bool keyboardInteractive = false;
        // Further authorized-keys files, read after the fixture's own (a private home's
        // .ssh/authorized_keys).
        QStringList authorizedKeysFiles;
        // The command line of the "sftp" subsystem (run by the test account's shell).
        QString sftpSubsystem = QStringLiteral("internal-sftp");
        // Extra sshd_config lines, appended as given.
        QStringList extraConfig;
        // Safety net: the server is killed after this many seconds whatever happens.
        int lifetimeSeconds = 900;
    };

    SshdFixture();
    explicit SshdFixture(Options options);
    // A file of tests/support/sshd (the SFTP filter, the account script).
    static QString supportFile(const QString& name);
    ~SshdFixture();
    SshdFixture(const SshdFixture&) = delete;
    SshdFixture& operator=(const SshdFixture&) = delete;

    // False when the server could not be started here (no root, no sshd); reason() says why.
    bool running() const { return pid_ > 0; }
    QString reason() const { return reason_; }

    void stop();

    QString address() const { return options_.addresses.value(0); }
    quint16 port() const { return port_; }
    QString user() const { return user_; }
    QString password() const { return password_; }
    QString homeDir() const;

    // "SHA256:..." as ssh-keygen prints it, and the OpenSSH public-key line, for a generated type.
    QString hostKeyFingerprint(const QString& type = QStringLiteral("ed25519")) const;
    QByteArray hostPublicKeyLine(const QString& type = QStringLiteral("ed25519")) const;

    // Adds one OpenSSH public-key line to this server's authorized keys (a file of the fixture, not of the
    // test account's home, so that test processes running at the same time do not see each other's keys).
    void authorize(const QByteArray& publicKeyLine);
    void clearAuthorized();

    // Files in the test account's home, owned by that account. relPath must stay inside the home.
    void writeHomeFile(const QString& relPath, const QByteArray& content, int mode = 0644) const;
    QByteArray readHomeFile(const QString& relPath) const;
    void removeHomePath(const QString& relPath) const;

    // Connections that the server has accepted so far (counted from its log).
    int connectionCount() const;
    // Kills the server processes of every connection made so far (the listener stays): a link that dies.
    void dropConnections() const { signalConnections(9); }
    // Sends a signal to the server processes of every connection made so far and to their children
    // (SIGSTOP freezes a link without closing it, SIGCONT thaws it).
    void signalConnections(int signal) const;
    QByteArray log() const;
    QString dir() const { return dir_; }

  private:
    void start();
    bool writeConfig();
    bool waitListening(int ms) const;

    Options options_;
    QString dir_;
    QString reason_;
    QString user_;
    QString password_;
    int slotFd_ = -1;
    quint16 port_ = 0;
    pid_t pid_ = -1;
};
