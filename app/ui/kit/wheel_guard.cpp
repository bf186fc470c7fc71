#include "app/ui/kit/wheel_guard.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QSlider>
#include <QWheelEvent>

namespace kit {
namespace {

class WheelGuard : public QObject {
  public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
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

  private:
    static bool valueControl(QWidget* w) {
        return qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w) ||
               qobject_cast<QSlider*>(w); // not scroll bars: those keep the wheel
    }
};

} // namespace

void installWheelGuard(QApplication& app) {
    static const char* const key = "nuvrelWheelGuard";
    if (app.property(key).toBool()) return;
    app.setProperty(key, true);
    app.installEventFilter(new WheelGuard(&app));
}

} // namespace kit
