/*
 * Shows a terminal tab bar: a back button, a sideways-scrolling row of tab chips and a "New tab"
 * button. TabStrip only builds and forwards. TabRow places TabChip widgets by hand. Each chip
 * sends its presses, moves and releases to the row, which tells a click from a drag by the
 * platform's drag distance. On release the row reports a selection, a close or a move through its
 * callbacks, which TabStrip passes on to its own. sync() rebuilds the chip list from the owner's
 * tabs, reusing chips by tab key, and relabel() numbers tabs that share a title. The overflow
 * fades are re-placed whenever the scroll value or range changes.
 */
#include "app/ui/terminal/tab_strip.h"

#include "app/l10n/app_localizations.h"
#include "app/l10n/texts_terminal.h"
#include "app/ui/kit/icons.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>
#include <QtMath>
#include <algorithm>
#include <map>
#include <utility>

namespace terminal_ui {
namespace {

// Also fixes the chips' height, which is stripHeight - chipTop (34 px), since chips start chipTop
// below the strip's top.
constexpr int stripHeight = 40;
constexpr int chipTop = 6; // the chips stand on the bottom edge of the strip, over the page
// Chip widths are clamped to this range in fit(); a title wider than the maximum is elided with
// "…" in paintEvent.
constexpr int chipMinWidth = 100;
constexpr int chipMaxWidth = 220;
constexpr int chipSpacing = 2;
constexpr int chipPadLeft = 12;
constexpr int chipPadRight = 6;
constexpr int chipGap = 6;
constexpr int closeSize = 16;
constexpr int chipRadius = 8;
constexpr int iconSize = 20;

// Tooltips take text that looks like markup as rich text; a title must show as written.
QString plainToolTip(const QString& text) {
    // toHtmlEscaped turns <, > and & into entities so they show literally, and white-space:pre
    // keeps runs of spaces as typed.
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

QToolButton* stripButton(QWidget* parent, const char* name) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus); // a click on the strip leaves the keyboard in the terminal
    b->setCursor(Qt::PointingHandCursor);
    b->setIconSize(QSize(iconSize, iconSize));
    // Square buttons as tall as the strip, sitting at both ends of the scroller.
    b->setFixedSize(stripHeight, stripHeight);
    return b;
}

// Takes the font by value and returns a DemiBold copy; fit() measures with it and paintEvent draws
// the active chip with it, so the measured width matches the widest way the title is drawn.
QFont activeFont(QFont f) {
    f.setWeight(QFont::DemiBold);
    return f;
}

// One entry of the strip: the tab's title and its close button. Presses and drags are handled by the row.
class TabChip : public QWidget {
  public:
    TabChip(TabRow* row, TerminalTabPtr tab);

    const TerminalTabPtr& tab() const { return tab_; }
    QToolButton* closeButton() const { return close_; }
    // Repaints only on a real change, since sync() calls this for every chip on every update.
    void setActive(bool active) {
        if (active_ == active) return;
        active_ = active;
        update();
    }
    // What the chip shows: the tab's title, with the tab's number among the tabs of that title when there
    // are several (0: it is the only one).
    void setTitle(const QString& title, int number) {
        // Example: three tabs titled "web" show "web (1)", "web (2)", "web (3)"; a lone "web" tab
        // shows "web".
        const QString shown = number > 0 ? QStringLiteral("%1 (%2)").arg(title).arg(number) : title;
        // Unchanged text skips the tooltip reset and refit that relabel() would otherwise trigger
        // for every chip.
        if (shown == title_) return;
        title_ = shown;
        setAccessibleName(shown);
        setToolTip(plainToolTip(shown));
        fit();
    }
    void retranslate(const TerminalTexts& l) {
        close_->setToolTip(l.tabsCloseTab());
        close_->setAccessibleName(l.tabsCloseTab());
    }
    // The close icon is drawn in the colour kit::iconColor picks for this chip; changeEvent redoes
    // it on every palette change.
    void restyle() { close_->setIcon(kit::glyphIcon(kit::Glyph::close, kit::iconColor(this), closeSize)); }

  protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override {
        QWidget::changeEvent(event);
        if (event->type() == QEvent::PaletteChange) restyle();
        // The style sheet sets the font after the chip was made: measure again in the font it draws with.
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) fit();
    }
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }
    void resizeEvent(QResizeEvent*) override {
        // Pins the close button to the right padding, centred vertically; paintEvent ends the
        // title's rectangle at this button's x.
        close_->move(width() - chipPadRight - closeSize, (height() - closeSize) / 2);
    }

  private:
    // Wide enough for the title in the bold face of the active chip, whichever chip is active.
    void fit() {
        // Example: a 150 px title gives 12+150+6+16+6 = 190, inside [100, 220]; a 250 px title
        // gives 310, clamped to 220, and is then elided.
        const int text = qCeil(QFontMetricsF(activeFont(font())).horizontalAdvance(title_));
        const QSize size(
            std::clamp(chipPadLeft + text + chipGap + closeSize + chipPadRight, chipMinWidth, chipMaxWidth),
            stripHeight - chipTop);
        if (size != this->size()) {
            setFixedSize(size);
            // The posted LayoutRequest reaches TabRow::event, which calls relayout so the
            // neighbours shift; posting rather than sending defers it to the event loop.
            if (auto* row = parentWidget())
                QCoreApplication::postEvent(row, new QEvent(QEvent::LayoutRequest));
        }
        update();
    }

    TabRow* row_;
    TerminalTabPtr tab_;
    QToolButton* close_;
    QString title_;
    bool active_ = false;
};

} // namespace

// The chips side by side, laid out by hand so that a dragged chip can follow the mouse while the others
// make room for it.
class TabRow : public QWidget {
  public:
    // TabStrip sets these; every call site checks for an empty function first.
    std::function<void(const TerminalTabPtr&)> onSelect;
    std::function<void(const TerminalTabPtr&)> onClose;
    std::function<void(int from, int to)> onMove;
    std::function<void(QWidget*)> onShow; // keep this chip in view

    explicit TabRow(QWidget* parent) : QWidget(parent) {}

    bool event(QEvent* event) override {
        // relayout also calls updateGeometry, so the scroller learns the row's new width.
        if (event->type() == QEvent::LayoutRequest) relayout(); // a chip changed its width
        return QWidget::event(event);
    }

    // Makes the chips match `tabs` (same order), keeping the chip of every tab that stays.
    void sync(const std::vector<TerminalTabPtr>& tabs, int active) {
        // The old chips are indexed by tab key. At 244 a chip is kept only when its tab is the
        // very same pointer; otherwise a fresh chip is made.
        std::map<quint64, TabChip*> old;
        for (auto* chip : chips_)
            old[chip->tab()->key()] = chip;
        chips_.clear();
        for (size_t i = 0; i < tabs.size(); ++i) {
            TabChip* chip = nullptr;
            if (auto it = old.find(tabs[i]->key()); it != old.end() && it->second->tab() == tabs[i]) {
                chip = it->second;
                old.erase(it);
            } else {
                // A child created after its parent is shown stays hidden until show() is called.
                chip = new TabChip(this, tabs[i]);
                chip->show();
            }
            // An active index outside the list marks no chip active.
            chip->setActive(static_cast<int>(i) == active);
            chips_.push_back(chip);
        }
        // Chips still in `old` belong to tabs that are gone. A pressed one ends the press first,
        // so a later move or release finds no stale pressed_. deleteLater defers destruction to
        // the event loop, so a chip whose own close click led here is not freed inside its
        // handler.
        for (auto& [key, chip] : old) {
            if (chip == pressed_) endPress();
            chip->hide();
            chip->deleteLater();
        }
        // relabel may change widths through fit(); relayout then places every chip at once.
        relabel();
        relayout();
    }

    // Tabs of one title tell themselves apart by a number, in the order they were opened.
    void relabel() {
        // Groups chips by exact title; only groups with more than one chip get numbers.
        std::map<QString, std::vector<TabChip*>> byTitle;
        for (auto* chip : chips_)
            byTitle[chip->tab()->title()].push_back(chip);
        for (auto& [title, group] : byTitle) {
            // Numbers follow ascending tab key, not the position in the row, so dragging a chip
            // does not renumber it.
            std::sort(group.begin(), group.end(),
                      [](const TabChip* a, const TabChip* b) { return a->tab()->key() < b->tab()->key(); });
            for (size_t i = 0; i < group.size(); ++i)
                group[i]->setTitle(title, group.size() > 1 ? static_cast<int>(i) + 1 : 0);
        }
    }

    const std::vector<TabChip*>& chips() const { return chips_; }

