// The settings page, opened from the host list: appearance, terminal, key bar, security (the application
// lock, the device key, imported keys, where secrets are kept), and more (updates, the agent, diagnostics,
// about). Every control writes through AppSettings::update and shows the settings as they are now, also
// when they change elsewhere.
#pragma once

#include "app/ui/kit/screen.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <vector>

class AppLockFlows;
class AppSettings;
class AppState;
class AccentDiscs;
class QCheckBox;
class QComboBox;
class QLabel;
class QSlider;
class QToolButton;
class QVBoxLayout;
class Segments;
class SettingsTile;
class TerminalPreview;
namespace nuvrel::plugins {
class UserVerification;
}

class SettingsScreen : public kit::Screen {
    Q_OBJECT
  public:
    SettingsScreen(AppState& state, std::function<void()> onDeviceKey, QWidget* parent = nullptr);
    ~SettingsScreen() override;

    // The controls, for the page's own flows and for tests.
    QComboBox* language() const { return language_; }
    Segments* themeMode() const { return themeMode_; }
    AccentDiscs* accent() const { return accent_; }
    QSlider* fontSize() const { return fontSize_; }
    QLabel* fontSizeLabel() const { return fontSizeLabel_; }
    QComboBox* colorScheme() const { return colorScheme_; }
    TerminalPreview* preview() const { return preview_; }
    Segments* cursor() const { return cursor_; }
    QCheckBox* keepAwake() const { return keepAwake_; }
    SettingsTile* altScroll() const { return altScroll_; }
    QComboBox* tmuxPrefix() const { return tmuxPrefix_; }
    QCheckBox* keyBar() const { return keyBar_; }
    SettingsTile* keyBarEditor() const { return keyBarEditor_; }
    QCheckBox* push() const { return push_; }
    QCheckBox* appLock() const { return appLock_; }
    SettingsTile* appLockTile() const { return appLockTile_; }
    QComboBox* lockMethod() const { return lockMethod_; }
    SettingsTile* changePin() const { return changePin_; }
    SettingsTile* lockAfterTile() const { return lockAfterTile_; }
    QComboBox* lockAfter() const { return lockAfter_; }
    SettingsTile* importedKeys() const { return importedKeys_; }
    SettingsTile* secretsPlace() const { return secretsPlace_; }
    SettingsTile* diagnostics() const { return diagnostics_; }
    SettingsTile* about() const { return about_; }
    // Where the update tiles go ("More", first).
    QVBoxLayout* updatesSlot() const { return updatesSlot_; }

    // The "Scrolling in tmux/vim" choice.
    QCoro::Task<void> chooseAltScroll();
    void showAbout();

    static const QList<int64_t>& lockAfterChoices();

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void retranslate();
    void sync();
    QCoro::Task<void> set(std::function<void(AppSettings&)> change);
    nuvrel::plugins::UserVerification* verifier() const;
    void runLockFlow(std::function<QCoro::Task<void>(AppLockFlows&)> step);
    QLabel* section(QVBoxLayout* into);
    SettingsTile* tile(QVBoxLayout* into, QWidget* control);

    AppState& state_;
    std::function<void()> onDeviceKey_;
    QToolButton* back_;
    QLabel* title_;
    std::vector<QLabel*> sections_;
    QComboBox* language_;
    SettingsTile* languageTile_;
    Segments* themeMode_;
    SettingsTile* themeTile_;
    AccentDiscs* accent_;
    SettingsTile* accentTile_;
    QLabel* fontSizeLabel_;
    QSlider* fontSize_;
    QComboBox* colorScheme_;
    SettingsTile* colorSchemeTile_;
    TerminalPreview* preview_;
    Segments* cursor_;
    SettingsTile* cursorTile_;
    QCheckBox* keepAwake_;
    SettingsTile* keepAwakeTile_;
    SettingsTile* altScroll_;
    QComboBox* tmuxPrefix_;
    SettingsTile* tmuxTile_;
    QCheckBox* keyBar_;
    SettingsTile* keyBarTile_;
    SettingsTile* keyBarEditor_;
    QCheckBox* push_;
    SettingsTile* pushTile_;
    QCheckBox* appLock_;
    SettingsTile* appLockTile_;
    QComboBox* lockMethod_;
    SettingsTile* lockMethodTile_;
    SettingsTile* changePin_;
    QComboBox* lockAfter_;
    SettingsTile* lockAfterTile_;
    SettingsTile* deviceKey_;
    SettingsTile* importedKeys_;
    SettingsTile* secretsPlace_;
    QVBoxLayout* updatesSlot_;
    SettingsTile* installAgent_;
    SettingsTile* diagnostics_;
    SettingsTile* about_;
    bool flowRunning_ = false;
};
