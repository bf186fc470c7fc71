// The state of one file panel, without widgets: the folder shown, its listing and the selection. Every
// open() gets a generation, so a slow listing that ends after a newer open started never replaces what the
// newer one shows; `loading` stays true while any open is outstanding. The panel view reads it and calls it.
#pragma once

#include "app/core/files/fs.h"

#include <QObject>
#include <QSet>
#include <QStringList>
#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

class PanelController : public QObject {
    Q_OBJECT
  public:
    explicit PanelController(std::shared_ptr<Fs> fs, QObject* parent = nullptr);
    ~PanelController() override;

    Fs& fs() const { return *fs_; }
    const std::shared_ptr<Fs>& sharedFs() const { return fs_; }
    // "" until the first open succeeded.
    const QString& path() const { return path_; }
    const std::vector<FsEntry>& entries() const { return entries_; }
    const QSet<QString>& selected() const { return selected_; }
    std::optional<int> anchor() const { return anchor_; }
    bool loading() const { return outstanding_ > 0; }
    // The last open's failure; none after a success.
    std::exception_ptr error() const { return error_; }
    // Counts the listings taken in, so a view rebuilds its rows only when they changed.
    uint64_t listingVersion() const { return listingVersion_; }

    // Lists `path` and shows it; a failure keeps the folder shown and sets error(). Never throws; safe to
    // leave running when the controller goes away.
    QCoro::Task<void> open(QString path);
    // Lists again the folder shown, or the one an outstanding open is heading to.
    QCoro::Task<void> refresh();
    QCoro::Task<void> up();

    void select(int index, bool range = false, bool toggle = false);
    void selectAll();
    // The selected entries in listing order.
    std::vector<FsEntry> selection() const;
    QStringList selectedPaths() const;
    int indexOf(const QString& path) const;

  signals:
    void changed();
    // After the newest open ended; ok false when it failed.
    void opened(bool ok);

  private:
    std::shared_ptr<Fs> fs_;
    QString path_;
    std::vector<FsEntry> entries_;
    QSet<QString> selected_;
    std::optional<int> anchor_;
    std::exception_ptr error_;
    uint64_t generation_ = 0;
    uint64_t listingVersion_ = 0;
    int outstanding_ = 0;
    QString heading_; // the path of the newest open while it is outstanding
    std::shared_ptr<PanelController*> life_;
};

// Two presses on the same entry within `interval` make a double click; matched by path, so a listing that
// changed between the presses never turns a press on one entry into an activation of another.
class DoubleClick {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds interval{400};

    // True when this press completes a double click (which then starts afresh).
    bool press(const QString& path, Clock::time_point now);

  private:
    std::optional<QString> lastPath_;
    Clock::time_point lastTime_{};
};

// The permissions dialog's state: all twelve bits of the entry kept, nine of them shown and edited.
class PermissionEdit {
  public:
    explicit PermissionEdit(const FsEntry& entry);

    uint32_t mode() const { return mode_; }
    bool bit(int bit) const { return (mode_ >> bit) & 1u; }
    void setBit(int bit, bool on);
    // "755  rwxr-xr-x".
    QString summary() const;
    // What to send on save: none when nothing changed.
    std::optional<uint32_t> change() const;

  private:
    uint32_t start_;
    uint32_t mode_;
};

// "rwxr-x---" of the nine shown bits; "" without a mode.
QString formatMode(std::optional<uint32_t> mode);