    // `at` is in row coordinates. grab_ is the offset of the press inside the chip, so the chip
    // keeps the same point under the cursor while dragged.
    void chipPressed(TabChip* chip, QPoint at) {
        pressed_ = chip;
        pressAt_ = at;
        grab_ = at.x() - chip->x();
        dragging_ = false;
    }
    void chipMoved(TabChip* chip, QPoint at) {
        if (chip != pressed_) return;
        // Only horizontal travel counts. Below startDragDistance the press stays a potential
        // click; once dragging_ is set, it stays set until endPress.
        if (!dragging_ && std::abs(at.x() - pressAt_.x()) < QApplication::startDragDistance()) return;
        dragging_ = true;
        chip->raise();
        // Keeps the chip inside the row. Example: content 500 px and chip 150 px allow dragX_ from
        // 0 to 350.
        dragX_ = std::clamp(at.x() - grab_, 0, std::max(0, contentWidth() - chip->width()));
        relayout();
        if (onShow) onShow(chip);
    }
    // from and to are read before endPress, because slot() needs pressed_ and dragX_.
    void chipReleased(TabChip* chip) {
        if (chip != pressed_) return;
        const bool dragged = dragging_;
        const int from = indexOf(chip);
        const int to = dragged ? slot() : from;
        endPress();
        // A release without a drag is a selection, whatever the pointer's small travel.
        if (!dragged) {
            if (onSelect) onSelect(chip->tab());
            return;
        }
        // With the press ended, relayout drops the gap and puts the chip back in its old place;
        // chips_ is only reordered when the owner answers onMove with a new sync().
        relayout();
        if (from != to && onMove) onMove(from, to);
    }
    // A middle press and the close button close a tab the same way.
    void chipMiddlePressed(TabChip* chip) {
        if (onClose) onClose(chip->tab());
    }
    void chipCloseClicked(TabChip* chip) {
        if (onClose) onClose(chip->tab());
    }
    bool isDragging() const { return dragging_; }

    // With widgetResizable on, the scroller stretches the row to the viewport but not below this
    // minimum, so a row wider than the viewport scrolls.
    QSize sizeHint() const override { return QSize(contentWidth(), stripHeight); }
    QSize minimumSizeHint() const override { return sizeHint(); }

  private:
    void endPress() {
        pressed_ = nullptr;
        dragging_ = false;
    }
    int indexOf(const TabChip* chip) const {
        auto it = std::find(chips_.begin(), chips_.end(), chip);
        return it == chips_.end() ? -1 : static_cast<int>(it - chips_.begin());
    }
    int contentWidth() const {
        int w = 0;
        for (auto* c : chips_)
            w += c->width() + chipSpacing;
        // Example: chips of 120 and 150 px give 120+2+150+2-2 = 272.
        return chips_.empty() ? 0 : w - chipSpacing; // no gap after the last chip
    }
    // Where the dragged chip would land, counted among the other chips.
    int slot() const {
        const int centre = dragX_ + pressed_->width() / 2;
        int x = 0, n = 0;
        for (auto* c : chips_) {
            if (c == pressed_) continue;
            if (x + c->width() / 2 < centre) ++n;
            x += c->width() + chipSpacing;
        }
        return n;
    }
    // The other chips go left to right with a gap the dragged chip's width before the gapAt-th of
    // them. The dragged chip sits at dragX_, above the rest since chipMoved raised it.
    void relayout() {
        const TabChip* dragged = dragging_ ? pressed_ : nullptr;
        const int gapAt = dragged ? slot() : -1;
        int x = 0, n = 0;
        for (auto* c : chips_) {
            if (c == dragged) continue;
            // When gapAt equals the number of other chips, no gap is inserted and the dragged chip
            // hangs past the end.
            if (n++ == gapAt) x += dragged->width() + chipSpacing;
            c->move(x, chipTop);
            x += c->width() + chipSpacing;
        }
        if (dragged) pressed_->move(dragX_, chipTop);
        updateGeometry();
    }

    std::vector<TabChip*> chips_;
    TabChip* pressed_ = nullptr;
    QPoint pressAt_;
    int grab_ = 0;
    int dragX_ = 0;
    bool dragging_ = false;
};

TabChip::TabChip(TabRow* row, TerminalTabPtr tab)
    : QWidget(row), row_(row), tab_(std::move(tab)), close_(new QToolButton(this)) {
    setObjectName(QStringLiteral("tabChip"));
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::NoFocus);
    close_->setObjectName(QStringLiteral("tabClose"));
    close_->setAutoRaise(true);
    close_->setFocusPolicy(Qt::NoFocus);
    close_->setFixedSize(closeSize, closeSize);
    close_->setIconSize(QSize(closeSize - 4, closeSize - 4));
    // Close clicks go to the row, which reports onClose.
    QObject::connect(close_, &QToolButton::clicked, this, [this] { row_->chipCloseClicked(this); });
    // A rename can change the numbering of other chips with the old or new title, so the whole row
    // relabels.
    QObject::connect(tab_.get(), &TerminalTab::titleChanged, this, [this] { row_->relabel(); });
    // Starts unnumbered; the relabel() that sync() runs after creating chips sets the real number.
    setTitle(tab_->title(), 0);
    retranslate(AppLocalizations::current());
    restyle();
}

void TabChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    QColor fill = Qt::transparent;
    if (active_) {
        // Inactive chips are filled only under the mouse, with the text colour at alpha 18 of 255.
        fill = pal.color(QPalette::Window);
    } else if (underMouse()) {
        fill = pal.color(QPalette::WindowText);
        fill.setAlpha(18);
    }
    if (fill.alpha() > 0) {
        QPainterPath path;
        const QRectF r = rect();
        // The rounded rectangle is extended by the radius below and clipped to the chip, so its
        // lower corners fall outside and only the top ones show rounded.
        path.addRoundedRect(r.adjusted(0, 0, 0, chipRadius), chipRadius, chipRadius); // top corners only
        p.setClipRect(r);
        p.fillPath(path, fill);
        p.setClipping(false);
    }
    const QFont f = active_ ? activeFont(font()) : font();
    p.setFont(f);
    QColor text = pal.color(QPalette::WindowText);
    if (!active_) text.setAlpha(190);
    p.setPen(text);
    // The title runs from the left padding to chipGap before the close button; max(0, …) stops a
    // negative width on a very narrow chip.
    const QRect textRect(chipPadLeft, 0, std::max(0, close_->x() - chipGap - chipPadLeft), height());
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(f).elidedText(title_, Qt::ElideRight, textRect.width()));
}

void TabChip::mousePressEvent(QMouseEvent* event) {
    // A middle button closes on press, not on release.
    if (event->button() == Qt::MiddleButton) {
        event->accept();
        row_->chipMiddlePressed(this);
        return;
    }
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    event->accept();
    // Positions are mapped to the row, since the chip itself moves during a drag.
    row_->chipPressed(this, mapToParent(event->position().toPoint()));
}

void TabChip::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    // TabRow::chipMoved ignores moves from any chip but the pressed one.
    row_->chipMoved(this, mapToParent(event->position().toPoint()));
}

void TabChip::mouseReleaseEvent(QMouseEvent* event) {
    // Only a left release ends a press, so releasing another button leaves a drag going.
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    event->accept();
    row_->chipReleased(this);
}

namespace {

// The row in a horizontal scroller without bars: the wheel scrolls it sideways.
class TabScroller : public QScrollArea {
  public:
    explicit TabScroller(QWidget* parent) : QScrollArea(parent) {
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWidgetResizable(true);
        setFocusPolicy(Qt::NoFocus);
        setFixedHeight(stripHeight);
        setAutoFillBackground(false);
        viewport()->setAutoFillBackground(false); // the strip shows through
    }

  protected:
    void wheelEvent(QWheelEvent* event) override {
        const QPoint d = event->angleDelta();
        // The larger axis wins, so an ordinary vertical wheel scrolls sideways.
        const int delta = std::abs(d.x()) > std::abs(d.y()) ? d.x() : d.y();
        // Half the angle delta: one standard notch of 120 moves 60 px. Wheel down, a negative y,
        // scrolls right.
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - delta / 2);
        event->accept();
    }
};

