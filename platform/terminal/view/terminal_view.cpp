/*
 * A Qt widget that shows a Terminal model's grid, sizes the model to fit its own pixels, and
 * passes it keys, mouse, paste and focus. The model's damage callback corrects the scroll offset
 * and asks for a repaint, and outputChanged limits repaints to about one per screen refresh.
 * paintEvent reads each visible line and paints the backgrounds and selection, then the text in
 * runs, then the cursor. scroll_ counts rows back from the live screen; painting, pointAt and the
 * selection row helpers all map screen row y to model line historySize - scroll_ + y. Mouse and
 * wheel input go to the application when it has turned on mouse tracking; otherwise they select
 * text or scroll.
 */
#include "platform/terminal/view/terminal_view.h"

#include "platform/terminal/model/terminal.h"
#include "platform/terminal/view/cell_graphics.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyleHints>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <utility>

namespace nuvrel::terminal {
namespace {

// Appended after the configured families in updateMetrics, so Qt falls back through this list, in
// order, when those lack a glyph.
const QStringList kFallbackFamilies = {
    "DejaVu Sans Mono", "Liberation Mono",       "Noto Sans Mono",    "Cascadia Mono",   "Consolas",
    "Courier New",      "Noto Sans Mono CJK SC", "Noto Sans CJK SC",  "Source Han Mono", "MS Gothic",
    "Noto Color Emoji", "Segoe UI Emoji",        "Apple Color Emoji", "monospace",
};

// Only Shift, Alt and Control are carried over; any other Qt modifier, the keypad flag included,
// is dropped.
Modifiers modsOf(Qt::KeyboardModifiers m) {
    Modifiers r = 0;
    if (m & Qt::ShiftModifier) r |= kShift;
    if (m & Qt::AltModifier) r |= kAlt;
    if (m & Qt::ControlModifier) r |= kCtrl;
    return r;
}

} // namespace

struct TerminalView::Fonts {
    QStringList families;
    double size = 11;
    QFont variant[4]; // regular, bold, italic, bold italic
};

TerminalView::TerminalView(Terminal& model, QWidget* parent)
    : QWidget(parent), model_(model), fonts_(std::make_unique<Fonts>()), shape_(CursorShape::Block) {
    setFocusPolicy(Qt::StrongFocus);
    // Opaque painting lets Qt skip erasing the widget, which holds because paintEvent fills rect()
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Hardware keyboard only: no composition; committed text still arrives through inputMethodEvent.
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setMouseTracking(true);
    // A few pixels of the terminal's own background between the text and the window's edge.
    setContentsMargins(kInnerMargin, kInnerMargin, kInnerMargin, kInnerMargin);
    updateMetrics();
    seenPushed_ = model_.historyPushed();
    model_.callbacks.damage = [this] {
        uint64_t now = model_.historyPushed();
        // For example, if the view is scrolled back 5 rows and 3 new rows are pushed, the offset
        // becomes 8, capped at the history size, so the same lines stay on screen.
        if (scroll_ > 0 && now > seenPushed_) // stay on the same text while output scrolls under it
            scroll_ =
                static_cast<int>(std::min<uint64_t>(scroll_ + (now - seenPushed_), model_.historySize()));
        seenPushed_ = now;
        // The alternate screen is never shown scrolled back.
        if (model_.altScreenShown()) scroll_ = 0;
        scroll_ = std::min(scroll_, static_cast<int>(model_.historySize()));
        outputChanged();
    };
}

TerminalView::~TerminalView() {
    // Clears the callback so the model can't call into a destroyed view through the captured this.
    model_.callbacks.damage = nullptr;
}

void TerminalView::setTheme(const TerminalTheme& theme) {
    theme_ = theme;
    update();
}

void TerminalView::setFontFamilies(const QStringList& families) {
    fonts_->families = families;
    updateMetrics();
}

void TerminalView::setFontSize(double points) {
    fonts_->size = std::clamp(points, 4.0, 96.0);
    updateMetrics();
}

void TerminalView::setCursorShape(CursorShape shape) {
    shape_ = shape;
    update();
}

void TerminalView::setReadOnly(bool readOnly) {
    // When read-only, the key, input-method, focus and mouse-report paths return without sending
    // anything to the model; painting, selection and scrolling through history still work.
    readOnly_ = readOnly;
}

void TerminalView::updateMetrics() {
    QStringList fam = fonts_->families + kFallbackFamilies;
    for (int i = 0; i < 4; ++i) {
        QFont f;
        f.setFamilies(fam);
        f.setStyleHint(QFont::Monospace);
        f.setFixedPitch(true);
        f.setPointSizeF(fonts_->size);
        f.setBold(i & 1);
        f.setItalic(i & 2);
        f.setKerning(false);
        fonts_->variant[i] = f;
    }
    QFontMetricsF fm(fonts_->variant[0], this);
    // The cell width is the advance of M in the regular font, at least one pixel; paintEvent
    // builds runs only in fonts whose M advance equals it exactly.
    cellW_ = std::max(1.0, fm.horizontalAdvance(QLatin1Char('M')));
    cellH_ = std::max(1.0, std::ceil(fm.height() * kLineHeight));
    // The baseline is half the extra line height below the cell top, plus the ascent: a 20 px cell
    // with a 16 px font of ascent 12 puts it at 14.
    ascent_ = (cellH_ - fm.height()) / 2 + fm.ascent();
    fitModel();
    update();
}

void TerminalView::fitModel() {
    // Before the widget has a size there is nothing to fit; resizeEvent calls this again later.
    if (width() <= 0 || height() <= 0) return;
    const QRect grid = contentsRect();
    // The margins lie outside contentsRect, and partial cells are truncated: 805 px at 9.6 px per
    // cell gives 83 columns.
    int cols = std::max(1, static_cast<int>(grid.width() / cellW_));
    int rows = std::max(1, static_cast<int>(grid.height() / cellH_));
    model_.resize(cols, rows);
}

void TerminalView::resizeEvent(QResizeEvent*) {
    fitModel();
}

// --- painting ---

void TerminalView::outputChanged() {
    if (frameQueued_) return;
    const QScreen* shown = screen();
    const double hz = shown ? shown->refreshRate() : 60;
    // The frame period comes from the screen's refresh rate, clamped to 4-50 ms: 60 Hz gives 16
    // ms, and a reported 0 Hz counts as 1 Hz and clamps to 50.
    const qint64 frameMs = std::clamp<qint64>(qint64(1000 / std::max(hz, 1.0)), 4, 50);
    // With no paint yet, the elapsed time counts as a full frame, so the first change paints at
    // once.
    const qint64 since = sincePaint_.isValid() ? sincePaint_.elapsed() : frameMs;
    if (since >= frameMs) {
        update(); // Qt folds every update before the next paint into one
        return;
    }
    frameQueued_ = true;
    // Otherwise a single timer repaints when the current frame ends, and frameQueued_ keeps later
    // changes from starting more timers.
    QTimer::singleShot(frameMs - since, this, [this] {
        frameQueued_ = false;
        update();
    });
}

// Paints every pixel on each call; the cursor appears only when the view isn't scrolled back. The
// paint time is then recorded for outputChanged.
void TerminalView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Reverse video swaps only the default colours; a cell's explicit palette or RGB colours stay
    // as they are.
    bool rev = model_.reverseVideo();
    QColor defBg = rev ? theme_.foreground : theme_.background;
    QColor defFg = rev ? theme_.background : theme_.foreground;
    p.fillRect(rect(), defBg);
    p.translate(contentsRect().topLeft());
    auto resolve = [&](uint32_t c, const QColor& def) {
        switch (Color::kind(c)) {
        case Color::Palette:
            return paletteColor(theme_, static_cast<int>(Color::value(c)));
        case Color::Rgb:
            return QColor::fromRgb(Color::value(c));
        default:
            return def;
        }
    };
    int rows = model_.rows();
    size_t base = model_.historySize() - static_cast<size_t>(scroll_);
    CursorState cur = model_.cursor();
    // Fonts by bold, italic, underline and strike-out, made when first needed; the painter's font and pen
    // change only when a run needs others.
    std::array<std::optional<QFont>, 16> fonts;
    std::array<bool, 16> onGrid{}; // its printable ASCII advances by exactly one cell
    // Key k has bit 0 for bold, bit 1 for italic, bit 2 for underline and bit 3 for strike; the
    // low two bits pick the base variant.
    auto fontFor = [&](int k) -> const QFont& {
        if (!fonts[size_t(k)]) {
            QFont f = fonts_->variant[k & 3];
            f.setUnderline(k & 4);
            f.setStrikeOut(k & 8);
            fonts[size_t(k)] = f;
            // The comparison is exact, so a face whose advance differs by any fraction is never
            // used for runs, and its characters are drawn one at a time.
            onGrid[size_t(k)] = QFontMetricsF(f, this).horizontalAdvance(QLatin1Char('M')) == cellW_;
        }
        return *fonts[size_t(k)];
    };
    int fontNow = -1;
    std::optional<QColor> penNow;
    auto drawText = [&](double x, double py, int k, const QColor& fg, const QString& text) {
        if (k != fontNow) p.setFont(fontFor(k));
        if (penNow != fg) p.setPen(fg);
        fontNow = k;
        penNow = fg;
        p.drawText(QPointF(x, py + ascent_), text);
    };
    Row row;
    QString run;
    for (int y = 0; y < rows; ++y) {
        size_t index = base + static_cast<size_t>(y);
        model_.readLine(index, row);
        int64_t abs = TerminalSelection::absolute(model_, index);
        double py = y * cellH_;
        int n = static_cast<int>(row.cells.size());
        // Backgrounds first, then the text over them: runs of printable ASCII in one style are one call.
        auto colours = [&](const Cell& c) {
            const Attr& a = model_.attr(c.attr);
            QColor fg = resolve(a.fg, defFg), bg = resolve(a.bg, defBg);
            // A low palette foreground on the default background takes the theme's readable
            // colour; this is skipped under reverse video or inverse, where the default background
            // isn't behind it.
            if (!rev && !(a.flags & kInverse) && Color::kind(a.fg) == Color::Palette &&
                Color::value(a.fg) < 16 && bg == defBg)
                if (const QColor& lifted = theme_.readable[Color::value(a.fg)]; lifted.isValid()) fg = lifted;
            // Inverse swaps after resolving, so an inverse cell with default colours paints the
            // default foreground as its background.
            if (a.flags & kInverse) std::swap(fg, bg);
            if (a.flags & kDim) fg.setAlphaF(0.6f);
            // Hidden takes the background after inverse and dim are applied, so the text is
            // painted in the colour it lies on.
            if (a.flags & kHidden) fg = bg;
            return std::pair(fg, bg);
        };
        for (int x = 0; x < n;) {
            const Cell& c = row.cells[static_cast<size_t>(x)];
            int w = (c.flags & kWideHead) ? 2 : 1;
            QRectF cellRect(x * cellW_, py, w * cellW_, cellH_);
            if (QColor bg = colours(c).second; bg != defBg) p.fillRect(cellRect, bg);
            // Selection is tested at the cell's left column only, so a wide character is
            // highlighted whole or not at all.
            if (selection_.contains({abs, x})) p.fillRect(cellRect, theme_.selection);
            x += w;
        }
        int runX = -1, runFont = 0;
        QColor runFg;
        auto flush = [&] {
            // Blanks carried at the end of a run draw nothing, so they are dropped.
            while (run.endsWith(QLatin1Char(' ')))
                run.chop(1);
            if (runX >= 0 && !run.isEmpty()) drawText(runX * cellW_, py, runFont, runFg, run);
            run.clear();
            runX = -1;
        };
        for (int x = 0; x < n;) {
            const Cell& c = row.cells[static_cast<size_t>(x)];
            const Attr& a = model_.attr(c.attr);
            int w = (c.flags & kWideHead) ? 2 : 1;
            const int k = ((a.flags & kBold) ? 1 : 0) | ((a.flags & kItalic) ? 2 : 0) |
                          ((a.flags & kUnderline) ? 4 : 0) | ((a.flags & kStrike) ? 8 : 0);
            if (c.ch == 0 || c.ch == U' ') {
                // A blank draws nothing: it carries a run on unless the run's lines would cross it.
                if (runX >= 0 && !(runFont & 12) && !(c.flags & kWideTail))
                    run += QLatin1Char(' ');
                else
                    flush();
                x += w;
                continue;
            }
            if (c.flags & kWideTail) {
                flush();
                x += w;
                continue;
            }
            const QColor fg = colours(c).first;
            // Box and block characters are drawn from the cell geometry, one at a time, so they
            // end any run.
            if (isCellGraphic(c.ch)) {
                flush();
                drawCellGraphic(p, c.ch, QRectF(x * cellW_, py, w * cellW_, cellH_), fg);
                x += w;
                continue;
            }
            // Only single-cell characters below 0x7f join runs; any other character gets its own
            // drawText at its own cell, so its advance can't shift later columns.
            const bool plain = w == 1 && c.ch < 0x7f;
            if (plain && runX >= 0 && k == runFont && fg == runFg) {
                run += QChar(char16_t(c.ch));
            } else {
                flush();
                fontFor(k);
                if (plain && onGrid[size_t(k)]) {
                    runX = x, runFont = k, runFg = fg;
                    run = QChar(char16_t(c.ch));
                } else {
                    std::u32string text = model_.cellText(c);
                    drawText(x * cellW_, py, k, fg,
                             QString::fromUcs4(text.data(), static_cast<qsizetype>(text.size())));
                }
            }
            x += w;
        }
        flush();
        // cursor
        if (scroll_ == 0 && y == cur.row && cur.visible) {
            int cx = std::min(cur.col, n - 1);
            bool wide = cx >= 0 && cx < n && (row.cells[static_cast<size_t>(cx)].flags & kWideHead);
            QRectF r(cx * cellW_, py, (wide ? 2 : 1) * cellW_, cellH_);
            CursorShape shape = cur.shapeFromApp ? cur.shape : shape_;
            // Without focus every shape becomes a hollow outline, inset half a pixel so the pen
            // stays inside the cell.
            if (!hasFocus()) {
                p.setPen(theme_.cursor);
                p.setBrush(Qt::NoBrush);
                p.drawRect(r.adjusted(0.5, 0.5, -0.5, -0.5));
            } else if (shape == CursorShape::Block) {
                p.fillRect(r, theme_.cursor);
                std::u32string text =
                    cx >= 0 && cx < n ? model_.cellText(row.cells[static_cast<size_t>(cx)]) : U"";
                // A block cursor redraws the character under it in the default background colour,
                // box characters included, so it stays readable on the cursor fill.
                if (text.size() == 1 && drawCellGraphic(p, text[0], r, defBg)) {
                } else if (!text.empty()) {
                    p.setFont(fonts_->variant[0]);
                    p.setPen(defBg);
                    p.drawText(QPointF(r.left(), py + ascent_),
                               QString::fromUcs4(text.data(), static_cast<qsizetype>(text.size())));
                }
            } else if (shape == CursorShape::Underline) {
                p.fillRect(QRectF(r.left(), r.bottom() - 2, r.width(), 2), theme_.cursor);
            } else {
                p.fillRect(QRectF(r.left(), r.top(), 2, r.height()), theme_.cursor);
            }
            // The cursor drawing changed the font and pen behind the cached state, so the next
            // drawText must set both again.
            fontNow = -1;
            penNow.reset();
        }
    }
    sincePaint_.start();
}

