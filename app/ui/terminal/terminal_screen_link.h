// The terminal screen's link: the controller's calls out answered by the application state and the
// screen's dialogs, and its texts from the message catalogue.
#pragma once

#include "app/core/terminal/terminal_link.h"

#include <QPointer>
#include <QWidget>

class AppState;

// Binds the controller's TerminalLink calls to one screen widget and the shared AppState.
class ScreenLink : public TerminalLink {
  public:
    // The state is held by reference and must stay alive as long as the link. The screen is held
    // only weakly, so it may be destroyed first.
    ScreenLink(AppState& state, QWidget* screen);

    bool shown() const override;
    QCoro::Task<void> askMissingPasswords(HostPtr host) override;
    QCoro::Task<ConnectOptions> optionsFor(HostPtr host, ConnectOptions::TrustCallback onTrust,
                                           PasswordPrompt onPassword) override;
    QCoro::Task<bool> askTrust(QString keyType, QString keyText, QString name) override;
    QCoro::Task<std::optional<QString>> askPassword(HostPtr host) override;
    QCoro::Task<void> savePassword(HostPtr host, QString password) override;
    QCoro::Task<void> persist() override;
    HostPtr hostById(const QString& id) const override;
    QCoro::Task<std::unique_ptr<SshClient>> openClient(HostPtr host) override;
    QCoro::Task<void> shareSession(HostPtr host, QString id, QString user, bool viewOnly) override;
    QString deviceId() const override;
    QString devicePublicKey() const override;
    QString sessionLanguage() const override;
    bool keepAwakeOn() const override;
    bool noticesOn() const override;
    bool locked() const override;
    // The tag of the tab holding the screen, or nullopt when the screen is not inside a tab.
    std::optional<QString> noticeTab() const override;
    QString altScroll() const override;
    QString tmuxPrefix() const override;
    SessionNotices notices() const override;
    QString text(Text which) const override;
    QString describe(const std::exception_ptr& error) const override;
    QString finished(const QString& command, const QString& duration) const override;
    QString sharedWith(const QString& user) const override;

  private:
    AppState& state_; // outlives every screen and the steps they leave running
    // Becomes null when the screen widget is destroyed; askPassword checks it and answers with no
    // password.
    QPointer<QWidget> screen_;
};
