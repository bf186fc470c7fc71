#include "app/core/session/terminal_input.h"

#include "app/core/base/diag.h"
#include "app/core/hosts/bar_keys.h"

#include <QRegularExpression>
#include <utility>

namespace {

constexpr char kEsc = 0x1b;

// A line that starts tmux, optionally through sudo. The typed line never holds CR or LF (they end it).
const QRegularExpression& tmuxLine() {
    static const QRegularExpression re(
        QRegularExpression::anchoredPattern(QStringLiteral("\\s*(?:sudo\\s+)?tmux(?:\\s[\\s\\S]*)?")));
    return re;
}

} // namespace

TerminalInput::TerminalInput(Sinks sinks) : sinks_(std::move(sinks)) {}

void TerminalInput::log(const QString& text) const {
    if (sinks_.log)
        sinks_.log(text);
    else
        Diag::log(text);
}

void TerminalInput::keyboard(const QByteArray& bytes, bool altScreen) {
    if (bytes.isEmpty()) return;
    // Only counted, in characters: what is typed may be a password.
    const qsizetype chars = QString::fromUtf8(bytes).size();
    if (replaying) {
        // An answer to a query in old output: the program that asked is long gone.
        log(QStringLiteral("drop terminal reply during history replay (%1 chars)").arg(chars));
        return;
    }
    typed_ += chars;
    // Follow what the session receives, so a latched Ctrl-C clears the line as the shell does.
    const QByteArray out = applyModifiers(bytes);
    if (!altScreen) trackTypedLine(QString::fromUtf8(out));
    if (sinks_.write) sinks_.write(out);
}

bool TerminalInput::fixedKey(const QString& id) {
    auto bytes = barKeyText(id);
    if (!bytes) return false;
    typed_ += bytes->size();
    if (sinks_.writeKey)
        sinks_.writeKey(*bytes);
    else if (sinks_.write)
        sinks_.write(*bytes);
    return true;
}

QByteArray TerminalInput::applyModifiers(const QByteArray& bytes) {
    if (!ctrl_ && !alt_) return bytes;
    // An escape sequence (an arrow, a function key) passes whole; the latch waits for a plain key.
    if (bytes.size() >= 2 && bytes.front() == kEsc) return bytes;
    QByteArray out = bytes;
    if (ctrl_) {
        // One character, read as UTF-8 only when it is exactly that (bytes that are no text stay as they
        // are).
        const QString text = QString::fromUtf8(bytes);
        if (text.size() == 1 && text.toUtf8() == bytes) {
            const char16_t upper = text.front().toUpper().unicode();
            if (upper >= 64 && upper <= 95) out = QByteArray(1, static_cast<char>(upper - 64));
        }
    }
    if (alt_) out.prepend(kEsc);
    disarm();
    return out;
}

void TerminalInput::trackTypedLine(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t code = text.at(i).unicode();
        qsizetype units = 1;
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            code = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            units = 2;
        }
        if (code == 13 || code == 10) {
            typedTmux_ = tmuxLine().match(typedLine_).hasMatch();
            typedLine_.clear();
        } else if (code == 127 || code == 8) {
            // A whole character goes, as in the shell: never half of a surrogate pair.
            if (!typedLine_.isEmpty()) {
                const qsizetype n = typedLine_.size();
                const bool pair =
                    n >= 2 && typedLine_.at(n - 1).isLowSurrogate() && typedLine_.at(n - 2).isHighSurrogate();
                typedLine_.chop(pair ? 2 : 1);
            }
        } else if (code == 3 || code == 27) {
            typedLine_.clear();
        } else if (code > 31) {
            typedLine_.append(text.mid(i, units));
        }
        i += units - 1;
    }
}

void TerminalInput::toggleCtrl() {
    ctrl_ = !ctrl_;
    if (sinks_.latchesChanged) sinks_.latchesChanged();
}

void TerminalInput::toggleAlt() {
    alt_ = !alt_;
    if (sinks_.latchesChanged) sinks_.latchesChanged();
}

void TerminalInput::disarm() {
    const bool was = ctrl_ || alt_;
    ctrl_ = false;
    alt_ = false;
    if (was && sinks_.latchesChanged) sinks_.latchesChanged();
}
