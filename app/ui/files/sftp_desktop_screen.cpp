/*
 * Builds and runs the two-panel file screen: a local panel on the left, a stack on the right that
 * shows a spinner and then either the server's panel or the connection error, and the transfer
 * list below. The first show lists the local home folder and starts connectServer, which opens the
 * link, sweeps leftovers, lists the server's home and only then creates the remote controller and
 * its panel. Both panels' send and drag callbacks go through transfer, which picks the opposite
 * panel as the destination and queues a job. When a job ends, the queue's callback refreshes the
 * destination panel if it still shows the target folder. The destructor deletes the views, then
 * the controllers, and hands the queue and the link to closeFileManager.
 */
#include "app/ui/files/sftp_desktop_screen.h"

#include "app/core/base/spawn.h"
#include "app/core/files/local_fs.h"
#include "app/core/files/panel_controller.h"
#include "app/core/files/sftp_fs.h"
#include "app/core/files/sftp_link.h"
#include "app/core/files/transfer_queue.h"
#include "app/l10n/describe_error.h"
#include "app/l10n/texts_common.h"
#include "app/l10n/texts_files.h"
#include "app/state/app_state.h"
#include "app/ui/files/file_dialogs.h"
#include "app/ui/files/file_panel.h"
#include "app/ui/files/transfer_list.h"
#include "app/ui/kit/navigator.h"
#include "app/ui/kit/plain_text.h"
#include "app/ui/kit/styles.h"
#include "app/ui/kit/title_bar.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A plain rule in the palette's mid colour: vertical between the two panels, horizontal above the
// transfer list.
QFrame* divider(QFrame::Shape shape, QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(shape);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

// Free of the screen's frame: the queue may call it while the page is going.
QCoro::Task<ConflictChoice> conflictQuestion(QPointer<SftpDesktopScreen> screen, FsEntry existing) {
    // A screen that is gone or no longer mounted answers cancel, so the queue gets its choice
    // without any dialog being opened.
    if (!screen || !screen->isMounted()) co_return ConflictChoice::cancel;
    co_return co_await askOverwrite(screen, std::move(existing));
}

} // namespace

