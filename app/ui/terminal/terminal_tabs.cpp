#include "app/ui/terminal/terminal_tabs.h"

#include "app/core/base/diag.h"
#include "app/core/base/spawn.h"
#include "app/l10n/app_localizations.h"
#include "app/state/app_state.h"
#include "app/ui/kit/dialog.h"
#include "app/ui/kit/mounted.h"
#include "app/ui/kit/navigator.h"
#include "app/ui/kit/overlay.h"
#include "app/ui/terminal/new_tab_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <map>
#include <utility>

namespace {

constexpr int stripHeight = 40;
constexpr int chipTop = 6; // the chips stand on the bottom edge of the strip, over the page
constexpr int chipMinWidth = 100;
constexpr int chipMaxWidth = 220;
constexpr int chipSpacing = 2;
constexpr int chipPadLeft = 12;
constexpr int chipPadRight = 6;
constexpr int chipGap = 6;
constexpr int closeSize = 16;
constexpr int chipRadius = 8;
constexpr int iconSize = 20;

quint64 nextTabKey = 1;
QPointer<TerminalTabsScreen> currentScreen;

TerminalPageFactory& pageFactory() {
    static TerminalPageFactory factory;
    return factory;
}

// Tooltips take text that looks like markup as rich text; a title must show as written.
QString plainToolTip(const QString& text) {
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

enum class Glyph { back, plus, close };

QIcon glyphIcon(Glyph glyph, const QColor& color, int size) {
    QPixmap pm(size * 2, size * 2);
    pm.setDevicePixelRatio(2);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = size;
    p.setPen(QPen(color, s / 10.0 + 0.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    switch (glyph) {
    case Glyph::back:
        p.drawLine(QPointF(s * 0.2, s * 0.5), QPointF(s * 0.8, s * 0.5));
        p.drawPolyline(
            QPolygonF({QPointF(s * 0.45, s * 0.25), QPointF(s * 0.2, s * 0.5), QPointF(s * 0.45, s * 0.75)}));
        break;
    case Glyph::plus:
        p.drawLine(QPointF(s * 0.5, s * 0.2), QPointF(s * 0.5, s * 0.8));
        p.drawLine(QPointF(s * 0.2, s * 0.5), QPointF(s * 0.8, s * 0.5));
        break;
    case Glyph::close:
        p.drawLine(QPointF(s * 0.28, s * 0.28), QPointF(s * 0.72, s * 0.72));
        p.drawLine(QPointF(s * 0.72, s * 0.28), QPointF(s * 0.28, s * 0.72));
        break;
    }
    return QIcon(pm);
}

QToolButton* stripButton(QWidget* parent, const char* name) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus); // a click on the strip leaves the keyboard in the terminal
    b->setCursor(Qt::PointingHandCursor);
    b->setIconSize(QSize(iconSize, iconSize));
    b->setFixedSize(stripHeight, stripHeight);
    return b;
}

QFont activeFont(QFont f) {
    f.setWeight(QFont::DemiBold);
    return f;
}

class TabRow;

// One entry of the strip: the tab's title and its close button. Presses and drags are handled by the row.
class TabChip : public QWidget {
  public:
    TabChip(TabRow* row, TerminalTabPtr tab);

    const TerminalTabPtr& tab() const { return tab_; }
    QToolButton* closeButton() const { return close_; }
    void setActive(bool active) {
        if (active_ == active) return;
        active_ = active;
        update();
    }
    void setTitle(const QString& title) {
        title_ = title;
        setAccessibleName(title);
        setToolTip(plainToolTip(title));
        const int text = QFontMetrics(activeFont(font())).horizontalAdvance(title);
        setFixedSize(
            std::clamp(chipPadLeft + text + chipGap + closeSize + chipPadRight, chipMinWidth, chipMaxWidth),
            stripHeight - chipTop);
        update();
    }
    void retranslate(const AppLocalizations& l) {
        close_->setToolTip(l.tabsCloseTab());
        close_->setAccessibleName(l.tabsCloseTab());
    }
    void restyle() {
        close_->setIcon(glyphIcon(Glyph::close, palette().color(QPalette::WindowText), closeSize));
    }

  protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override {
        QWidget::changeEvent(event);
        if (event->type() == QEvent::PaletteChange) restyle();
    }
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }
    void resizeEvent(QResizeEvent*) override {
        close_->move(width() - chipPadRight - closeSize, (height() - closeSize) / 2);
    }

  private:
    TabRow* row_;
    TerminalTabPtr tab_;
    QToolButton* close_;
    QString title_;
    bool active_ = false;
};

// The chips side by side, laid out by hand so that a dragged chip can follow the mouse while the others
// make room for it.
class TabRow : public QWidget {
  public:
    std::function<void(const TerminalTabPtr&)> onSelect;
    std::function<void(const TerminalTabPtr&)> onClose;
    std::function<void(int from, int to)> onMove;
    std::function<void(QWidget*)> onShow; // keep this chip in view

