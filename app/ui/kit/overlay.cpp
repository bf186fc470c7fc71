/*
 * Shows a Screen as a modal dialog or bottom sheet. An Overlay covers its host with a scrim and
 * holds a Panel, which holds the content. showOverlay builds the Overlay on the host from
 * overlayHostFor and returns a task on the Outcome the content yields when presented. The
 * content's close and destroy callbacks both end in closeOverlay, which hides the overlay,
 * restores focus and deletes it later. The overlay follows host resizes and panel layout requests,
 * swallows keys, wheel and clicks, and can replay one click outside a non-dismissible panel once
 * it is gone.
 */
#include "app/ui/kit/overlay.h"

#include "app/ui/kit/mounted.h"
#include "app/ui/kit/screen.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <stdexcept>
#include <vector>

namespace kit {

namespace {

const char* const hostProperty = "kitOverlayHost";
constexpr int dialogMargin = 24;
constexpr int dialogMinWidth = 280;
constexpr int dialogMaxWidth = 560;
constexpr int sheetMaxWidth = 640;
constexpr int sheetTopGap = 48;
constexpr int cornerRadius = 16;
constexpr int scrimAlpha = 82; // about a third of black
// The share of the text colour mixed into a dark window colour for the panel surface.
constexpr double raisedTint = 0.11;

// A per-channel linear blend rounded to nearest, with alpha dropped. For example, over 255, under
// 0 and amount 0.11 give 28.
QColor mix(const QColor& over, const QColor& under, double amount) {
    auto m = [amount](int a, int b) { return static_cast<int>(a * amount + b * (1.0 - amount) + 0.5); };
    return QColor(m(over.red(), under.red()), m(over.green(), under.green()), m(over.blue(), under.blue()));
}

// isVisibleTo counts widgets that will show with within, so the list can be built before the panel
// is on screen.
bool takesTabFocus(const QWidget* w, const QWidget* within) {
    return within->isAncestorOf(w) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) &&
           w->isVisibleTo(within);
}

// The card or sheet surface. It keeps Tab and Shift+Tab among its own widgets, so the keyboard cannot
// wander to the screens under the scrim.
class Panel : public QWidget {
  public:
    Panel(Overlay::Kind kind, QWidget* parent) : QWidget(parent), kind_(kind) {}

    // Walks the focus chain from the panel back round to itself, keeping its own tab-focusable
    // descendants in chain order.
    std::vector<QWidget*> focusables() const {
        std::vector<QWidget*> out;
        for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain())
            if (takesTabFocus(w, this)) out.push_back(w);
        return out;
    }

  protected:
    // Wraps within the panel. With three widgets and focus on the last, Tab gives (2+1)%3 = 0;
    // focus outside the list lands on the first for Tab and the last for Shift+Tab. Returning true
    // even with an empty list stops Qt from moving focus past the panel.
    bool focusNextPrevChild(bool next) override {
        const auto list = focusables();
        if (list.empty()) return true;
        const auto it = std::find(list.begin(), list.end(), window()->focusWidget());
        size_t index = 0;
        if (it != list.end()) {
            const size_t at = static_cast<size_t>(it - list.begin());
            index = next ? (at + 1) % list.size() : (at + list.size() - 1) % list.size();
        } else if (!next) {
            index = list.size() - 1;
        }
        list[index]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }

    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // Over the scrim a dark surface must be lifted to stay distinguishable from the screen below.
        const QColor window = palette().color(QPalette::Window);
        p.setBrush(window.lightnessF() < 0.5 ? mix(palette().color(QPalette::WindowText), window, raisedTint)
                                             : window);
        // For a sheet the rect reaches past the widget's bottom by the radius, so its lower
        // rounded corners are clipped away.
        QRectF r = rect();
        if (kind_ == Overlay::Kind::sheet) r.adjust(0, 0, 0, cornerRadius); // square bottom corners
        p.drawRoundedRect(r, cornerRadius, cornerRadius);
    }

  private:
    Overlay::Kind kind_;
};

// Direct children only, so overlays of nested hosts are not counted. The order is the host's child
// order.
std::vector<Overlay*> openOverlays(const QWidget* host) {
    std::vector<Overlay*> out;
    if (!host) return out;
    for (auto* o : host->findChildren<Overlay*>(Qt::FindDirectChildrenOnly))
        if (o->isOpen()) out.push_back(o);
    return out;
}

