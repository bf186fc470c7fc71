// Wheel steps on tmux's alternate screen, turned into tmux's copy-mode: the prefix and ":" open tmux's
// command prompt, "copy-mode" enters it, Ctrl+Up/Down scroll one line per step (paced), and scrolling back
// to the start or typing leaves it again with "send-keys -X cancel". Everything sent to the session while
// a tmux command or a leave is in flight waits here and follows it in order, so typed keys never land in
// tmux's prompt nor overtake a step. The terminal controller feeds it; time comes from the clock it is given.
#pragma once

#include "platform/async/clock.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <deque>
#include <functional>
#include <optional>

class TmuxWheel : public QObject {
    Q_OBJECT
  public:
    static constexpr std::chrono::milliseconds promptDelay{250};
    static constexpr std::chrono::milliseconds commandDelay{150};
    static constexpr std::chrono::milliseconds stepInterval{40};

    struct Sinks {
        std::function<void(const QByteArray&)> write; // straight to the session
        std::function<void(const QString&)> log;      // Diag::log when empty
        nuvrel::async::Clock clock;                   // the system's timers when empty
        // Read at the moment they matter: the session's foreground program and tmux prefix (agent
        // sessions report them), and the prefix setting.
        std::function<std::optional<QString>()> foreground;
        std::function<std::optional<QString>()> sessionPrefix;
        std::function<QString()> prefixSetting;
    };

    // What decides whether tmux is in front for a wheel step.
    struct Facts {
        QString altScroll;                 // "auto", "tmux", "arrows" or "mouse"
        std::optional<QString> foreground; // none: the session does not say
        bool altScreen = false;
        bool typedTmux = false;     // the last line entered started tmux
        bool plainTmuxHost = false; // a plain host with its tmux flag
    };

    explicit TmuxWheel(Sinks sinks, QObject* parent = nullptr);

    static bool useTmux(const Facts& facts);
    // The bytes of tmux's prefix key in its notation ("C-b", "C-a", "C-Space", "`").
    static QByteArray prefixKey(const QString& setting);

    // One wheel step that nothing else took; up is towards older output.
    void scrollFallback(bool up, const Facts& facts);
    // Bytes for the session. leave: typed input, which first leaves copy-mode; key-bar keys and snippets
    // pass with leave false. Either kind waits while a tmux command or a leave is in flight.
    void send(const QByteArray& bytes, bool leave);
    // Leaves copy-mode, then runs then.
    void tmuxLeave(std::function<void()> then = {});
    // Something other than tmux is known to be in front.
    bool tmuxGone() const;

    int depth() const { return depth_; }
    bool entering() const { return entering_; }
    int pendingSteps() const { return pendingSteps_; }
    // A tmux command or a leave is in flight: sends wait.
    bool busy() const { return entering_ || leaving_ || commands_ > 0; }
    // Sends that wait for the tmux command in flight.
    size_t waiting() const { return waiting_.size(); }

  private:
    struct Waiting {
        QByteArray bytes;
        bool leave;
    };

    void tmuxScroll(bool up);
    void step(bool up);
    void queueStep(bool up);
    void command(const QString& text, std::function<void()> followUp);
    void drain();
    void write(const QByteArray& bytes);
    void log(const QString& text) const;
    QCoro::Task<void> sleep(std::chrono::milliseconds d);
    static QCoro::Task<void> runCommand(QPointer<TmuxWheel> self, QByteArray prefix, QString text,
                                        std::function<void()> followUp);
    static QCoro::Task<void> runSteps(QPointer<TmuxWheel> self);
    static QCoro::Task<void> runLeave(QPointer<TmuxWheel> self, std::function<void()> then);

    Sinks sinks_;
    int depth_ = 0;
    bool entering_ = false;
    int pendingSteps_ = 0;
    bool leaving_ = false;
    int commands_ = 0;
    std::deque<bool> steps_;
    bool stepTimer_ = false;
    std::deque<Waiting> waiting_;
};