    explicit TabRow(QWidget* parent) : QWidget(parent) {}

    // Makes the chips match `tabs` (same order), keeping the chip of every tab that stays.
    void sync(const std::vector<TerminalTabPtr>& tabs, int active) {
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
                chip = new TabChip(this, tabs[i]);
                chip->show();
            }
            chip->setActive(static_cast<int>(i) == active);
            chips_.push_back(chip);
        }
        for (auto& [key, chip] : old) {
            if (chip == pressed_) endPress();
            chip->hide();
            chip->deleteLater();
        }
        relayout();
    }

    const std::vector<TabChip*>& chips() const { return chips_; }

    void chipPressed(TabChip* chip, QPoint at) {
        pressed_ = chip;
        pressAt_ = at;
        grab_ = at.x() - chip->x();
        dragging_ = false;
    }
    void chipMoved(TabChip* chip, QPoint at) {
        if (chip != pressed_) return;
        if (!dragging_ && std::abs(at.x() - pressAt_.x()) < QApplication::startDragDistance()) return;
        dragging_ = true;
        chip->raise();
        dragX_ = std::clamp(at.x() - grab_, 0, std::max(0, contentWidth() - chip->width()));
        relayout();
        if (onShow) onShow(chip);
    }
    void chipReleased(TabChip* chip) {
        if (chip != pressed_) return;
        const bool dragged = dragging_;
        const int from = indexOf(chip);
        const int to = dragged ? slot() : from;
        endPress();
        if (!dragged) {
            if (onSelect) onSelect(chip->tab());
            return;
        }
        relayout();
        if (from != to && onMove) onMove(from, to);
    }
    void chipMiddlePressed(TabChip* chip) {
        if (onClose) onClose(chip->tab());
    }
    void chipCloseClicked(TabChip* chip) {
        if (onClose) onClose(chip->tab());
    }
    bool isDragging() const { return dragging_; }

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
        return w;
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
    void relayout() {
        const TabChip* dragged = dragging_ ? pressed_ : nullptr;
        const int gapAt = dragged ? slot() : -1;
        int x = 0, n = 0;
        for (auto* c : chips_) {
            if (c == dragged) continue;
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
    QObject::connect(close_, &QToolButton::clicked, this, [this] { row_->chipCloseClicked(this); });
    QObject::connect(tab_.get(), &TerminalTab::titleChanged, this, [this](const QString& t) { setTitle(t); });
    setTitle(tab_->title());
    retranslate(AppLocalizations::current());
    restyle();
}

void TabChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    QColor fill = Qt::transparent;
    if (active_) {
        fill = pal.color(QPalette::Window);
    } else if (underMouse()) {
        fill = pal.color(QPalette::WindowText);
        fill.setAlpha(18);
    }
    if (fill.alpha() > 0) {
        QPainterPath path;
        const QRectF r = rect();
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
    const QRect textRect(chipPadLeft, 0, std::max(0, close_->x() - chipGap - chipPadLeft), height());
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(f).elidedText(title_, Qt::ElideRight, textRect.width()));
}

