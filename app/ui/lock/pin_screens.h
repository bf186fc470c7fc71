// The lock screens and the PIN dialogs: the full-window PIN lock screen with its reset path, the screen of
// the system method (Windows Hello), the dialog that sets a PIN or password and the one that asks for it
// before a protected change. The lock gate shows the screens; the settings page opens the dialogs.
#pragma once

#include "app/ui/kit/dialog.h"

#include <QCoro/QCoroTask>
#include <QWidget>
#include <functional>

class PinEntry;
class PinLock;
class QLabel;
class QPushButton;
class QStackedWidget;
class SecretField;

// What resets the lock (forgets it with every password and key, then ends the process).
using LockReset = std::function<QCoro::Task<void>()>;

// The large padlock drawn in the palette's highlight colour.
class LockIcon : public QWidget {
  public:
    explicit LockIcon(QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
};

class PinLockScreen : public QWidget {
    Q_OBJECT
  public:
    // `resetFirst` opens on the reset question (when there is no PIN to enter).
    PinLockScreen(PinLock& pinLock, LockReset onReset, QWidget* parent = nullptr, bool resetFirst = false);

    PinEntry* entry() const { return entry_; }
    QPushButton* forgotButton() const { return forgot_; }
    QPushButton* resetButton() const { return reset_; }
    QPushButton* cancelResetButton() const { return cancelReset_; }
    QLabel* resetError() const { return resetError_; }
    bool confirmingReset() const;
    void showResetQuestion(bool on);
    QCoro::Task<void> reset();

  signals:
    void unlocked();

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void retranslate();

    LockReset onReset_;
    QStackedWidget* views_;
    QLabel* title_;
    PinEntry* entry_;
    QPushButton* forgot_;
    QLabel* resetHeading_;
    QLabel* resetText_;
    QLabel* resetError_;
    QPushButton* reset_;
    QPushButton* cancelReset_;
    bool resetting_ = false;
};

// The lock screen of the system method: the padlock, the title and "Unlock", which asks the system. When
// the system cannot verify at all and there is no PIN, it says so and offers to set a PIN instead.
class SystemLockScreen : public QWidget {
    Q_OBJECT
  public:
    explicit SystemLockScreen(QWidget* parent = nullptr, bool offerPin = false);
    QPushButton* unlockButton() const { return unlock_; }
    QPushButton* setPinButton() const { return setPin_; }

  signals:
    void unlockRequested();
    void setPinRequested();

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void retranslate();
    QLabel* title_;
    QLabel* unavailable_;
    QPushButton* unlock_;
    QPushButton* setPin_;
};

class SetPinDialog : public kit::Dialog {
    Q_OBJECT
  public:
    explicit SetPinDialog(PinLock& pinLock, QWidget* parent = nullptr);

    void setNumeric(bool numeric);
    bool numeric() const { return numeric_; }
    QCoro::Task<void> save();

    QPushButton* pinChoice() const { return pinChoice_; }
    QPushButton* passwordChoice() const { return passwordChoice_; }
    SecretField* first() const { return first_; }
    SecretField* repeat() const { return repeat_; }
    QLabel* firstLabel() const { return firstLabel_; }
    QLabel* errorLabel() const { return error_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* cancelButton() const { return cancel_; }

  private:
    void sync();
    void showError(const QString& text);

    PinLock& pinLock_;
    bool numeric_ = true;
    bool busy_ = false;
    QPushButton* pinChoice_;
    QPushButton* passwordChoice_;
    QLabel* firstLabel_;
    SecretField* first_;
    QLabel* repeatLabel_;
    SecretField* repeat_;
    QLabel* error_;
    QWidget* progress_;
    QPushButton* cancel_;
    QPushButton* save_;
};

class VerifyPinDialog : public kit::Dialog {
    Q_OBJECT
  public:
    explicit VerifyPinDialog(PinLock& pinLock, QWidget* parent = nullptr);
    PinEntry* entry() const { return entry_; }

  private:
    PinEntry* entry_;
};

// True only once a record was stored; any other way of closing gives false.
QCoro::Task<bool> showSetPinDialog(QWidget* context, PinLock& pinLock);
// True only after a correct entry; "Cancel" or closing gives false.
QCoro::Task<bool> showVerifyPinDialog(QWidget* context, PinLock& pinLock);
