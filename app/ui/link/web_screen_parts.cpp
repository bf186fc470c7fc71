/*
 * Builds the widgets that the browser-access screens share. addTitleBar and addColumn lay out a
 * screen from top to bottom: a title bar whose back button dismisses the screen when it is a
 * kit::Screen, then a scroll area holding a centred column whose layout the caller fills.
 * StatusRow is a frame with an optional leading widget, a title and subtitle, and at most one
 * trailing widget, which it owns and replaces. It emits clicked on a left-button release inside
 * itself. setWebSign paints each sign as a vector drawing on a 24-unit grid into a double-density
 * pixmap, and statusMark is a coloured text label.
 */
#include "app/ui/link/web_screen_parts.h"

#include "app/l10n/texts_common.h"
#include "app/ui/kit/plain_text.h"
#include "app/ui/kit/screen.h"
#include "app/ui/kit/styles.h"
#include "app/ui/kit/title_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <numbers>

namespace weblink {

QLabel* addTitleBar(QWidget* screen, QBoxLayout* layout, const QString& title) {
    auto* bar = new kit::TitleBar(screen);
    bar->setBackText(CommonTexts().commonBack());
    // Only a kit::Screen can be dismissed; any other widget gets a back button that is not
    // connected.
    if (auto* s = qobject_cast<kit::Screen*>(screen))
        QObject::connect(bar->back(), &QToolButton::clicked, s, [s] { s->dismiss(); });
    QLabel* label = bar->title();
    kit::setPlainText(label, title);
    label->setObjectName(QStringLiteral("screenTitle"));
    layout->addWidget(bar);
    return label;
}

QVBoxLayout* addColumn(QWidget* screen, QBoxLayout* layout) {
    auto* scroll = new QScrollArea(screen);
    scroll->setFrameShape(QFrame::NoFrame);
    // Resizable, so the page follows the viewport's width and the column can centre within it.
    scroll->setWidgetResizable(true);
    auto* page = new QWidget(scroll);
    auto* pageLayout = new QHBoxLayout(page);
    auto* column = new QWidget(page);
    // Caps the column at contentWidth; in a wider window, the AlignHCenter below leaves equal
    // space on each side.
    column->setMaximumWidth(contentWidth);
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(16, 8, 16, 16);
    columnLayout->setSpacing(10);
    // Stretch 1 with AlignTop keeps the column at the top instead of spreading it over the page's
    // height.
    pageLayout->addWidget(column, 1, Qt::AlignTop | Qt::AlignHCenter);
    scroll->setWidget(page);
    layout->addWidget(scroll, 1);
    return columnLayout;
}

StatusRow::StatusRow(QWidget* lead, QWidget* parent) : QFrame(parent) {
    layout_ = new QHBoxLayout(this);
    layout_->setContentsMargins(8, 6, 8, 6);
    if (lead) {
        // The row takes ownership of the lead, wherever it was created.
        lead->setParent(this);
        layout_->addWidget(lead, 0, Qt::AlignVCenter);
    }
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    title_ = kit::plainLabel(QString(), this);
    title_->setObjectName(QStringLiteral("rowTitle"));
    subtitle_ = kit::plainLabel(QString(), this);
    subtitle_->setObjectName(QStringLiteral("rowSubtitle"));
    subtitle_->setWordWrap(true);
    kit::setTextRole(subtitle_, kit::TextRole::caption);
    texts->addWidget(title_);
    texts->addWidget(subtitle_);
    // Stretch 1 gives the texts all the spare width, which pushes the trailing widget to the right
    // edge.
    layout_->addLayout(texts, 1);
}

void StatusRow::setTexts(const QString& title, const QString& subtitle) {
    kit::setPlainText(title_, title);
    kit::setPlainText(subtitle_, subtitle);
    // An empty subtitle is hidden rather than left as an empty line under the title.
    subtitle_->setVisible(!subtitle.isEmpty());
}

void StatusRow::setTrailing(QWidget* widget) {
    // Passing the current widget again must return here, or it would be deleted and then reused.
    if (trailing_ == widget) return;
    delete trailing_;
    trailing_ = widget;
    if (widget) {
        // Reparenting makes the row own the widget, so the next setTrailing or the row's deletion
        // frees it. setParent leaves a widget hidden, hence the show().
        widget->setParent(this);
        layout_->addWidget(widget, 0, Qt::AlignVCenter);
        widget->show();
    }
}

void StatusRow::mouseReleaseEvent(QMouseEvent* event) {
    QFrame::mouseReleaseEvent(event);
    // A click counts only when the left button is released inside the row, so a press dragged out
    // and released elsewhere emits nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
}

namespace {

// One chain link on a 24 grid: a rounded bar from `a` to `b`, as wide as `w`.
void drawChainLink(QPainter& p, QPointF a, QPointF b, double w) {
    QPainterPath bar;
    const QPointF d = b - a;
    const double len = std::hypot(d.x(), d.y());
    // The bar is built along the x axis from the origin, reaching half a width before a and half a
    // width past b, so its rounded ends cap both points. From a (5.5, 18.5) to b (12, 12), len =
    // hypot(6.5, 6.5) ≈ 9.19.
    bar.addRoundedRect(QRectF(-w / 2, -w / 2, len + w, w), w / 2, w / 2);
    p.save();
    p.translate(a);
    // Moves the bar to a and turns it toward b; for the example above, atan2(-6.5, 6.5) gives -45
    // degrees.
    p.rotate(std::atan2(d.y(), d.x()) * 180.0 / std::numbers::pi);
    p.drawPath(bar);
    p.restore();
}

} // namespace

void setWebSign(QLabel* label, WebSign sign, const QColor& color, int size) {
    // Drawn at twice the pixels with a device pixel ratio of 2, so the sign stays `size` logical
    // pixels square but is sharp on high-density screens; size 24 gives a 48×48 pixmap.
    QPixmap pm(size * 2, size * 2);
    pm.setDevicePixelRatio(2);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Every shape is given in 24-unit coordinates and u scales it: size 24 gives u = 1, size 36
    // gives 1.5. The 1.8 pen width is in the same units, so the stroke scales with the sign.
    const double u = size / 24.0;
    p.scale(u, u);
    p.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    switch (sign) {
    case WebSign::browser:
        p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
        // A narrow ellipse inside the circle forms the globe's meridian; the three lines are its
        // equator and two parallels.
        p.drawEllipse(QPointF(12, 12), 4, 9.5);
        p.drawLine(QPointF(2.5, 12), QPointF(21.5, 12));
        p.drawLine(QPointF(4.2, 7), QPointF(19.8, 7));
        p.drawLine(QPointF(4.2, 17), QPointF(19.8, 17));
        break;
    case WebSign::viewOnly: {
        // The eye's outline is two quadratic curves between the points at x 2 and x 22. The brush
        // is set to the colour only afterwards, so just the pupil is filled.
        QPainterPath eye(QPointF(2, 12));
        eye.quadTo(QPointF(12, 2), QPointF(22, 12));
        eye.quadTo(QPointF(12, 22), QPointF(2, 12));
        p.drawPath(eye);
        p.setBrush(color);
        p.drawEllipse(QPointF(12, 12), 3, 3);
        break;
    }
    case WebSign::linked:
        drawChainLink(p, QPointF(5.5, 18.5), QPointF(12, 12), 6);
        drawChainLink(p, QPointF(12, 12), QPointF(18.5, 5.5), 6);
        break;
    case WebSign::unlinked:
        // Unlinked draws only the outer halves of the two links, and the two short strokes between
        // them mark the break.
        drawChainLink(p, QPointF(4, 20), QPointF(8.5, 15.5), 6);
        drawChainLink(p, QPointF(15.5, 8.5), QPointF(20, 4), 6);
        p.drawLine(QPointF(10.5, 9), QPointF(9, 7.5));
        p.drawLine(QPointF(15, 13.5), QPointF(16.5, 15));
        break;
    }
    p.end();
    label->setPixmap(pm);
    // The fixed size stops layouts from stretching the label around the pixmap.
    label->setFixedSize(size, size);
}

QLabel* webSignLabel(WebSign sign, const QColor& color, int size, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("webSign"));
    setWebSign(label, sign, color, size);
    return label;
}

QLabel* statusMark(bool ok, QWidget* parent) {
    auto* mark = new QLabel(ok ? QStringLiteral("✓") : QStringLiteral("!"), parent);
    mark->setObjectName(ok ? QStringLiteral("markOk") : QStringLiteral("markFailed"));
    mark->setStyleSheet(ok ? QStringLiteral("color: #2e7d32; font-weight: bold;")
                           : QStringLiteral("color: #c62828; font-weight: bold;"));
    return mark;
}

} // namespace weblink
