/*
 * Implements the message bar as a rounded frame parented to the overlay host, holding one
 * word-wrapped label and a single-shot timer. showMessage finds the host and the nearest ground
 * colour set with setMessageGround, reuses a bar that is not closing or creates one, and calls
 * showText. showText picks the text colour, restarts the timer and places the bar. The bar
 * re-places itself when the host resizes or its own layout asks. dismiss, reached by the timer or
 * a click, hides the bar and schedules its deletion once.
 */
#include "app/ui/kit/message_bar.h"

#include "app/ui/kit/overlay.h"
#include "app/ui/kit/plain_text.h"
#include "app/ui/kit/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <stdexcept>

namespace kit {

namespace {
// Pixel sizes: the gap to the host's sides and bottom, the width range and the corner radius.
constexpr int margin = 16;
constexpr int minWidth = 288;
constexpr int maxWidth = 600;
constexpr int radius = 6;
const char* const groundProperty = "kitMessageGround";
constexpr double groundContrast = 3.0; // what a surface needs to be seen against what is around it

} // namespace

// Filtering the host's events lets a host resize move the bar. The label starts empty and gets its
// text in showText.
MessageBar::MessageBar(QWidget* host)
    : QFrame(host), host_(host), label_(plainLabel({}, this)), timer_(new QTimer(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    label_->setWordWrap(true);
    layout->addWidget(label_);
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, &MessageBar::dismiss);
    host->installEventFilter(this);
}

// By default the surface is the text colour and the text is the window colour. They swap only when
// a ground is set, the window colour contrasts more with it than the text colour does, and the
// text colour's contrast is under 3.0. An example is a dark terminal ground under a light theme,
// where the bar turns light.
std::pair<QColor, QColor> MessageBar::colours() const {
    // The inverse surface, unless what lies under the bar is of its own lightness: then the window's.
    const QColor inverse = palette().color(QPalette::WindowText);
    const QColor window = palette().color(QPalette::Window);
    if (ground_.isValid() && contrastRatio(inverse, ground_) < contrastRatio(window, ground_) &&
        contrastRatio(inverse, ground_) < groundContrast)
        return {window, inverse};
    return {inverse, window};
}

void MessageBar::showText(const QString& text, std::chrono::milliseconds duration, const QColor& ground) {
    ground_ = ground;
    QPalette p = label_->palette();
    // Only the label's palette changes. The surface itself is painted from colours().first in
    // paintEvent.
    p.setColor(QPalette::WindowText, colours().second);
    label_->setPalette(p);
    label_->setText(text);
    timer_->stop();
    // A negative duration such as untilClicked leaves the timer stopped, so the bar stays until
    // clicked or dismissed. A zero duration still starts it and dismisses on the next loop turn.
    if (duration >= std::chrono::milliseconds(0)) {
        timer_->setInterval(duration);
        timer_->start();
    }
    show();
    raise();
    // place reads the size hint for the text just set.
    place();
}

QString MessageBar::text() const {
    return label_->text();
}

void MessageBar::dismiss() {
    // The timer and a click can both reach here. showMessage skips closing bars, so a later
    // message gets a new bar rather than one already queued for deletion.
    if (closing_) return;
    closing_ = true;
    timer_->stop();
    hide();
    deleteLater();
}

bool MessageBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == host_ && event->type() == QEvent::Resize) place();
    return QFrame::eventFilter(watched, event);
}

bool MessageBar::event(QEvent* event) {
    // A new text changes the label's size hint and arrives as a layout request, so the bar is
    // resized and re-centred.
    if (event->type() == QEvent::LayoutRequest) place();
    return QFrame::event(event);
}

void MessageBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colours().first);
    p.drawRoundedRect(QRectF(rect()), radius, radius);
}

void MessageBar::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    dismiss();
}

// The width is the size hint clamped to 288..600, with both bounds cut to the host width less the
// margins. For example, a 400-wide host allows 368, so a hint of 500 becomes 368; a 200-wide host
// forces 168. The height follows that width for wrapped text. The bar is centred horizontally, 16
// px above the bottom.
void MessageBar::place() {
    if (!host_) return;
    const QRect area = host_->rect();
    const int available = std::max(0, area.width() - 2 * margin);
    const int w =
        std::clamp(sizeHint().width(), std::min(minWidth, available), std::min(maxWidth, available));
    int h = heightForWidth(w);
    // heightForWidth is negative when the layout has no width-dependent height; the plain size
    // hint is used then.
    if (h < 0) h = sizeHint().height();
    setGeometry((area.width() - w) / 2, area.height() - margin - h, w, h);
}

void setMessageGround(QWidget* area, const QColor& ground) {
    area->setProperty(groundProperty, ground);
}

MessageBar* showMessage(QWidget* context, const QString& text, std::chrono::milliseconds duration) {
    if (!context) throw std::logic_error("message without context");
    QWidget* host = overlayHostFor(context);
    QColor ground;
    // Walks from context up to the host, host excluded, and keeps the first valid ground. The
    // host's own ground is consulted only after that.
    for (const QWidget* w = context; w && w != host && !ground.isValid(); w = w->parentWidget())
        ground = w->property(groundProperty).value<QColor>();
    if (!ground.isValid()) ground = host->property(groundProperty).value<QColor>();
    MessageBar* bar = nullptr;
    // Takes the last open bar among the host's direct children, so a new message replaces the
    // shown text instead of stacking a second bar.
    for (auto* b : host->findChildren<MessageBar*>(Qt::FindDirectChildrenOnly))
        if (!b->isClosing()) bar = b;
    if (!bar) bar = new MessageBar(host);
    bar->showText(text, duration, ground);
    return bar;
}

} // namespace kit
