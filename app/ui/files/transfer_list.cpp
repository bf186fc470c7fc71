/*
 * Shows the transfer queue: TransferList keeps one TransferRow per job in queue order and, on each
 * changed signal from the queue, either rebuilds the rows or refreshes them in place. Each row
 * shows the direction, the name and destination, a thin progress bar, and a status line built by
 * transferStatusText with transferDetails as its tooltip. The list and the rows hold the queue
 * through QPointer and pass cancel, retry, remove and clear-finished straight to it; they never
 * change a job themselves.
 */
#include "app/ui/files/transfer_list.h"

#include "app/core/files/sftp_fs.h"
#include "app/l10n/describe_error.h"
#include "app/l10n/texts_common.h"
#include "app/l10n/texts_files.h"
#include "app/ui/kit/plain_text.h"
#include "app/ui/kit/styles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Counts of files appear only for jobs of more than one file: a single running file shows just
// bytes done / total, while a job of 5 files puts the file count before the bytes.
QString baseStatusText(const TransferJob& job) {
    const Texts<CommonTexts, FilesTexts> l;
    const QString bytes =
        fspath::formatSize(job.doneBytes) + QStringLiteral(" / ") + fspath::formatSize(job.totalBytes);
    const QString files = l.sftpFileCount(job.doneFiles, job.totalFiles);
    switch (job.status) {
    case TransferStatus::queued:
        return l.sftpWaiting();
    case TransferStatus::running:
        return job.totalFiles <= 1 ? bytes : files + QStringLiteral(" · ") + bytes;
    case TransferStatus::done:
        return job.totalFiles <= 1 ? l.commonDone() : l.commonDone() + QStringLiteral(" · ") + files;
    case TransferStatus::failed:
        // A failed job without a stored error gets an empty reason.
        return l.sftpFailed(job.error ? describeError(l.catalogue(), job.error) : QString());
    case TransferStatus::cancelled:
        return l.sftpCancelled();
    case TransferStatus::skipped:
        // Skipped falls out of the switch to the return below, as would any value not listed.
        break;
    }
    return l.sftpSkipped();
}

} // namespace

QString transferStatusText(const TransferJob& job) {
    const FilesTexts l;
    QString text = baseStatusText(job);
    // What was left out or written over in place shows beside the counts; the details name each.
    if (job.status != TransferStatus::queued) {
        if (!job.skippedLinks.empty())
            text += QStringLiteral(" · ") + l.sftpLinksSkipped(int(job.skippedLinks.size()));
        if (!job.linksOut.empty()) text += QStringLiteral(" · ") + l.sftpLinksOut(int(job.linksOut.size()));
        if (!job.inPlace.empty())
            text += QStringLiteral(" · ") + l.sftpWrittenInPlace(int(job.inPlace.size()));
    }
    return text;
}

// Files written in place come first, then links left out, then links pointing outside; each gives
// one line, and no entries give an empty text.
QString transferDetails(const TransferJob& job) {
    const FilesTexts l;
    QStringList lines;
    for (const InPlaceFile& f : job.inPlace) {
        const QString path = fspath::displayName(f.path);
        switch (f.why) {
        case InPlaceReason::otherOwner:
            lines << l.sftpInPlaceOwner(path);
            break;
        case InPlaceReason::hardLinks:
            lines << l.sftpInPlaceHardLinks(path);
            break;
        case InPlaceReason::lockedFolder:
        // A file with no reason shares the locked-folder text.
        case InPlaceReason::none:
            lines << l.sftpInPlaceFolder(path);
            break;
        }
    }
    for (const SkippedLink& s : job.skippedLinks) {
        const QString path = fspath::displayName(s.path);
        switch (s.why) {
        case SkippedLink::Why::folder:
            lines << l.sftpLinkToFolder(path);
            break;
        case SkippedLink::Why::dangling:
            lines << l.sftpLinkDangling(path);
            break;
        case SkippedLink::Why::unreadable:
            lines << l.sftpLinkUnreadable(path);
            break;
        }
    }
    for (const LinkOut& o : job.linksOut) {
        const QString path = fspath::displayName(o.path);
        // A link whose target is empty gets the text without a target.
        lines << (o.target.isEmpty() ? l.sftpLinkOutUnknown(path)
                                     : l.sftpLinkOut(path, fspath::displayName(o.target)));
    }
    return lines.join(QLatin1Char('\n'));
}