// --- scrolling ---

void TerminalView::scrollBy(int rows) {
    // Positive rows scroll back into the history; on the alternate screen the offset stays at 0.
    int max = model_.altScreenShown() ? 0 : static_cast<int>(model_.historySize());
    int s = std::clamp(scroll_ + rows, 0, max);
    if (s != scroll_) {
        scroll_ = s;
        update();
    }
}

void TerminalView::scrollToBottom() {
    scrollBy(-scroll_);
}

// --- selection ---

QPointF TerminalView::inGrid(QPointF pos) const {
    return pos - gridOrigin();
}

TextPoint TerminalView::pointAt(QPointF pos) const {
    int rows = model_.rows();
    // Rows truncate and are clamped to the screen; columns round to the nearest cell edge, so a
    // click on a cell's right half points after it, and x can equal cols.
    int y = std::clamp(static_cast<int>(pos.y() / cellH_), 0, rows - 1);
    int x = std::clamp(static_cast<int>(std::lround(pos.x() / cellW_)), 0, model_.cols());
    size_t index = model_.historySize() - static_cast<size_t>(scroll_) + static_cast<size_t>(y);
    return {TerminalSelection::absolute(model_, index), x};
}

QString TerminalView::selectedText() const {
    return selection_.text(model_);
}

void TerminalView::selectionChanged() {
    update();
    if (onSelectionChanged) onSelectionChanged();
}

