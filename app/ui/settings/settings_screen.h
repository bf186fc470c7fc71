// The settings page, opened from the host list: appearance, terminal, key bar, security (the application
// lock, the device key, imported keys, where secrets are kept), and more (updates, the agent, diagnostics,
// about). Every control writes through AppSettings::update and shows the settings as they are now, also
// when they change elsewhere.
#pragma once

#include "app/ui/kit/screen.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <vector>

// A settings screen is built from the shared AppState and a callback that is kept in onDeviceKey_.
// The private helpers lay each section label and each control, wrapped in a kit::Tile, into a
// QVBoxLayout. Every write goes through set, a coroutine that takes the change to make to
// AppSettings. sync and retranslate update the controls that the fields keep. Lock steps go
// through runLockFlow, which hands AppLockFlows to a step that returns a task, and flowRunning_
// starts out false.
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
class TerminalPreview;
namespace kit {
class Tile;
class TitleBar;
} // namespace kit
namespace nuvrel::plugins {
class UserVerification;
}

class SettingsScreen : public kit::Screen {
    Q_OBJECT
  public:
    // The AppState is held by reference in state_, so it must outlive the screen. onDeviceKey is
    // stored as given.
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
    kit::Tile* altScroll() const { return altScroll_; }
    QComboBox* tmuxPrefix() const { return tmuxPrefix_; }
    QCheckBox* keyBar() const { return keyBar_; }
    kit::Tile* keyBarEditor() const { return keyBarEditor_; }
    QCheckBox* push() const { return push_; }
    QCheckBox* appLock() const { return appLock_; }
    kit::Tile* appLockTile() const { return appLockTile_; }
    QComboBox* lockMethod() const { return lockMethod_; }
    kit::Tile* changePin() const { return changePin_; }
    kit::Tile* lockAfterTile() const { return lockAfterTile_; }
    QComboBox* lockAfter() const { return lockAfter_; }
    kit::Tile* importedKeys() const { return importedKeys_; }
    kit::Tile* secretsPlace() const { return secretsPlace_; }
    kit::Tile* diagnostics() const { return diagnostics_; }
    kit::Tile* about() const { return about_; }
    // Where the update tiles go ("More", first).
    QVBoxLayout* updatesSlot() const { return updatesSlot_; }

    // The "Scrolling in tmux/vim" choice.
    QCoro::Task<void> chooseAltScroll();
    void showAbout();

    // A single static list of int64_t values that is shared by every instance.
    static const QList<int64_t>& lockAfterChoices();

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void retranslate();
    void sync();
    // The change is a function that is applied to AppSettings. The returned task can be awaited or
    // spawned by the caller.
    QCoro::Task<void> set(std::function<void(AppSettings&)> change);
    nuvrel::plugins::UserVerification* verifier() const;
    // The step receives AppLockFlows by reference and returns the task that runLockFlow runs.
    void runLockFlow(std::function<QCoro::Task<void>(AppLockFlows&)> step);
    QLabel* section(QVBoxLayout* into);
    // Takes the control to place and returns the kit::Tile that holds it in the given layout.
    kit::Tile* tile(QVBoxLayout* into, QWidget* control);
    void onClick(kit::Tile* tile, std::function<void()> action);

    // A reference, not an owner: the AppState must stay alive for as long as this screen exists.
    AppState& state_;
    std::function<void()> onDeviceKey_;
    kit::TitleBar* bar_;
    QLabel* title_;
    // Keeps the section labels that section creates, so they can be reached again after
    // construction.
    std::vector<QLabel*> sections_;
    QComboBox* language_;
    kit::Tile* languageTile_;
    Segments* themeMode_;
    kit::Tile* themeTile_;
    AccentDiscs* accent_;
    kit::Tile* accentTile_;
    QLabel* fontSizeLabel_;
    QSlider* fontSize_;
    QComboBox* colorScheme_;
    kit::Tile* colorSchemeTile_;
    TerminalPreview* preview_;
    Segments* cursor_;
    kit::Tile* cursorTile_;
    QCheckBox* keepAwake_;
    kit::Tile* keepAwakeTile_;
    kit::Tile* altScroll_;
    QComboBox* tmuxPrefix_;
    kit::Tile* tmuxTile_;
    QCheckBox* keyBar_;
    kit::Tile* keyBarTile_;
    kit::Tile* keyBarEditor_;
    QCheckBox* push_;
    kit::Tile* pushTile_;
    QCheckBox* appLock_;
    kit::Tile* appLockTile_;
    QComboBox* lockMethod_;
    kit::Tile* lockMethodTile_;
    kit::Tile* changePin_;
    QComboBox* lockAfter_;
    kit::Tile* lockAfterTile_;
    kit::Tile* deviceKey_;
    kit::Tile* importedKeys_;
    kit::Tile* secretsPlace_;
    // A layout that is left open for the update tiles, which are placed from outside and come
    // first in "More".
    QVBoxLayout* updatesSlot_;
    kit::Tile* installAgent_;
    kit::Tile* diagnostics_;
    kit::Tile* about_;
    // Starts out false for every new screen.
    bool flowRunning_ = false;
};
