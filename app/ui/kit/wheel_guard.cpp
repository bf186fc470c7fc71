#include "app/ui/kit/wheel_guard.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QSlider>
#include <QWheelEvent>

namespace kit {
namespace {

bool valueControl(const QObject* o) {
    return qobject_cast<const QComboBox*>(o) || qobject_cast<const QAbstractSpinBox*>(o) ||
           qobject_cast<const QSlider*>(o); // not scroll bars: those keep the wheel
}

// Qt hands a wheel-focus widget the focus when a real wheel turn reaches it, before any filter sees the
// turn: such a control would always look focused. Click and Tab still focus it.
void dropWheelFocus(QWidget* w) {
    const Qt::FocusPolicy policy = w->focusPolicy();
    if ((policy & Qt::WheelFocus) == Qt::WheelFocus) w->setFocusPolicy(Qt::StrongFocus);
}

class WheelGuard : public QObject {
  public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Polish && watched->isWidgetType() && valueControl(watched)) {
            dropWheelFocus(static_cast<QWidget*>(watched));
            return false;
        }
        if (event->type() != QEvent::Wheel || !watched->isWidgetType()) return false;
        auto* w = static_cast<QWidget*>(watched);
        if (!valueControl(w) || w->hasFocus()) return false;
        // Hand the event on to the parents as Qt does with an ignored one, until one takes it: the nearest
        // scroll area scrolls. (Qt does not pass a sent wheel event on by itself.)
        auto* wheel = static_cast<QWheelEvent*>(event);
        for (QWidget* parent = w->parentWidget(); parent; parent = parent->parentWidget()) {
            const QPointF at = parent->mapFromGlobal(wheel->globalPosition());
            QWheelEvent moved(at, wheel->globalPosition(), wheel->pixelDelta(), wheel->angleDelta(),
                              wheel->buttons(), wheel->modifiers(), wheel->phase(), wheel->inverted(),
                              wheel->source());
            moved.setAccepted(true);
            QCoreApplication::sendEvent(parent, &moved);
            if (moved.isAccepted() || parent->isWindow()) break;
        }
        return true;
    }
};

} // namespace

void installWheelGuard(QApplication& app) {
    static const char* const key = "nuvrelWheelGuard";
    if (app.property(key).toBool()) return;
    app.setProperty(key, true);
    app.installEventFilter(new WheelGuard(&app));
    // Controls polished before the guard came keep their policy otherwise.
    for (QWidget* w : QApplication::allWidgets())
        if (valueControl(w)) dropWheelFocus(w);
}

} // namespace kit