void TerminalView::clearSelection() {
    bool had = selection_.active();
    selection_.clear();
    if (had) selectionChanged();
}

void TerminalView::selectAll() {
    selection_.selectAll(model_);
    selectionChanged();
}

void TerminalView::copySelection() {
    QString text = selectedText();
    if (!text.isEmpty()) QGuiApplication::clipboard()->setText(text);
    clearSelection();
}

void TerminalView::pasteClipboard() {
    QString text = QGuiApplication::clipboard()->text();
    if (text.isEmpty()) return;
    scrollToBottom();
    model_.paste(text.toStdString());
}

int TerminalView::selectionTopRow() const {
    if (!selection_.active()) return 0;
    // Rows are relative to the first visible line, so they can be negative or past the last row
    // when the selection lies outside the view.
    int64_t top = TerminalSelection::absolute(model_, model_.historySize() - static_cast<size_t>(scroll_));
    return static_cast<int>(selection_.from().line - top);
}

int TerminalView::selectionBottomRow() const {
    if (!selection_.active()) return 0;
    int64_t top = TerminalSelection::absolute(model_, model_.historySize() - static_cast<size_t>(scroll_));
    const TextPoint to = selection_.to(); // exclusive: a selection ending at a row's start ends above it
    const int64_t last = to.col == 0 && to.line > selection_.from().line ? to.line - 1 : to.line;
    return static_cast<int>(last - top);
}

