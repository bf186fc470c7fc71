/*
 * Keeps one panel's listing and selection, plus a double-click detector and a permission editor.
 * open() awaits the Fs listing, then uses the shared life_ pointer to learn whether the controller
 * still exists, and takes in the listing or failure only for the newest generation. refresh() and
 * up() both go through open(). The selection is kept as paths, trimmed to what each new listing
 * still holds, and is read back in listing order.
 */
#include "app/core/files/panel_controller.h"

#include <algorithm>

PanelController::PanelController(std::shared_ptr<Fs> fs, QObject* parent)
    : QObject(parent), fs_(std::move(fs)), life_(std::make_shared<PanelController*>(this)) {}

PanelController::~PanelController() {
    *life_ = nullptr;
}

QCoro::Task<void> PanelController::open(QString path) {
    std::shared_ptr<PanelController*> life = life_;
    std::shared_ptr<Fs> fs = fs_; // the listing may outlive the controller
    const uint64_t generation = ++generation_;
    ++outstanding_;
    heading_ = path;
    emit changed();

    std::vector<FsEntry> listed;
    std::exception_ptr failure;
    try {
        listed = co_await fs->list(path);
    } catch (...) {
        failure = std::current_exception();
    }
    // Read only through the copy: the controller may have been destroyed while the listing ran.
    PanelController* self = *life;
    if (!self) co_return;
    --self->outstanding_;
    const bool newest = generation == self->generation_;
    if (newest) {
        self->heading_.clear();
        if (failure) {
            self->error_ = failure;
        } else {
            // Listing the same folder again keeps the selection and anchor; only another folder
            // clears them.
            if (path != self->path_) {
                self->selected_.clear();
                self->anchor_.reset();
            }
            self->path_ = path;
            self->entries_ = std::move(listed);
            ++self->listingVersion_;
            QSet<QString> present;
            present.reserve(static_cast<qsizetype>(self->entries_.size()));
            for (const FsEntry& e : self->entries_)
                present.insert(e.path);
            // Drops selected paths that are no longer listed: selection {a, b} with a new listing
            // {a, c} leaves {a}.
            self->selected_.intersect(present);
            self->error_ = nullptr;
        }
    }
    // Emitted for older generations too, since loading() may have just turned false.
    emit self->changed();
    // Checked again because a slot connected to changed may have destroyed the controller.
    if (newest && *life) emit self->opened(!failure);
}

QCoro::Task<void> PanelController::refresh() {
    // While an open is outstanding, refresh lists the folder it is heading to rather than the old
    // path_.
    return open(outstanding_ > 0 && !heading_.isEmpty() ? heading_ : path_);
}

QCoro::Task<void> PanelController::up() {
    return open(fs_->parent(path_));
}

void PanelController::select(int index, bool range, bool toggle) {
    const int count = static_cast<int>(entries_.size());
    if (index < 0 || index >= count) return;
    if (range && anchor_) {
        // The anchor may lie beyond a shorter listing: with anchor 7, count 5 and index 1, rows 1
        // to 4 are selected.
        const int from = std::clamp(*anchor_, 0, count - 1);
        if (!toggle) selected_.clear();
        for (int i = std::min(from, index); i <= std::max(from, index); ++i)
            selected_.insert(entries_[static_cast<size_t>(i)].path);
        emit changed();
        return;
    }
    const QString& p = entries_[static_cast<size_t>(index)].path;
    if (toggle) {
        // remove returns false when the path was absent, so this toggles it.
        if (!selected_.remove(p)) selected_.insert(p);
    } else {
        selected_ = {p};
    }
    anchor_ = index;
    emit changed();
}

void PanelController::selectAll() {
    for (const FsEntry& e : entries_)
        selected_.insert(e.path);
    emit changed();
}

std::vector<FsEntry> PanelController::selection() const {
    std::vector<FsEntry> out;
    for (const FsEntry& e : entries_)
        if (selected_.contains(e.path)) out.push_back(e);
    return out;
}

QStringList PanelController::selectedPaths() const {
    QStringList out;
    for (const FsEntry& e : entries_)
        if (selected_.contains(e.path)) out << e.path;
    return out;
}

int PanelController::indexOf(const QString& path) const {
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].path == path) return static_cast<int>(i);
    return -1;
}

bool DoubleClick::press(const QString& path, Clock::time_point now) {
    // A match resets the state, so a third press starts a new pair.
    if (lastPath_ && *lastPath_ == path && now - lastTime_ < interval) {
        lastPath_.reset();
        return true;
    }
    lastPath_ = path;
    lastTime_ = now;
    return false;
}

PermissionEdit::PermissionEdit(const FsEntry& entry)
    : start_(entry.mode.value_or(entry.isDir ? 0755u : 0644u)), mode_(start_) {}

void PermissionEdit::setBit(int bit, bool on) {
    if (bit < 0 || bit > 8) return; // set-id and sticky bits are kept, never edited here
    if (on)
        mode_ |= 1u << bit;
    else
        mode_ &= ~(1u << bit);
}

QString PermissionEdit::summary() const {
    return QStringLiteral("%1  %2").arg(
        QString::number(fspath::shownMode(mode_), 8).rightJustified(3, QLatin1Char('0')), formatMode(mode_));
}

std::optional<uint32_t> PermissionEdit::change() const {
    if (mode_ == start_) return std::nullopt;
    // Compared with the starting mode, so setting a bit and clearing it again reports no change.
    return mode_ & 07777u;
}

QString formatMode(std::optional<uint32_t> mode) {
    if (!mode) return {};
    static const char letters[] = "rwxrwxrwx";
    QString out(9, QLatin1Char('-'));
    for (int i = 0; i < 9; ++i)
        if (*mode & (1u << (8 - i))) out[i] = QLatin1Char(letters[i]);
    return out;
}
