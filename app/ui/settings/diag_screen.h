// The diagnostics screen (opened from the settings): the shipping switch and the log as it was when the
// screen opened, newest first, with a copy action that puts the whole dump on the clipboard. Also the
// one-time question whether to ship the log, and the link from the setting to Diag.
#pragma once

#include "app/state/app_settings.h"

#include "app/ui/kit/screen.h"

#include <QStringList>

class AppState;
class QCheckBox;
class QListWidget;
class QToolButton;
namespace kit {
class TitleBar;
}

class DiagScreen : public kit::Screen {
    Q_OBJECT
  public:
    explicit DiagScreen(AppState& state, QWidget* parent = nullptr);

    // Puts Diag::dump() on the clipboard (the copy action).
    void copyLog();
    QCheckBox* shippingSwitch() const { return switch_; }
    QListWidget* lines() const { return lines_; }
    // The files kept aside at start-up, above the log; hidden when there are none.
    class QLabel* setAsideText() const {
        return setAside_;
    }
    QToolButton* copyButton() const { return copy_; }

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void retranslate();
    void syncSwitch();

    AppState& state_;
    kit::TitleBar* bar_;
    QToolButton* copy_;
    QCheckBox* switch_;
    class QLabel* title_;
    class QLabel* subtitle_;
    class QLabel* setAsideTitle_;
    class QLabel* setAside_;
    QListWidget* lines_;
};

// What the user is told about each store file that start-up kept aside: which file, what was left out (by
// name where an entry still has a readable one) and where the copy is. In the current language.
QStringList setAsideNoticeLines(const AppState& state);

// Asks once, as a dialog that a click outside does not close, whether the log may be shipped; only when
// no question is showing, the setting "diagAsked" is off and some host runs the agent. Returns at once.
void maybeAskDiagConsent(QWidget* context, AppState& state);

// The settings hook that keeps Diag's copy of "diagShipping" in step with the settings (start-up hands it
// to the settings before they load).
AppSettings::ServiceHook diagShippingHook();