// --- mouse ---

bool TerminalView::reportMouse(QMouseEvent* e, int action) {
    // Returns false for read-only views, when tracking is off, or when Shift is held, which leaves
    // the event to selection.
    if (readOnly_ || model_.inputModes().mouse == MouseTracking::None) return false;
    if (e->modifiers() & Qt::ShiftModifier) return false; // Shift keeps selection available
    MouseEvent m;
    m.action = static_cast<MouseAction>(action);
    m.col = static_cast<int>(inGrid(e->position()).x() / cellW_);
    m.row = static_cast<int>(inGrid(e->position()).y() / cellH_);
    m.mods = modsOf(e->modifiers());
    Qt::MouseButton b = action == static_cast<int>(MouseAction::Move) ? Qt::NoButton : e->button();
    // A move reports the held button, preferring left over middle over right, because a move event
    // has no button of its own.
    if (action == static_cast<int>(MouseAction::Move)) {
        Qt::MouseButtons held = e->buttons();
        b = (held & Qt::LeftButton)     ? Qt::LeftButton
            : (held & Qt::MiddleButton) ? Qt::MiddleButton
            : (held & Qt::RightButton)  ? Qt::RightButton
                                        : Qt::NoButton;
    }
    switch (b) {
    case Qt::LeftButton:
        m.button = MouseButton::Left;
        break;
    case Qt::MiddleButton:
        m.button = MouseButton::Middle;
        break;
    case Qt::RightButton:
        m.button = MouseButton::Right;
        break;
    default:
        m.button = MouseButton::None;
        break;
    }
    model_.sendMouse(m);
    return true; // taken even when this particular event is not reported
}

