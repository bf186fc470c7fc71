// The path from the terminal to the session: every byte string the terminal model emits (typed keys,
// pastes, answers to the application's queries, mouse reports) passes here, and stays bytes: a mouse
// report of the pre-SGR encoding is no UTF-8. It drops answers to replayed history, applies the
// key bar's one-shot Ctrl and Alt latches and follows the shell line being typed. Keeps no widgets.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

class TerminalInput {
  public:
    struct Sinks {
        std::function<void(const QByteArray&)> write;    // typed text, to the session
        std::function<void(const QString&)> log;         // Diag::log when empty
        std::function<void()> latchesChanged;            // the key bar redraws its highlight
        std::function<void(const QByteArray&)> writeKey; // a key-bar key's fixed text; write when empty
    };
    explicit TerminalInput(Sinks sinks);

    // Set while a replayed output chunk is being fed to the terminal model.
    bool replaying = false;

    // The keyboard path: what the terminal model emitted at once. altScreen: the model shows its alternate
    // screen (the typed line is followed only on the main screen).
    void keyboard(const QByteArray& bytes, bool altScreen);
    // A key-bar key with a fixed text ("pipe", "ctrlc", ...): written straight to the session. False when
    // the id has none.
    bool fixedKey(const QString& id);

    QByteArray applyModifiers(const QByteArray& bytes);
    void trackTypedLine(const QString& text);

    bool ctrlLatch() const { return ctrl_; }
    bool altLatch() const { return alt_; }
    void toggleCtrl();
    void toggleAlt();
    const QString& typedLine() const { return typedLine_; }
    bool typedTmux() const { return typedTmux_; }
    // What the keyboard and the key bar sent so far, in UTF-16 code units. Key presses are never logged one
    // by one: their times and lengths would give away what is typed (a password's length, its rhythm).
    qint64 typedChars() const { return typed_; }

  private:
    void log(const QString& text) const;
    void disarm();

    Sinks sinks_;
    bool ctrl_ = false;
    bool alt_ = false;
    QString typedLine_;
    bool typedTmux_ = false;
    qint64 typed_ = 0;
};