namespace {

// Finished means any status other than queued or running: done, failed, cancelled or skipped.
bool finished(const TransferJob& job) {
    return job.status != TransferStatus::queued && job.status != TransferStatus::running;
}

// NoFocus keeps a click on a row button from moving keyboard focus.
QToolButton* rowButton(QWidget* parent, QStyle::StandardPixmap icon, const QString& tip, const char* name) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setIcon(parent->style()->standardIcon(icon));
    b->setToolTip(tip);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

} // namespace

TransferRow::TransferRow(TransferQueue& queue, std::shared_ptr<TransferJob> job, QWidget* parent)
    : QWidget(parent), queue_(&queue), job_(std::move(job)) {
    setObjectName(QStringLiteral("transferRow"));
    const Texts<CommonTexts, FilesTexts> l;
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(6, 2, 6, 2);
    auto* icon = new QLabel(this);
    // The same rule as the screen's: a destination on SFTP means an upload, shown with the up
    // arrow.
    const bool upload = dynamic_cast<const SftpFs*>(job_->to.get()) != nullptr;
    icon->setPixmap(style()->standardIcon(upload ? QStyle::SP_ArrowUp : QStyle::SP_ArrowDown).pixmap(16, 16));
    line->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    title_ = kit::plainLabel(QString(), this);
    title_->setObjectName(QStringLiteral("transferTitle"));
    progress_ = new QProgressBar(this);
    progress_->setTextVisible(false);
    progress_->setFixedHeight(3);
    status_ = kit::plainLabel(QString(), this);
    status_->setObjectName(QStringLiteral("transferStatus"));
    kit::setTextRole(status_, kit::TextRole::caption);
    texts->addWidget(title_);
    texts->addWidget(progress_);
    texts->addWidget(status_);
    line->addLayout(texts, 1);
    cancel_ = rowButton(this, QStyle::SP_DialogCloseButton, l.commonCancel(), "transferCancel");
    retry_ = rowButton(this, QStyle::SP_BrowserReload, l.sftpRetry(), "transferRetry");
    remove_ = rowButton(this, QStyle::SP_TrashIcon, l.sftpRemoveFromList(), "transferRemove");
    line->addWidget(cancel_);
    line->addWidget(retry_);
    line->addWidget(remove_);
    // Each button passes the row's shared job to the queue; queue_ is a QPointer, so the buttons
    // do nothing once the queue is gone.
    connect(cancel_, &QToolButton::clicked, this, [this] {
        if (queue_) queue_->cancel(job_);
    });
    connect(retry_, &QToolButton::clicked, this, [this] {
        if (queue_) queue_->retry(job_);
    });
    connect(remove_, &QToolButton::clicked, this, [this] {
        if (queue_) queue_->remove(job_);
    });
    sync();
}