void TerminalView::mousePressEvent(QMouseEvent* e) {
    setFocus(Qt::MouseFocusReason);
    if (reportMouse(e, static_cast<int>(MouseAction::Press))) return;
    if (e->button() != Qt::LeftButton) return;
    auto unit = TerminalSelection::Unit::Char;
    // A press within the double-click interval after a double-click is a triple click, and it
    // selects whole lines.
    if (lastDoubleClick_ >= 0 && static_cast<qint64>(e->timestamp()) - lastDoubleClick_ <=
                                     QGuiApplication::styleHints()->mouseDoubleClickInterval())
        unit = TerminalSelection::Unit::Line;
    lastDoubleClick_ = -1;
    // Shift-click extends an active selection instead of starting a new one, except on a triple
    // click.
    if (unit == TerminalSelection::Unit::Char && (e->modifiers() & Qt::ShiftModifier) &&
        selection_.active()) {
        selection_.extend(model_, pointAt(inGrid(e->position())));
    } else {
        selection_.start(model_, pointAt(inGrid(e->position())), unit);
    }
    selecting_ = true;
    selectionChanged();
}

void TerminalView::mouseDoubleClickEvent(QMouseEvent* e) {
    if (reportMouse(e, static_cast<int>(MouseAction::Press))) return;
    if (e->button() != Qt::LeftButton) return;
    TextPoint p = pointAt(inGrid(e->position()));
    // The word is found from the cell under the pointer: the column is truncated rather than
    // rounded as in pointAt, and held to the last column.
    p.col = std::min(static_cast<int>(inGrid(e->position()).x() / cellW_), model_.cols() - 1);
    selection_.start(model_, p, TerminalSelection::Unit::Word);
    selecting_ = true;
    // Its timestamp lets the next press be recognised as a triple click.
    lastDoubleClick_ = static_cast<qint64>(e->timestamp());
    selectionChanged();
}