void TabChip::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::MiddleButton) {
        event->accept();
        row_->chipMiddlePressed(this);
        return;
    }
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    event->accept();
    row_->chipPressed(this, mapToParent(event->position().toPoint()));
}

void TabChip::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    row_->chipMoved(this, mapToParent(event->position().toPoint()));
}

void TabChip::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    event->accept();
    row_->chipReleased(this);
}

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
        const int delta = std::abs(d.x()) > std::abs(d.y()) ? d.x() : d.y();
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - delta / 2);
        event->accept();
    }
};

// The strip's background: the surface-container colour, or the surface where the theme has none.
class TabStrip : public QWidget {
  public:
    explicit TabStrip(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("tabStrip"));
        setFixedHeight(stripHeight);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QColor surface = palette().color(QPalette::Window);
        const QColor container = palette().color(QPalette::AlternateBase);
        p.fillRect(rect(), container.isValid() ? container : surface);
    }
};

} // namespace

// ---- TerminalTab ----

TerminalTab::TerminalTab(TerminalTarget target)
    : target_(std::move(target)), key_(nextTabKey++), title_(target_.title  ? *target_.title
                                                             : target_.host ? target_.host->name
                                                                            : QString()) {}

TerminalTab::~TerminalTab() = default;

void TerminalTab::setTitle(const QString& title) {
    if (title == title_) return;
    title_ = title;
    emit titleChanged(title_);
}

void setTerminalPageFactory(TerminalPageFactory factory) {
    pageFactory() = std::move(factory);
}

// ---- TerminalTabsScreen ----

struct TerminalTabsScreen::Private {
    TabStrip* strip = nullptr;
    QToolButton* back = nullptr;
    TabScroller* scroller = nullptr;
    TabRow* row = nullptr;
    QToolButton* newTab = nullptr;
    QStackedWidget* pages = nullptr;
    bool asking = false;       // a leave question is open
    bool choosingHost = false; // the "New tab" dialog is open
    bool switching = false;    // the stack is changing pages: focus moves are not the pages' own
    QMetaObject::Connection focusWatch;
};

TerminalTabsScreen::TerminalTabsScreen(AppState& state, TerminalTarget first, QWidget* parent)
    : kit::Screen(parent), d_(std::make_unique<Private>()), state_(state) {
    setObjectName(QStringLiteral("terminalTabs"));
    // The screen takes the keyboard only when asked to (ensureKeyFocus); a click on the strip must not
    // take it away from the terminal.
    setFocusPolicy(Qt::NoFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    d_->strip = new TabStrip(this);
    auto* bar = new QHBoxLayout(d_->strip);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(0);
    d_->back = stripButton(d_->strip, "tabsBack");
    d_->scroller = new TabScroller(d_->strip);
    d_->row = new TabRow(d_->scroller);
    d_->scroller->setWidget(d_->row);
    d_->row->setAutoFillBackground(false); // setWidget turned it on; the strip shows through
    d_->newTab = stripButton(d_->strip, "newTab");
    bar->addWidget(d_->back);
    bar->addWidget(d_->scroller, 1);
    bar->addWidget(d_->newTab);
    layout->addWidget(d_->strip);

    d_->pages = new QStackedWidget(this);
    d_->pages->setObjectName(QStringLiteral("tabPages"));
    layout->addWidget(d_->pages, 1);

    connect(d_->back, &QToolButton::clicked, this, [this] { requestPop(); });
    connect(d_->newTab, &QToolButton::clicked, this, [this] { spawn(newTab()); });
    d_->row->onSelect = [this](const TerminalTabPtr& tab) {
        auto it = std::find(tabs_.begin(), tabs_.end(), tab);
        if (it != tabs_.end()) select(static_cast<int>(it - tabs_.begin()));
    };
    d_->row->onClose = [this](const TerminalTabPtr& tab) { closeTab(tab); };
    d_->row->onMove = [this](int from, int to) { reorder(from, to); };
    d_->row->onShow = [this](QWidget* chip) { d_->scroller->ensureWidgetVisible(chip, 0, 0); };
    // A page that drops the keyboard while it is shown gave it up; one that takes it again wants it back.
    d_->focusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        auto inside = [](const QWidget* page, const QWidget* w) {
            return w && (w == page || page->isAncestorOf(w));
        };
        if (d_->switching) return;
        for (auto& tab : tabs_) {
            if (!tab->page_) continue;
            if (inside(tab->page_, now))
                tab->gaveUpFocus_ = false;
            else if (inside(tab->page_, old) && tab->active_ && (!now || now == this))
                tab->gaveUpFocus_ = true;
        }
    });
    qApp->installEventFilter(this);

    retranslate();
    restyle();
    auto tab = std::make_shared<TerminalTab>(std::move(first));
    tabs_.push_back(tab);
    attachPage(tab);
    sync();
    currentScreen = this;
}

