// What a terminal tab's controller needs from the rest of the application: the session it runs, the pieces
// of the connect step that ask the user or touch the stored hosts, the connection of the tab's forwards,
// the settings it reads and the texts it writes. The application's link answers from the application
// state and the screen's dialogs; tests hand the controller a fake.
#pragma once

#include "app/core/connect/connect_ssh.h"
#include "app/core/hosts/host.h"
#include "app/core/session/agent_session.h"
#include "app/core/session/session_base.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class TerminalLink {
  public:
    using PasswordPrompt =
        std::function<QCoro::Task<std::optional<QString>>(HostPtr host, std::optional<QString> stored)>;

    // What the controller wants a session made of; agent is set for agent hosts, else a plain one.
    struct SessionRequest {
        SessionBase::SshConnect connect;
        SessionNotices notices;
        std::optional<AgentSessionConfig> agent;
        bool tmux = false;
        SessionOptions options;
    };

    virtual ~TerminalLink() = default;

    // The tab's session (not started yet).
    virtual std::shared_ptr<SessionBase> makeSession(SessionRequest request);

    // Whether the screen is still shown: prompts and notices need it.
    virtual bool shown() const = 0;

    // The connect step's calls out, in the order it makes them.
    virtual QCoro::Task<void> askMissingPasswords(HostPtr host) = 0;
    virtual QCoro::Task<ConnectOptions> optionsFor(HostPtr host, ConnectOptions::TrustCallback onTrust,
                                                   PasswordPrompt onPassword) = 0;
    virtual QCoro::Task<Connected> connect(ConnectOptions options);
    virtual QCoro::Task<bool> askTrust(QString keyType, QString keyText, QString name) = 0;
    // The password of a host whose stored one was refused; none when cancelled or the screen is gone.
    virtual QCoro::Task<std::optional<QString>> askPassword(HostPtr host) = 0;
    virtual QCoro::Task<void> savePassword(HostPtr host, QString password) = 0;
    virtual QCoro::Task<void> persist() = 0;
    // A saved host by its id (a hop of the tab's jump chain); none when there is no such host.
    virtual HostPtr hostById(const QString& id) const = 0;
    // The forwards' own connection: no trust prompt (the tab's connection stores the key first).
    virtual QCoro::Task<std::unique_ptr<SshClient>> openClient(HostPtr host) = 0;
    // Shares the tab's new agent session with a user of the server, over a connection of its own; throws
    // when that fails. None is made by default.
    virtual QCoro::Task<void> shareSession(HostPtr host, QString id, QString user, bool viewOnly);

    // What an agent session is told about this device.
    virtual QString deviceId() const = 0;
    virtual QString devicePublicKey() const = 0;
    virtual QString sessionLanguage() const = 0;

    // The settings read at the moment they matter.
    virtual bool keepAwakeOn() const = 0;
    virtual bool noticesOn() const = 0;
    // Whether the application lock covers the screen: a notice then names neither the host nor what
    // happened.
    virtual bool locked() const { return false; }
    // What names the screen's tab in a notice's data, so that a click on it finds that tab; none outside
    // the tabs.
    virtual std::optional<QString> noticeTab() const { return std::nullopt; }
    // What the wheel does on the alternate screen ("auto", "tmux", "arrows", "mouse") and tmux's prefix.
    virtual QString altScroll() const { return QStringLiteral("auto"); }
    virtual QString tmuxPrefix() const { return QStringLiteral("C-b"); }

    // Texts in the user's language.
    // sessionEndedCode has %1 for the exit code; jumpHostRefused %1 for the jump host's name and %2 for
    // its reason; lockedNotice is a notice's whole text while locked.
    enum class Text {
        passwordRejected,
        deviceRejected,
        sessionEnded,
        sessionEndedCode,
        jumpHostRefused,
        lockedNotice
    };
    virtual SessionNotices notices() const = 0;
    virtual QString text(Text which) const = 0;
    virtual QString describe(const std::exception_ptr& error) const = 0;
    // The notice of a finished long command ("Finished: make (2 min)").
    virtual QString finished(const QString& command, const QString& duration) const = 0;
    // The notice after sharing the new session ("shared: bob").
    virtual QString sharedWith(const QString& user) const;
};