void TerminalView::mouseMoveEvent(QMouseEvent* e) {
    // Moves during a selection drag are never reported, even if the application turns on tracking
    // mid-drag.
    if (!selecting_ && reportMouse(e, static_cast<int>(MouseAction::Move))) return;
    if (!selecting_ || !(e->buttons() & Qt::LeftButton)) return;
    selection_.extend(model_, pointAt(inGrid(e->position())));
    selectionChanged();
}

void TerminalView::mouseReleaseEvent(QMouseEvent* e) {
    if (!selecting_ && reportMouse(e, static_cast<int>(MouseAction::Release))) return;
    selecting_ = false;
}

void TerminalView::wheelEvent(QWheelEvent* e) {
    // Angle deltas add up to whole 120-unit notches: 40 per event scrolls one step every third
    // event, and the remainder keeps its sign.
    wheelRemainder_ += e->angleDelta().y();
    int steps = wheelRemainder_ / 120;
    wheelRemainder_ -= steps * 120;
    if (steps == 0) return;
    bool up = steps > 0;
    int count = std::abs(steps);
    bool alt = model_.altScreenShown();
    bool tracking = !readOnly_ && model_.inputModes().mouse != MouseTracking::None;
    // With tracking on, each notch is one wheel report, and the view itself never scrolls.
    if (tracking) {
        MouseEvent m;
        m.button = up ? MouseButton::WheelUp : MouseButton::WheelDown;
        m.col = static_cast<int>(inGrid(e->position()).x() / cellW_);
        m.row = static_cast<int>(inGrid(e->position()).y() / cellH_);
        m.mods = modsOf(e->modifiers());
        for (int i = 0; i < count; ++i)
            model_.sendMouse(m);
        return;
    }
    if (!alt) {
        scrollBy((up ? 1 : -1) * count * kWheelLines);
        return;
    }
    // On the alternate screen, notches become arrow keys or go to wheelFallback_, and a read-only
    // view sends neither.
    if (readOnly_) return;
    for (int i = 0; i < count; ++i) {
        if (altWheel_ == AltWheel::Arrows)
            model_.sendKey(up ? Key::Up : Key::Down);
        else if (wheelFallback_)
            wheelFallback_(up);
    }
}

// --- keyboard ---

bool TerminalView::event(QEvent* e) {
    // Tab and Backtab belong to the terminal, not to focus navigation.
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) {
            // Handled here because QWidget::event would use these keys to move focus before
            // keyPressEvent sees them.
            keyPressEvent(k);
            return true;
        }
    }
    return QWidget::event(e);
}

void TerminalView::keyPressEvent(QKeyEvent* e) {
    // Accepted in every case, so no key reaches the parent, even when read-only or unhandled.
    e->accept();
    if (readOnly_) return;
    if (keyHandler_ && keyHandler_(e)) return;
    QKeySequence seq(e->keyCombination());
    for (const auto& s : shortcuts_) {
        if (s.keys.matches(seq) == QKeySequence::ExactMatch) {
            if (s.action) s.action();
            return;
        }
    }
    Qt::KeyboardModifiers m = e->modifiers();
    // Shift+PageUp or PageDown scrolls by one screen less one row on the main screen; on the
    // alternate screen these keys go to the application.
    if ((m & Qt::ShiftModifier) && !model_.altScreenShown()) {
        int page = std::max(1, model_.rows() - 1);
        switch (e->key()) {
        case Qt::Key_PageUp:
            scrollBy(page);
            return;
        case Qt::Key_PageDown:
            scrollBy(-page);
            return;
        default:
            break;
        }
    }
    // Any key that reached the model returns the view to the live screen.
    if (translateKey(e)) scrollToBottom();
}