TerminalTabsScreen::~TerminalTabsScreen() {
    qApp->removeEventFilter(this);
    disconnect(d_->focusWatch);
    if (currentScreen == this) currentScreen.clear();
    // The pages (and their sessions) go first, while their tabs and this screen are still whole.
    delete std::exchange(d_->pages, nullptr);
}

TerminalTabsScreen* TerminalTabsScreen::current() {
    // A screen that has been popped is on its way out: new terminals go to a new one.
    TerminalTabsScreen* s = currentScreen.data();
    return s && s->isMounted() ? s : nullptr;
}

TerminalTabPtr TerminalTabsScreen::activeTab() const {
    if (index_ < 0 || index_ >= static_cast<int>(tabs_.size())) return nullptr;
    return tabs_[static_cast<size_t>(index_)];
}

void TerminalTabsScreen::attachPage(const TerminalTabPtr& tab) {
    QWidget* page = nullptr;
    if (const auto& make = pageFactory()) page = make(state_, tab->target());
    if (!page) page = new QWidget;
    tab->page_ = page;
    const QScopedValueRollback<bool> switching(d_->switching, true);
    d_->pages->addWidget(page);
}

void TerminalTabsScreen::detachPage(const TerminalTabPtr& tab) {
    QWidget* page = tab->page_;
    if (!page) return;
    // The page may be the sender of the call that closes it ("Close" in its own bar): delete it later.
    const QScopedValueRollback<bool> switching(d_->switching, true);
    d_->pages->removeWidget(page);
    page->hide();
    page->deleteLater();
}

void TerminalTabsScreen::sync() {
    const auto active = activeTab();
    const QScopedValueRollback<bool> switching(d_->switching, true);
    // Switch the stack first: focus inside the outgoing page moves to the incoming one.
    if (active && active->page_) {
        d_->pages->setCurrentWidget(active->page_);
        // The stack hands the keyboard to the incoming page; one that gave it up does not take it.
        QWidget* focus = window()->focusWidget();
        if (active->gaveUpFocus_ && focus && (focus == active->page_ || active->page_->isAncestorOf(focus)))
            setFocus(Qt::OtherFocusReason);
    }
    for (auto& tab : tabs_) {
        const bool on = tab == active;
        if (tab->active_ == on) continue;
        tab->active_ = on;
        emit tab->activeChanged(on);
    }
    d_->row->sync(tabs_, index_);
    if (active) {
        QTimer::singleShot(0, this, [this, key = active->key()] {
            for (auto* chip : d_->row->chips())
                if (chip->tab()->key() == key) d_->scroller->ensureWidgetVisible(chip, 0, 0);
        });
    }
    emit tabsChanged();
}