void TransferRow::sync() {
    const TransferJob& j = *job_;
    const QString full =
        fspath::displayName(j.name()) + QStringLiteral("  →  ") + fspath::displayName(j.intoDir);
    title_->setToolTip(full);
    // The whole text stays in the tooltip; the label is elided in the middle to its width, but
    // never narrower than 200 px.
    title_->setText(title_->fontMetrics().elidedText(full, Qt::ElideMiddle, std::max(title_->width(), 200)));
    const bool running = j.status == TransferStatus::running;
    progress_->setVisible(running);
    if (running) {
        // An unknown or zero total makes the bar indeterminate.
        if (j.totalBytes <= 0) {
            progress_->setRange(0, 0);
        } else {
            progress_->setRange(0, 1000);
            // Progress is in thousandths: 250 of 1000 bytes gives 250, and the clamp keeps a done
            // count above the total at 1000.
            progress_->setValue(static_cast<int>(
                std::clamp<double>(static_cast<double>(j.doneBytes) / static_cast<double>(j.totalBytes), 0.0,
                                   1.0) *
                1000));
        }
    }
    status_->setText(transferStatusText(j));
    status_->setToolTip(transferDetails(j));
    kit::setTextRole(status_,
                     j.status == TransferStatus::failed ? kit::TextRole::error : kit::TextRole::caption);
    // Cancel shows while queued or running, retry after a failure or a cancel, and remove once
    // finished.
    cancel_->setVisible(!finished(j));
    retry_->setVisible(j.status == TransferStatus::failed || j.status == TransferStatus::cancelled);
    remove_->setVisible(finished(j));
}

TransferList::TransferList(TransferQueue& queue, QWidget* parent) : QWidget(parent), queue_(&queue) {
    setObjectName(QStringLiteral("transferList"));
    const FilesTexts l;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(6, 4, 6, 4);
    auto* header = new QHBoxLayout;
    heading_ = kit::plainLabel(l.sftpTransfers(), this);
    kit::setTextRole(heading_, kit::TextRole::title);
    clear_ = kit::makeButton(l.sftpClearFinished(), kit::ButtonStyle::text, this);
    clear_->setObjectName(QStringLiteral("transferClear"));
    header->addWidget(heading_, 1);
    header->addWidget(clear_);
    column->addLayout(header);
    hint_ = kit::plainLabel(l.sftpQueueHint(), this);
    hint_->setObjectName(QStringLiteral("transferHint"));
    hint_->setAlignment(Qt::AlignCenter);
    kit::setTextRole(hint_, kit::TextRole::caption);
    column->addWidget(hint_, 1);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    rowsHolder_ = new QWidget(scroll);
    rowsLayout_ = new QVBoxLayout(rowsHolder_);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(0);
    // The trailing stretch keeps the rows at the top; rows are inserted before it.
    rowsLayout_->addStretch(1);
    scroll->setWidget(rowsHolder_);
    column->addWidget(scroll, 1);
    connect(clear_, &QPushButton::clicked, this, [this] {
        if (queue_) queue_->clearFinished();
    });
    connect(&queue, &TransferQueue::changed, this, &TransferList::sync);
    sync();
}

void TransferList::sync() {
    if (!queue_) return;
    const auto& jobs = queue_->jobs();
    // The list is the same when it holds the same job pointers in the same order; anything else
    // rebuilds every row.
    const bool same = jobs.size() == rowWidgets_.size() &&
                      std::equal(jobs.begin(), jobs.end(), rowWidgets_.begin(),
                                 [](const auto& job, TransferRow* row) { return row->job() == job; });
    if (!same) {
        // Later: the row whose button asked for this may still be handling its click.
        for (TransferRow* row : rowWidgets_) {
            // Rows are hidden at once so they vanish from view, and deleted later.
            row->hide();
            row->deleteLater();
        }
        rowWidgets_.clear();
        for (const auto& job : jobs) {
            auto* row = new TransferRow(*queue_, job, rowsHolder_);
            // Inserted before the trailing stretch, so the rows keep queue order.
            rowsLayout_->insertWidget(rowsLayout_->count() - 1, row);
            rowWidgets_.push_back(row);
        }
    } else {
        // With the same jobs, each row only refreshes its texts, bar and buttons.
        for (TransferRow* row : rowWidgets_)
            row->sync();
    }
    hint_->setVisible(jobs.empty());
    // The holder's parent is the scroll area's viewport, whose parent is the scroll area itself;
    // it is hidden while the hint takes the space.
    rowsHolder_->parentWidget()->parentWidget()->setVisible(!jobs.empty());
    // Clear finished is enabled only when at least one job has finished.
    clear_->setEnabled(std::any_of(jobs.begin(), jobs.end(), [](const auto& j) { return finished(*j); }));
}
