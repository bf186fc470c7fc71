// The update rows of the settings page: the "Check for updates" switch (with why it is off where it must
// be), "Install automatically at start" where this kind of installation can, and "Check now" with the
// updater's state and, when a version is offered, "Download and install". The settings page places this
// widget in its list; it redraws whenever the settings or the updater change.
#pragma once

#include "app/state/app_settings.h"

#include <QWidget>

class DesktopUpdater;
class QCheckBox;
class QLabel;
class QPushButton;
namespace kit {
class Tile;
}

// Hands "autoInstallUpdates" and then "checkUpdates" to the updater, at load and after every change.
AppSettings::ServiceHook updaterSettingsHook(DesktopUpdater& updater);

class UpdateSettingsTiles : public QWidget {
    Q_OBJECT
  public:
    UpdateSettingsTiles(AppSettings& settings, DesktopUpdater& updater, QWidget* parent = nullptr);

    QCheckBox* checkSwitch() const { return check_; }
    QLabel* checkLine() const;
    QWidget* autoRow() const;
    QCheckBox* autoSwitch() const { return auto_; }
    QWidget* checkNowRow() const;
    QLabel* checkNowLine() const;
    QPushButton* checkNowInstall() const { return nowInstall_; }
    // A tap on the "Check now" row: a check unless the updater is busy.
    void tapCheckNow();

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void rebuild();

    AppSettings& settings_;
    DesktopUpdater& updater_;
    QCheckBox* check_;
    QLabel* checkIcon_;
    kit::Tile* checkRow_;
    QCheckBox* auto_;
    QLabel* autoIcon_;
    kit::Tile* autoRow_;
    QLabel* nowIcon_;
    kit::Tile* nowRow_;
    QPushButton* nowInstall_;
};