void TerminalTabsScreen::afterSwitch() {
    QTimer::singleShot(0, this, [this] { ensureKeyFocus(); });
}

void TerminalTabsScreen::releaseLater(TerminalTabPtr tab) {
    // Whatever still reads the tab during this turn of the event loop finds it alive.
    QTimer::singleShot(0, this, [tab = std::move(tab)] {});
}

void TerminalTabsScreen::addTab(TerminalTarget target) {
    if (!d_->pages) return; // being destroyed
    auto tab = std::make_shared<TerminalTab>(std::move(target));
    tabs_.push_back(tab);
    attachPage(tab);
    index_ = static_cast<int>(tabs_.size()) - 1;
    sync();
    afterSwitch();
}

void TerminalTabsScreen::replaceTab(const TerminalTabPtr& tab, TerminalTarget target) {
    if (!d_->pages) return; // being destroyed
    auto it = std::find(tabs_.begin(), tabs_.end(), tab);
    if (it == tabs_.end()) {
        addTab(std::move(target));
        return;
    }
    TerminalTabPtr old = *it;
    auto fresh = std::make_shared<TerminalTab>(std::move(target));
    *it = fresh;
    attachPage(fresh);
    index_ = static_cast<int>(it - tabs_.begin());
    sync();
    detachPage(old);
    afterSwitch();
    releaseLater(std::move(old));
}

void TerminalTabsScreen::closeTab(const TerminalTabPtr& tab) {
    if (!d_->pages) return; // being destroyed
    auto it = std::find(tabs_.begin(), tabs_.end(), tab);
    if (it == tabs_.end()) return;
    if (tabs_.size() == 1) {
        requestPop();
        return;
    }
    TerminalTabPtr closed = *it;
    const int at = static_cast<int>(it - tabs_.begin());
    tabs_.erase(it);
    const int count = static_cast<int>(tabs_.size());
    if (at < index_ || index_ >= count) index_ = std::clamp(index_ - 1, 0, count - 1);
    sync();
    detachPage(closed);
    afterSwitch();
    releaseLater(std::move(closed));
}

QCoro::Task<void> TerminalTabsScreen::newTab() {
    if (!isMounted() || d_->choosingHost) co_return;
    d_->choosingHost = true;
    kit::Mounted alive(this);
    auto chosen = kit::showDialog<HostPtr>(this, terminal_ui::newTabDialog(state_.hosts));
    const std::optional<HostPtr> host = co_await std::move(chosen);
    if (!alive) co_return;
    d_->choosingHost = false;
    if (!host || !*host) co_return;
    // Agent hosts open a tab like plain ones until the sessions sheet can offer their sessions.
    addTab(TerminalTarget{*host});
}

void TerminalTabsScreen::select(int i) {
    if (!d_->pages) return; // being destroyed
    if (i == index_ || i < 0 || i >= static_cast<int>(tabs_.size())) return;
    index_ = i;
    sync();
    afterSwitch();
}

void TerminalTabsScreen::cycle(int delta) {
    const int count = static_cast<int>(tabs_.size());
    if (count == 0) return;
    select(((index_ + delta) % count + count) % count);
}

void TerminalTabsScreen::reorder(int from, int to) {
    if (!d_->pages) return; // being destroyed
    const int count = static_cast<int>(tabs_.size());
    if (from == to || from < 0 || from >= count || to < 0 || to >= count) return;
    const auto active = activeTab();
    auto moved = tabs_[static_cast<size_t>(from)];
    tabs_.erase(tabs_.begin() + from);
    tabs_.insert(tabs_.begin() + to, std::move(moved));
    index_ = static_cast<int>(std::find(tabs_.begin(), tabs_.end(), active) - tabs_.begin());
    sync();
}

void TerminalTabsScreen::bringToFront() {
    kit::Navigator* nav = navigator();
    if (!nav || !isMounted()) return;
    kit::dismissOverlays(nav);
    while (nav->top() && nav->top() != this) {
        kit::Screen* top = nav->top();
        if (!nav->pop() || nav->top() == top) break;
    }
}