SftpDesktopScreen::SftpDesktopScreen(AppState& state, HostPtr host, QWidget* parent)
    : kit::Screen(parent), state_(state), host_(std::move(host)) {
    setObjectName(QStringLiteral("sftpScreen"));
    const Texts<CommonTexts, FilesTexts> l;
    // The queue's callbacks capture this QPointer rather than this, so a callback that runs after
    // the screen is destroyed does nothing.
    QPointer<SftpDesktopScreen> self(this);
    local_ = std::make_unique<PanelController>(std::make_shared<LocalFs>());
    // The first callback decides what to do about an existing destination entry; the second runs
    // when a job ends and refreshes the matching panel.
    queue_ = std::make_unique<TransferQueue>(
        [self](TransferJob&, const FsEntry& existing) { return conflictQuestion(self, existing); },
        [self](TransferJob& job) {
            if (self) self->jobFinished(job);
        });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new kit::TitleBar(this);
    bar->setBackText(l.commonBack());
    connect(bar->back(), &QToolButton::clicked, this, [this] {
        if (kit::Navigator* nav = navigator()) nav->pop();
    });
    title_ = bar->title();
    kit::setPlainText(title_, l.sftpTitle(host_->name));
    title_->setObjectName(QStringLiteral("sftpTitle"));
    column->addWidget(bar);

    body_ = new QWidget(this);
    auto* bodyColumn = new QVBoxLayout(body_);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(0);
    auto* panels = new QHBoxLayout;
    panels->setSpacing(0);
    FilePanel::Options localOptions;
    localOptions.title = l.sftpThisComputer();
    localOptions.sendLabel = l.sftpUpload();
    localOptions.upload = true;
    // The local send always starts from the local controller, and transfer sends it to the server,
    // so it does nothing until remote_ exists.
    localOptions.onSend = [this](const QStringList& paths, std::optional<QString> into) {
        transfer(local_.get(), paths, std::move(into));
    };
    // A drag names the panel it came from, so the same callback routes drops from either side;
    // transfer ignores sources that are neither controller.
    localOptions.onDrag = [this](const PanelDrag& drag, const QString& into) {
        transfer(drag.source, drag.paths, into);
    };
    localPanel_ = new FilePanel(*local_, std::move(localOptions), body_);
    panels->addWidget(localPanel_, 1);
    panels->addWidget(divider(QFrame::VLine, body_));
    // Page 0 is the indeterminate spinner shown while connecting and page 1 the error label;
    // showRemote adds the server's panel as a third page and switches to it.
    right_ = new QStackedWidget(body_);
    right_->setObjectName(QStringLiteral("sftpRight"));
    auto* busy = new QWidget(right_);
    auto* busyColumn = new QVBoxLayout(busy);
    auto* spinner = new QProgressBar(busy);
    spinner->setObjectName(QStringLiteral("sftpConnecting"));
    // A range of 0..0 makes the bar a busy indicator rather than a progress value.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedWidth(120);
    busyColumn->addStretch(1);
    busyColumn->addWidget(spinner, 0, Qt::AlignCenter);
    busyColumn->addStretch(1);
    errorLabel_ = kit::plainLabel(QString(), right_);
    errorLabel_->setObjectName(QStringLiteral("sftpConnectError"));
    errorLabel_->setAlignment(Qt::AlignCenter);
    errorLabel_->setWordWrap(true);
    errorLabel_->setMargin(16);
    right_->addWidget(busy);
    right_->addWidget(errorLabel_);
    panels->addWidget(right_, 1);
    bodyColumn->addLayout(panels, 1);
    bodyColumn->addWidget(divider(QFrame::HLine, body_));
    list_ = new TransferList(*queue_, body_);
    list_->setFixedHeight(190);
    bodyColumn->addWidget(list_);
    column->addWidget(body_, 1);
}

SftpDesktopScreen::~SftpDesktopScreen() {
    // The views go first (they read the controllers and the queue), then the controllers; the queue and
    // the link end by themselves.
    delete body_;
    body_ = nullptr;
    local_.reset();
    remote_.reset();
    // From here closeFileManager owns the queue and the link; spawn lets it run on after the
    // screen is gone, waiting up to closeWait for the running transfer.
    spawn(closeFileManager(std::move(queue_), std::move(link_), closeWait));
}

void SftpDesktopScreen::showEvent(QShowEvent* event) {
    kit::Screen::showEvent(event);
    // Only the first show starts the loading; later shows keep the panels and the connection as
    // they are.
    if (started_) return;
    started_ = true;
    // The controller is checked again after the home lookup because the screen, and with it the
    // controller, may be destroyed while the coroutine waits.
    QPointer<PanelController> local(local_.get());
    spawn([](QPointer<PanelController> c) -> QCoro::Task<void> {
        std::shared_ptr<Fs> fs = c->sharedFs();
        const QString home = co_await fs->home();
        if (c) co_await c->open(home);
    }(local));
    spawn(connectServer());
}