QCoro::Task<std::any> showOverlay(QWidget* context, Screen* content, Overlay::Kind kind,
                                  OverlayOptions options) {
    // These checks run before any task exists, so misuse throws at the call.
    if (!context || !content) throw std::logic_error("overlay without context or content");
    if (content->isPresented() || !content->isMounted()) throw std::logic_error("screen presented twice");
    // Parented to the host. It deletes itself through closeOverlay.
    auto* overlay = new Overlay(overlayHostFor(context), content, kind, options);
    return detail::outcomeTask(overlay->outcome());
}

} // namespace

void markOverlayHost(QWidget* host) {
    host->setProperty(hostProperty, true);
}

// The nearest marked widget from context upward, context included; without one, the top-level
// window.
QWidget* overlayHostFor(const QWidget* context) {
    if (!context) return nullptr;
    for (auto* w = context; w; w = w->parentWidget())
        if (w->property(hostProperty).toBool()) return const_cast<QWidget*>(w);
    return context->window();
}

int openOverlayCount(const QWidget* host) {
    return static_cast<int>(openOverlays(host).size());
}

// at is in within's coordinates. A left press and release go to the deepest child there, or to
// within itself. A disabled target gets nothing, and the release is skipped if the press destroyed
// the target.
void clickAt(QWidget* within, QPoint at) {
    if (!within || !within->isVisible() || !within->rect().contains(at)) return;
    QWidget* target = within->childAt(at);
    if (!target) target = within;
    if (!target->isEnabled()) return;
    QPointer<QWidget> alive(target);
    const QPointF local = target->mapFrom(within, at);
    const QPointF global = within->mapToGlobal(QPointF(at));
    QMouseEvent press(QEvent::MouseButtonPress, local, local, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
    if (!alive) return;
    QMouseEvent release(QEvent::MouseButtonRelease, local, local, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(target, &release);
}

void dismissOverlays(QWidget* host) {
    auto list = openOverlays(host);
    // From the last open overlay back to the first. Each one is re-checked through a QPointer
    // before its content is dismissed.
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        QPointer<Overlay> overlay = *it;
        if (overlay && overlay->content()) overlay->content()->dismiss();
    }
}

QCoro::Task<std::any> showDialogAny(QWidget* context, Screen* content, OverlayOptions options) {
    return showOverlay(context, content, Overlay::Kind::dialog, options);
}

QCoro::Task<std::any> showSheetAny(QWidget* context, Screen* content, OverlayOptions options) {
    return showOverlay(context, content, Overlay::Kind::sheet, options);
}

Overlay::Overlay(QWidget* host, Screen* content, Kind kind, OverlayOptions options)
    : QWidget(host), host_(host), kind_(kind), options_(options), panel_(new Panel(kind, this)),
      content_(content) {
    // present comes first so that closing or destroying the content reaches closeOverlay. The
    // focus widget is saved before focusContent moves it, for closeOverlay to restore.
    outcome_ = content->present({[this] { closeOverlay(); }, [this] { closeOverlay(); }});
    setAccessibleName(QCoreApplication::translate("Kit", "Dismiss"));
    previousFocus_ = host->window()->focusWidget();
    auto* layout = new QVBoxLayout(panel_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    // The host filter follows resizes; the panel filter catches the panel's layout requests.
    host->installEventFilter(this);
    panel_->installEventFilter(this);
    setGeometry(host->rect());
    show();
    raise();
    layoutPanel();
    focusContent();
}

Screen* Overlay::content() const {
    return content_.data();
}

Overlay::~Overlay() {
    // The content dies with the panel after this body: it must not call back into this overlay.
    if (content_) content_->forgetPresenter();
}

bool Overlay::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        event->accept(); // Escape belongs to the overlay, not to a window shortcut underneath
        return true;
    }
    if (event->type() == QEvent::LayoutRequest) layoutPanel();
    return QWidget::event(event);
}

bool Overlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == host_ && event->type() == QEvent::Resize) setGeometry(host_->rect());
    if (watched == panel_ && event->type() == QEvent::LayoutRequest) layoutPanel();
    return QWidget::eventFilter(watched, event);
}

void Overlay::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, scrimAlpha));
}