void TerminalTabsScreen::ensureKeyFocus() {
    kit::Navigator* nav = navigator();
    if (!isMounted() || !nav || nav->top() != this || kit::openOverlayCount(nav) > 0) return;
    QWidget* focus = window()->focusWidget();
    if (focus && focus != this && isAncestorOf(focus) && focus->isVisible()) return;
    if (focus == this)
        focusActivePage();
    else
        setFocus(Qt::OtherFocusReason); // focusInEvent hands it on to the active page
}

void TerminalTabsScreen::focusInEvent(QFocusEvent* event) {
    kit::Screen::focusInEvent(event);
    focusActivePage();
}

void TerminalTabsScreen::focusActivePage() {
    const auto tab = activeTab();
    if (!tab || !tab->page_ || tab->gaveUpFocus_) return; // it stays here, where the shortcuts still work
    QWidget* page = tab->page_;
    // The page's last focused widget, else its first focusable one.
    QWidget* target = page->focusWidget();
    if (!target) {
        for (QWidget* w = page; w; w = w->nextInFocusChain()) {
            if ((w == page || page->isAncestorOf(w)) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) &&
                w->isVisibleTo(page)) {
                target = w;
                break;
            }
            if (w->nextInFocusChain() == page) break;
        }
    }
    if (target && target != this) target->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<bool> TerminalTabsScreen::confirmLeave() {
    const int count = static_cast<int>(tabs_.size());
    if (count < 2) co_return true;
    const auto& l = AppLocalizations::current();
    auto question =
        kit::confirm(this, l.tabsCloseAllTitle(), l.tabsCloseAllText(count), l.commonCancel(), l.tabsClose());
    const bool yes = co_await std::move(question);
    co_return yes;
}

QCoro::Task<bool> TerminalTabsScreen::onExitRequested() {
    if (!isMounted() || tabs_.size() < 2 || leaveConfirmed_) co_return true;
    bringToFront();
    kit::Mounted alive(this);
    auto question = confirmLeave();
    const bool yes = co_await std::move(question);
    // The window closes again after a yes: that second request must not ask once more.
    if (yes && alive) leaveConfirmed_ = true;
    co_return yes;
}

void TerminalTabsScreen::requestPop() {
    if (!isMounted()) return;
    if (tabs_.size() < 2 || leaveConfirmed_) {
        dismiss();
        return;
    }
    if (d_->asking) return;
    d_->asking = true;
    spawn([](TerminalTabsScreen* self) -> QCoro::Task<void> {
        kit::Mounted alive(self);
        auto question = self->confirmLeave();
        const bool yes = co_await std::move(question);
        if (!alive) co_return;
        self->d_->asking = false;
        if (!yes) co_return;
        self->leaveConfirmed_ = true;
        QTimer::singleShot(0, self, [self] { self->dismiss(); });
    }(this));
}

bool TerminalTabsScreen::allowPop() {
    if (tabs_.size() < 2 || leaveConfirmed_) return true;
    requestPop();
    return false;
}

bool TerminalTabsScreen::handleKey(QKeyEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    const auto mods = event->modifiers();
    const bool ctrl = mods & Qt::ControlModifier;
    const bool shift = mods & Qt::ShiftModifier;
    const bool other = mods & (Qt::AltModifier | Qt::MetaModifier);
    const int key = event->key();
    // Qt reports Ctrl+Shift+Tab as Backtab. Cycling goes on while the keys are held.
    if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && ctrl && !other) {
        cycle(shift || key == Qt::Key_Backtab ? -1 : 1);
        return true;
    }
    if (event->isAutoRepeat()) return false;
    if (ctrl && shift && !other) {
        if (key == Qt::Key_T) {
            spawn(newTab());
            return true;
        }
        if (key == Qt::Key_W) {
            if (auto tab = activeTab()) closeTab(tab);
            return true;
        }
    }
    return false;
}

