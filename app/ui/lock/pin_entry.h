// The entry of the application's PIN or password, shared by the lock screen and the PIN dialogs: a hidden
// field (digits only, at most 8, for a PIN), the error line with the lock-out countdown, a thin progress
// bar while the entry is checked, and (outside dialogs) the "Unlock" button.
#pragma once

#include <QCoro/QCoroTask>
#include <QLineEdit>
#include <QString>
#include <chrono>
#include <functional>

class PinLock;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

// "30 s", "1 min 30 s", "2 min": whole seconds, a started second counting as one.
QString formatWait(std::chrono::milliseconds wait);

// A field whose text is shown as dots; with `numeric` it takes digits only, at most 8.
class SecretField : public QLineEdit {
    Q_OBJECT
  public:
    explicit SecretField(bool numeric, QWidget* parent = nullptr);
    bool numeric() const { return numeric_; }
    void setNumeric(bool numeric);

  private:
    bool numeric_ = true;
};

class PinEntry : public QWidget {
    Q_OBJECT
  public:
    // Milliseconds of a steady clock; the countdown runs on it.
    using Clock = std::function<int64_t()>;
    static constexpr std::chrono::milliseconds tickInterval{250};

    PinEntry(PinLock& pinLock, bool dialogMode, QWidget* parent = nullptr, Clock clock = {});

    // Checks the field's text; ignored while busy, while waiting, or when the field is empty.
    void submit();
    bool busy() const { return busy_; }
    std::chrono::milliseconds remaining() const { return remaining_; }

    SecretField* field() const { return field_; }
    QLabel* fieldLabel() const { return label_; }
    QLabel* errorLabel() const { return error_; }
    QProgressBar* progress() const { return progress_; }
    QPushButton* unlockButton() const { return unlock_; }

  signals:
    void unlocked();

  protected:
    void changeEvent(QEvent* event) override;

  private:
    QCoro::Task<void> start();
    QCoro::Task<void> check(QString text);
    void countdown(std::chrono::milliseconds wait);
    void tick();
    void sync();

    PinLock& pinLock_;
    bool dialogMode_;
    Clock clock_;
    QLabel* label_;
    SecretField* field_;
    QLabel* error_;
    QProgressBar* progress_;
    QPushButton* unlock_ = nullptr;
    QTimer* timer_;
    bool numeric_ = true;
    bool busy_ = false;
    bool wrong_ = false;
    QString failure_; // a check that failed with an error rather than a verdict
    std::chrono::milliseconds remaining_{0};
    int64_t endMs_ = 0;
};