void Overlay::resizeEvent(QResizeEvent*) {
    layoutPanel();
}

void Overlay::mousePressEvent(QMouseEvent* event) {
    pressedOutside_ = !panel_->geometry().contains(event->position().toPoint());
    event->accept();
}

void Overlay::mouseReleaseEvent(QMouseEvent* event) {
    const bool outside = !panel_->geometry().contains(event->position().toPoint());
    event->accept();
    // Only a press and a release both outside the panel count, so a drag from the panel onto the
    // scrim does nothing. The flag is cleared on every release.
    if (!std::exchange(pressedOutside_, false) || !outside) return;
    if (options_.dismissible) {
        if (content_) content_->dismiss();
    } else if (std::exchange(options_.keepFirstClick, false) && host_) {
        keptClick_ = mapTo(host_, event->position().toPoint());
    }
}

void Overlay::keyPressEvent(QKeyEvent* event) {
    event->accept(); // keys never fall through to the screens underneath
    if (event->key() == Qt::Key_Escape && options_.dismissible && content_) content_->dismiss();
}

void Overlay::wheelEvent(QWheelEvent* event) {
    event->accept();
}

// A dialog's width is its hint clamped to 280..560 within the area less 24 px per side; its height
// is the height for that width, capped the same way, and it is centred. For example, 800 by 600
// with a hint of 700 gives width 560 and height at most 552. A sheet is at most 640 wide, centred,
// pinned to the bottom, with at least 48 px above it.
void Overlay::layoutPanel() {
    const QRect area = rect();
    auto heightFor = [this](int w) {
        const int h = panel_->heightForWidth(w);
        return h >= 0 ? h : panel_->sizeHint().height();
    };
    if (kind_ == Kind::dialog) {
        const int maxW = std::max(0, area.width() - 2 * dialogMargin);
        const int maxH = std::max(0, area.height() - 2 * dialogMargin);
        const int w = std::clamp(panel_->sizeHint().width(), std::min(dialogMinWidth, maxW),
                                 std::min(dialogMaxWidth, maxW));
        const int h = std::min(heightFor(w), maxH);
        panel_->setGeometry(QStyle::alignedRect(layoutDirection(), Qt::AlignCenter, QSize(w, h), area));
    } else {
        const int w = std::min(area.width(), sheetMaxWidth);
        const int h = std::min(heightFor(w), std::max(0, area.height() - sheetTopGap));
        panel_->setGeometry((area.width() - w) / 2, area.height() - h, w, h);
    }
}

void Overlay::focusContent() {
    // Content with a focus proxy takes focus through that proxy.
    if (content_ && content_->focusProxy()) {
        content_->setFocus(Qt::OtherFocusReason);
        return;
    }
    // A field takes the focus at once; answers wait for Tab, so no button starts out ringed as if chosen.
    for (QWidget* w : static_cast<Panel*>(panel_)->focusables()) {
        if (!qobject_cast<QAbstractButton*>(w)) {
            w->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    panel_->setFocus(Qt::OtherFocusReason);
}

void Overlay::closeOverlay() {
    // Both content callbacks can arrive; the flag makes the body run once. The host filter goes at
    // once, so later host resizes no longer touch this widget.
    if (closing_) return;
    closing_ = true;
    if (host_) host_->removeEventFilter(this);
    QWidget* focus = window()->focusWidget();
    // Taken before hide, which can move focus away from the overlay.
    const bool heldFocus = !focus || focus == this || isAncestorOf(focus);
    hide();
    // Focus returns only if the overlay held it and the saved widget still exists, is mounted and
    // is visible.
    if (heldFocus && previousFocus_ && isMounted(previousFocus_) && previousFocus_->isVisible())
        previousFocus_->setFocus(Qt::OtherFocusReason);
    if (keptClick_ && host_) {
        // After the answer's own click has been handled, and with this scrim out of the way.
        QPointer<QWidget> host = host_;
        const QPoint at = *keptClick_;
        // With the host as context, the queued call is dropped if the host is gone. The click is
        // skipped while another overlay is open.
        QTimer::singleShot(0, host, [host, at] {
            if (host && openOverlayCount(host) == 0) clickAt(host, at);
        });
    }
    // Deferred, since this runs from inside the content's callbacks.
    deleteLater();
}

} // namespace kit