bool TerminalTabsScreen::eventFilter(QObject* watched, QEvent* event) {
    // Keys are seen before the focused widget inside this screen (the terminal) translates them.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(watched);
        if ((w == this || isAncestorOf(w)) && isMounted() && handleKey(static_cast<QKeyEvent*>(event))) {
            event->accept();
            return true;
        }
    }
    return kit::Screen::eventFilter(watched, event);
}

void TerminalTabsScreen::changeEvent(QEvent* event) {
    kit::Screen::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) retranslate();
    if (event->type() == QEvent::PaletteChange) restyle();
}

void TerminalTabsScreen::retranslate() {
    const auto& l = AppLocalizations::current();
    d_->back->setToolTip(l.tabsServers());
    d_->back->setAccessibleName(l.tabsServers());
    d_->newTab->setToolTip(l.tabsNewTab());
    d_->newTab->setAccessibleName(l.tabsNewTab());
    for (auto* chip : d_->row->chips())
        chip->retranslate(l);
}

void TerminalTabsScreen::restyle() {
    const QColor c = palette().color(QPalette::WindowText);
    d_->back->setIcon(glyphIcon(Glyph::back, c, iconSize));
    d_->newTab->setIcon(glyphIcon(Glyph::plus, c, iconSize));
    for (auto* chip : d_->row->chips())
        chip->restyle();
}

// ---- Finding the tabs from below ----

namespace TerminalTabs {

TerminalTabsScreen* maybeOf(const QWidget* context) {
    for (auto* w = context; w; w = w->parentWidget())
        if (auto* s = qobject_cast<const TerminalTabsScreen*>(w)) return const_cast<TerminalTabsScreen*>(s);
    return nullptr;
}

TerminalTabPtr tabOf(const QWidget* context) {
    TerminalTabsScreen* screen = maybeOf(context);
    if (!screen) return nullptr;
    for (const auto& tab : screen->tabs()) {
        QWidget* page = tab->page();
        if (page && (page == context || page->isAncestorOf(context))) return tab;
    }
    return nullptr;
}

bool isActive(const QWidget* context) {
    const auto tab = tabOf(context);
    return !tab || tab->isActive();
}

} // namespace TerminalTabs

void openTerminal(QWidget* context, AppState& state, TerminalTarget target, bool replace) {
    TerminalTabsScreen* tabs = TerminalTabs::maybeOf(context);
    if (!tabs) tabs = TerminalTabsScreen::current();
    if (!tabs) {
        kit::Navigator* nav = kit::Navigator::of(context);
        if (!nav) {
            Diag::log(QStringLiteral("terminal: no navigator to open a tab on"));
            return;
        }
        kit::Screen* below = nav->top();
        nav->open(new TerminalTabsScreen(state, std::move(target)));
        // Takes the place of the route it was opened from; the home route always stays.
        if (replace && below && below != nav->routeAt(0)) below->dismiss();
        return;
    }
    const auto tab = replace ? TerminalTabs::tabOf(context) : nullptr;
    if (tab && TerminalTabs::maybeOf(context) == tabs)
        tabs->replaceTab(tab, std::move(target));
    else
        tabs->addTab(std::move(target));
    tabs->bringToFront();
}

void closeTerminal(QWidget* context) {
    if (auto tab = TerminalTabs::tabOf(context)) {
        TerminalTabs::maybeOf(context)->closeTab(tab);
        return;
    }
    if (kit::Navigator* nav = kit::Navigator::of(context)) nav->pop();
}

QCoro::Task<bool> terminalTabsCloseRequested() {
    TerminalTabsScreen* tabs = TerminalTabsScreen::current();
    if (!tabs) co_return true;
    auto answer = tabs->onExitRequested();
    const bool close = co_await std::move(answer);
    co_return close;
}
