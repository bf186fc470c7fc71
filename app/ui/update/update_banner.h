// The banner above the host list that offers a verified newer version: its label, the updater's state
// while it downloads or failed, "Later" (hidden until another version is found) and "Download and install".
// Redrawn whenever the updater changes.
#pragma once

#include <QFrame>
#include <QString>

class DesktopUpdater;
class QLabel;
class QProgressBar;
class QPushButton;

class UpdateBanner : public QFrame {
    Q_OBJECT
  public:
    explicit UpdateBanner(DesktopUpdater& updater, QWidget* parent = nullptr);

    QLabel* title() const { return title_; }
    QLabel* status() const { return status_; }
    QProgressBar* progress() const { return progress_; }
    QPushButton* later() const { return later_; }
    QPushButton* install() const { return install_; }

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void rebuild();

    DesktopUpdater& updater_;
    QString dismissed_; // the label "Later" was pressed for; in memory only
    QLabel* icon_;
    QLabel* title_;
    QLabel* status_;
    QProgressBar* progress_;
    QPushButton* later_;
    QPushButton* install_;
};