// A fade over one end of the scroller with a chevron, shown while chips lie beyond that end.
class OverflowEdge : public QWidget {
  public:
    // Mouse events pass through to the chips underneath. The fade stays hidden until placeEdges
    // decides.
    OverflowEdge(QWidget* parent, bool left) : QWidget(parent), left_(left) {
        setObjectName(left ? QStringLiteral("tabsMoreLeft") : QStringLiteral("tabsMoreRight"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QColor solid = palette().color(QPalette::AlternateBase);
        QColor clear = solid;
        clear.setAlpha(0);
        QLinearGradient g(rect().topLeft(), rect().topRight());
        // Solid from the outer end to 45% of the width, then fading to transparent toward the
        // chips. AlternateBase is also what the strip paints itself with when the colour is valid.
        g.setColorAt(left_ ? 0.0 : 1.0, solid);
        g.setColorAt(0.45, solid);
        g.setColorAt(left_ ? 1.0 : 0.0, clear);
        p.fillRect(rect(), g);
        // A small chevron pointing to the hidden chips.
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(palette().color(QPalette::WindowText), 2.0);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        // Centred on the chips' band below chipTop. The tip is 6 px from the outer edge and the
        // arms reach 5 px inward.
        const double cy = (height() + chipTop) / 2.0, half = 5.0;
        const double tip = left_ ? 6.0 : width() - 6.0, back = left_ ? tip + half : tip - half;
        p.drawPolyline(QPolygonF{QPointF(back, cy - half), QPointF(tip, cy), QPointF(back, cy + half)});
    }

  private:
    bool left_;
};

constexpr int edgeWidth = 28;

} // namespace

TabStrip::TabStrip(QWidget* parent)
    : QWidget(parent), back_(stripButton(this, "tabsBack")), scroller_(new TabScroller(this)),
      row_(new TabRow(scroller_)), newTab_(stripButton(this, "newTab")) {
    setObjectName(QStringLiteral("tabStrip"));
    setFixedHeight(stripHeight);
    auto* bar = new QHBoxLayout(this);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(0);
    scroller_->setWidget(row_);
    row_->setAutoFillBackground(false); // setWidget turned it on; the strip shows through
    bar->addWidget(back_);
    bar->addWidget(scroller_, 1);
    bar->addWidget(newTab_);

    connect(back_, &QToolButton::clicked, this, [this] {
        if (onBack) onBack();
    });
    connect(newTab_, &QToolButton::clicked, this, [this] {
        if (onNewTab) onNewTab();
    });
    // The row's callbacks look up the strip's own at call time, so these can be assigned after
    // construction.
    row_->onSelect = [this](const TerminalTabPtr& tab) {
        if (onSelect) onSelect(tab);
    };
    row_->onClose = [this](const TerminalTabPtr& tab) {
        if (onClose) onClose(tab);
    };
    row_->onMove = [this](int from, int to) {
        if (onMove) onMove(from, to);
    };
    // Zero margins scroll the chip just far enough to touch the viewport edge.
    row_->onShow = [this](QWidget* chip) { scroller_->ensureWidgetVisible(chip, 0, 0); };
    moreLeft_ = new OverflowEdge(scroller_, true);
    moreRight_ = new OverflowEdge(scroller_, false);
    QScrollBar* scrolled = scroller_->horizontalScrollBar();
    // The value covers scrolling; the range covers the row growing or shrinking.
    connect(scrolled, &QScrollBar::valueChanged, this, &TabStrip::placeEdges);
    connect(scrolled, &QScrollBar::rangeChanged, this, &TabStrip::placeEdges);
    retranslate();
    restyle();
}

void TabStrip::sync(const std::vector<TerminalTabPtr>& tabs, int active) {
    row_->sync(tabs, active);
    // An active index outside the list scrolls nothing.
    if (active < 0 || active >= static_cast<int>(tabs.size())) return;
    // Once the row has its new width.
    QTimer::singleShot(0, this, [this, key = tabs[static_cast<size_t>(active)]->key()] {
        for (auto* chip : row_->chips())
            if (chip->tab()->key() == key) scroller_->ensureWidgetVisible(chip, 0, 0);
    });
}

void TabStrip::placeEdges() {
    const QScrollBar* bar = scroller_->horizontalScrollBar();
    moreLeft_->setGeometry(0, 0, edgeWidth, scroller_->height());
    moreRight_->setGeometry(scroller_->width() - edgeWidth, 0, edgeWidth, scroller_->height());
    // Each fade shows only while the scroll position is off its end; when the row fits, the range
    // is 0–0 and both stay hidden.
    moreLeft_->setVisible(bar->value() > bar->minimum());
    moreRight_->setVisible(bar->value() < bar->maximum());
    // Raised so the fades draw above the row inside the scroller.
    moreLeft_->raise();
    moreRight_->raise();
}

void TabStrip::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeEdges();
}

void TabStrip::paintEvent(QPaintEvent*) {
    // The surface-container colour, or the surface where the theme has none.
    QPainter p(this);
    const QColor surface = palette().color(QPalette::Window);
    const QColor container = palette().color(QPalette::AlternateBase);
    // Falls back to Window when the palette has no valid AlternateBase.
    p.fillRect(rect(), container.isValid() ? container : surface);
}

void TabStrip::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) retranslate();
    if (event->type() == QEvent::PaletteChange) restyle();
}

void TabStrip::retranslate() {
    const TerminalTexts l;
    back_->setToolTip(l.tabsServers());
    back_->setAccessibleName(l.tabsServers());
    newTab_->setToolTip(l.tabsNewTab());
    newTab_->setAccessibleName(l.tabsNewTab());
    // Chips handle palette and font changes themselves but not language changes, so the strip
    // passes new texts to each one.
    for (auto* chip : row_->chips())
        chip->retranslate(l);
}

void TabStrip::restyle() {
    const QColor c = kit::iconColor(this);
    back_->setIcon(kit::glyphIcon(kit::Glyph::back, c, iconSize));
    newTab_->setIcon(kit::glyphIcon(kit::Glyph::plus, c, iconSize));
}

} // namespace terminal_ui
