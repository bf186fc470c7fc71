// The list of transfers under the two panels: a row per job with its direction, name and destination,
// progress, status line and the cancel, retry and remove buttons; "Clear finished" in the header.
#pragma once

#include "app/core/files/transfer_queue.h"

#include <QPointer>
#include <QWidget>
#include <memory>
#include <vector>

class QLabel;
class QPushButton;
class QVBoxLayout;
class TransferRow;

// The status line of a job as the list shows it.
QString transferStatusText(const TransferJob& job);
// Its details (the status line's tooltip): one line for each link left out and each file written in place.
QString transferDetails(const TransferJob& job);

class TransferList : public QWidget {
    Q_OBJECT
  public:
    explicit TransferList(TransferQueue& queue, QWidget* parent = nullptr);

    QPushButton* clearButton() const { return clear_; }
    QLabel* hint() const { return hint_; }
    // The rows in list order (tests read their texts and press their buttons).
    const std::vector<TransferRow*>& rows() const { return rowWidgets_; }

  private:
    void sync();

    QPointer<TransferQueue> queue_;
    QLabel* heading_;
    QPushButton* clear_;
    QLabel* hint_;
    QWidget* rowsHolder_;
    QVBoxLayout* rowsLayout_;
    std::vector<TransferRow*> rowWidgets_;
};

class TransferRow : public QWidget {
    Q_OBJECT
  public:
    TransferRow(TransferQueue& queue, std::shared_ptr<TransferJob> job, QWidget* parent);
    void sync();
    const std::shared_ptr<TransferJob>& job() const { return job_; }
    QLabel* title() const { return title_; }
    QLabel* status() const { return status_; }
    class QToolButton* cancelButton() const {
        return cancel_;
    }
    class QToolButton* retryButton() const {
        return retry_;
    }
    class QToolButton* removeButton() const {
        return remove_;
    }

  private:
    QPointer<TransferQueue> queue_;
    std::shared_ptr<TransferJob> job_;
    QLabel* title_;
    class QProgressBar* progress_;
    QLabel* status_;
    class QToolButton* cancel_;
    class QToolButton* retry_;
    class QToolButton* remove_;
};
