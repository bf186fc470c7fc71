// The two-panel file manager of one saved host: this computer on the left, the server on the right over a
// connection and an SFTP session of its own, and the transfer list below. Pushed over the terminal tabs by
// a tab's "Files (SFTP)" action. Leaving it cancels the transfers, waits a little for the running one to
// end cleanly, then closes SFTP and SSH; a connection still being made is closed once it is ready.
#pragma once

#include "app/core/hosts/host.h"
#include "app/ui/kit/screen.h"

#include <QCoro/QCoroTask>
#include <QStringList>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>

class AppState;
class FilePanel;
class PanelController;
class QLabel;
class QStackedWidget;
class SftpLink;
class TransferList;
class TransferQueue;

class SftpDesktopScreen : public kit::Screen {
    Q_OBJECT
  public:
    // How long leaving the page waits for the running transfer to end before SFTP and SSH close.
    static constexpr std::chrono::milliseconds closeWait{2000};

    SftpDesktopScreen(AppState& state, HostPtr host, QWidget* parent = nullptr);
    ~SftpDesktopScreen() override;

    PanelController& localController() const { return *local_; }
    // None until the server's start folder has been listed.
    PanelController* remoteController() const { return remote_.get(); }
    FilePanel* localPanel() const { return localPanel_; }
    FilePanel* remotePanel() const { return remotePanel_; }
    TransferQueue& queue() const { return *queue_; }
    TransferList* transferList() const { return list_; }
    // The text shown in place of the server's panel after a failed connection ("" otherwise).
    QString connectErrorText() const;
    QLabel* titleLabel() const { return title_; }

    // Sends paths from one panel to the other: into intoDir, or the other panel's folder when none.
    void transfer(PanelController* source, const QStringList& paths, std::optional<QString> intoDir);
    // Files and folders dropped from the desktop onto the server's panel.
    void dropFromSystem(const QStringList& localPaths);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    QCoro::Task<void> connectServer();
    void showRemote();
    void showConnectError();
    void jobFinished(const class TransferJob& job);

    AppState& state_;
    HostPtr host_;
    std::unique_ptr<PanelController> local_;
    std::unique_ptr<PanelController> remote_;
    std::unique_ptr<TransferQueue> queue_;
    std::unique_ptr<SftpLink> link_;
    std::exception_ptr connectError_;
    bool started_ = false;

    QWidget* body_ = nullptr;
    QLabel* title_ = nullptr;
    FilePanel* localPanel_ = nullptr;
    FilePanel* remotePanel_ = nullptr;
    QStackedWidget* right_ = nullptr;
    QLabel* errorLabel_ = nullptr;
    TransferList* list_ = nullptr;
};