bool TerminalView::translateKey(QKeyEvent* e) {
    Qt::KeyboardModifiers qm = e->modifiers();
    Modifiers mods = modsOf(qm);
    bool keypad = qm & Qt::KeypadModifier;
    const InputModes& modes = model_.inputModes();
    auto key = [&](Key k) {
        model_.sendKey(k, mods);
        return true;
    };
    switch (e->key()) {
    case Qt::Key_Up:
        return key(Key::Up);
    case Qt::Key_Down:
        return key(Key::Down);
    case Qt::Key_Left:
        return key(Key::Left);
    case Qt::Key_Right:
        return key(Key::Right);
    case Qt::Key_Home:
        return key(Key::Home);
    case Qt::Key_End:
        return key(Key::End);
    case Qt::Key_PageUp:
        return key(Key::PageUp);
    case Qt::Key_PageDown:
        return key(Key::PageDown);
    case Qt::Key_Insert:
        return key(Key::Insert);
    case Qt::Key_Delete:
        return key(Key::Delete);
    case Qt::Key_Return:
        return key(Key::Enter);
    case Qt::Key_Enter:
        return key(Key::KpEnter);
    case Qt::Key_Tab:
        return key(Key::Tab);
    case Qt::Key_Backtab:
        mods |= kShift;
        return key(Key::Tab);
    case Qt::Key_Backspace:
        return key(Key::Backspace);
    case Qt::Key_Escape:
        return key(Key::Escape);
    default:
        break;
    }
    if (e->key() >= Qt::Key_F1 && e->key() <= Qt::Key_F12)
        return key(static_cast<Key>(static_cast<int>(Key::F1) + (e->key() - Qt::Key_F1)));
    // Keypad digits and operators become keypad keys only in application keypad mode without Ctrl
    // or Alt; otherwise they fall through and are sent as their text.
    if (keypad && modes.appKeypad && !(mods & (kCtrl | kAlt))) {
        int k = e->key();
        if (k >= Qt::Key_0 && k <= Qt::Key_9)
            return key(static_cast<Key>(static_cast<int>(Key::Kp0) + (k - Qt::Key_0)));
        switch (k) {
        case Qt::Key_Plus:
            return key(Key::KpPlus);
        case Qt::Key_Minus:
            return key(Key::KpMinus);
        case Qt::Key_Asterisk:
            return key(Key::KpMultiply);
        case Qt::Key_Slash:
            return key(Key::KpDivide);
        case Qt::Key_Period:
            return key(Key::KpDecimal);
        default:
            break;
        }
    }
    QString text = e->text();
    bool ctrl = mods & kCtrl, alt = mods & kAlt;
    // AltGr arrives as Ctrl+Alt on some systems: printable text then wins over the chord.
    if (ctrl && alt && !text.isEmpty() && text[0].unicode() >= 0x20 && text[0].unicode() != 0x7f) {
        model_.sendText(text.toStdString());
        return true;
    }
    if (ctrl) {
        int k = e->key();
        char c = 0;
        // Ctrl+A sends "a" with the Ctrl flag and any Alt flag; the listed punctuation, Space and
        // digits 2-8 send their key code as the character.
        if (k >= Qt::Key_A && k <= Qt::Key_Z)
            c = static_cast<char>('a' + (k - Qt::Key_A));
        else if ((k >= Qt::Key_At && k <= Qt::Key_At) || k == Qt::Key_BracketLeft || k == Qt::Key_Backslash ||
                 k == Qt::Key_BracketRight || k == Qt::Key_AsciiCircum || k == Qt::Key_Underscore ||
                 k == Qt::Key_Space || k == Qt::Key_Question || k == Qt::Key_Slash ||
                 (k >= Qt::Key_2 && k <= Qt::Key_8))
            c = static_cast<char>(k);
        if (c) {
            model_.sendText(std::string(1, c), mods & (kCtrl | kAlt));
            return true;
        }
    }
    // A key with no text and no mapping sends nothing, so the view stays scrolled where it is.
    if (text.isEmpty()) return false;
    // Alt alone travels as a flag with the text; Ctrl with text that matched nothing above is sent
    // without any flag.
    model_.sendText(text.toStdString(), alt ? kAlt : 0);
    return true;
}

void TerminalView::inputMethodEvent(QInputMethodEvent* e) {
    // Preedit text is ignored; committed text goes to the model and returns the view to the live
    // screen.
    if (!readOnly_ && !e->commitString().isEmpty()) {
        model_.sendText(e->commitString().toStdString());
        scrollToBottom();
    }
    e->accept();
}

void TerminalView::focusInEvent(QFocusEvent* e) {
    QWidget::focusInEvent(e);
    // The model hears of the focus change, and the repaint switches the cursor between filled and
    // outlined.
    if (!readOnly_) model_.sendFocus(true);
    update();
}

void TerminalView::focusOutEvent(QFocusEvent* e) {
    QWidget::focusOutEvent(e);
    if (!readOnly_) model_.sendFocus(false);
    update();
}

} // namespace nuvrel::terminal