// The state reference, a copy of the host and a QPointer to the screen are taken before the first
// co_await, and wanted() is checked after each await, since the screen may be destroyed while the
// coroutine is suspended.
QCoro::Task<void> SftpDesktopScreen::connectServer() {
    QPointer<SftpDesktopScreen> self(this);
    AppState& state = state_;
    HostPtr host = host_;
    auto wanted = [self] { return self && self->isMounted(); };
    try {
        // No trust or password questions here: an unpinned key is refused, a stored password is used.
        // Named, not temporaries in the co_await: GCC 12 destroys such temporaries twice.
        SftpLink::OpenClient openClient = [&state, host] { return state.openClient(host); };
        std::function<bool()> stillWanted = wanted;
        std::unique_ptr<SftpLink> link =
            co_await SftpLink::open(std::move(openClient), std::move(stillWanted));
        // A null link ends the coroutine without showing either page.
        if (!link) co_return;
        std::shared_ptr<SftpFs> fs = link->fs();
        self->link_ = std::move(link);
        // Hidden files that an earlier session to this server left go now.
        fs->setOrigin(QStringLiteral("%1@%2:%3").arg(host->user, host->addresses.value(0)).arg(host->port),
                      state.folder().isEmpty() ? QString()
                                               : state.folder() + QStringLiteral("/partial-files.json"));
        co_await fs->sweepLeftovers();
        if (!wanted()) co_return;
        const QString home = co_await fs->home();
        if (!wanted()) co_return;
        // The new controller stays local until its first listing succeeds, so remoteController()
        // stays null until then and transfer refuses work.
        auto controller = std::make_unique<PanelController>(fs);
        co_await controller->open(home);
        if (!wanted()) co_return;
        self->remote_ = std::move(controller);
        self->showRemote();
    } catch (...) {
        if (wanted()) {
            self->connectError_ = std::current_exception();
            self->showConnectError();
        }
    }
}

void SftpDesktopScreen::showRemote() {
    const FilesTexts l;
    FilePanel::Options options;
    options.title = host_->name;
    options.sendLabel = l.sftpDownload();
    options.upload = false;
    options.server = true;
    options.onSend = [this](const QStringList& paths, std::optional<QString> into) {
        transfer(remote_.get(), paths, std::move(into));
    };
    options.onDrag = [this](const PanelDrag& drag, const QString& into) {
        transfer(drag.source, drag.paths, into);
    };
    // Only the server's panel takes files dropped from the desktop; the local panel's onSystemDrop
    // stays empty, so it refuses them.
    options.onSystemDrop = [this](const QStringList& paths) { dropFromSystem(paths); };
    remotePanel_ = new FilePanel(*remote_, std::move(options), right_);
    right_->addWidget(remotePanel_);
    right_->setCurrentWidget(remotePanel_);
}

void SftpDesktopScreen::showConnectError() {
    errorLabel_->setText(connectErrorText());
    right_->setCurrentWidget(errorLabel_);
}

QString SftpDesktopScreen::connectErrorText() const {
    // No stored error gives the empty text.
    if (!connectError_) return {};
    const FilesTexts l;
    return l.sftpFileError(describeError(l.catalogue(), connectError_));
}

void SftpDesktopScreen::transfer(PanelController* source, const QStringList& paths,
                                 std::optional<QString> intoDir) {
    // Before the server is listed, with the queue gone, or with nothing selected, this does
    // nothing.
    if (!remote_ || !queue_ || !source || paths.isEmpty()) return;
    // The destination is whichever controller the source is not: local goes to remote and remote
    // goes to local.
    PanelController* destination = source == local_.get() ? remote_.get() : local_.get();
    if (source != local_.get() && source != remote_.get()) return;
    // Without intoDir the job lands in the destination panel's current folder.
    queue_->add(source->sharedFs(), destination->sharedFs(), paths, intoDir.value_or(destination->path()));
}

void SftpDesktopScreen::dropFromSystem(const QStringList& localPaths) {
    if (!remote_ || !queue_) return;
    QStringList paths;
    // Empty paths are dropped; if nothing is left, no job is queued.
    for (const QString& p : localPaths)
        if (!p.isEmpty()) paths << p;
    if (paths.isEmpty()) return;
    queue_->add(local_->sharedFs(), remote_->sharedFs(), paths, remote_->path());
}

void SftpDesktopScreen::jobFinished(const TransferJob& job) {
    // A job whose destination filesystem is SFTP is an upload, so the server's panel is the one to
    // refresh; otherwise it is the local panel.
    const bool upload = dynamic_cast<const SftpFs*>(job.to.get()) != nullptr;
    PanelController* panel = upload ? remote_.get() : local_.get();
    // Only a panel that still shows exactly the job's target folder is refreshed; a panel showing
    // another folder lists it fresh when it goes there.
    if (panel && panel->path() == job.intoDir) spawn(panel->refresh());
}
