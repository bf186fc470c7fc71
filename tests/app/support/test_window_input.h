// Input as the window system delivers it: the event enters through the window's queue and reaches the
// widget as a spontaneous event, so that Qt's own handling before any filter (wheel focus, propagation to
// the parents) takes part, as it does for a user's mouse.
#pragma once

#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QPoint>
#include <QPointF>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringList>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <functional>
#include <vector>

// The window system's entry for input. Its header is not installed with this Qt; the function is exported.
class QWindowSystemInterface {
  public:
    static bool handleWheelEvent(QWindow* window, const QPointF& local, const QPointF& global,
                                 QPoint pixelDelta, QPoint angleDelta,
                                 Qt::KeyboardModifiers mods = Qt::NoModifier,
                                 Qt::ScrollPhase phase = Qt::NoScrollPhase,
                                 Qt::MouseEventSource source = Qt::MouseEventNotSynthesized);
};

namespace input {

// One notch of the wheel (negative: towards the user, the page moves down) over `at` of `over`.
inline void turnWheel(QWidget* over, int delta = -120, QPoint at = QPoint(-1, -1)) {
    QWidget* top = over->window();
    const QPoint local = at == QPoint(-1, -1) ? over->rect().center() : at;
    const QPointF inWindow = over->mapTo(top, local);
    QWindowSystemInterface::handleWheelEvent(top->windowHandle(), inWindow, top->mapToGlobal(inWindow), {},
                                             {0, delta});
    QCoreApplication::processEvents();
}

// The visible controls of `page` whose value a wheel turn can change, in the order of their creation.
// Turns the wheel over `w` once it is in view (up where the page can still go down, else down): whether
// the page scrolled. `settle` runs the queued events after each step.
inline bool wheelScrollsPage(QScrollArea* area, QWidget* w, const std::function<void()>& settle) {
    QScrollBar* bar = area->verticalScrollBar();
    area->ensureWidgetVisible(w);
    settle();
    const int scrolled = bar->value();
    const int delta = scrolled < bar->maximum() ? -120 : 120;
    turnWheel(w, delta);
    settle();
    return delta < 0 ? bar->value() > scrolled : bar->value() < scrolled;
}

inline std::vector<QWidget*> wheelValueControls(QWidget* page) {
    std::vector<QWidget*> out;
    for (auto* w : page->findChildren<QWidget*>())
        if ((qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w) ||
             qobject_cast<QAbstractSlider*>(w)) &&
            !w->inherits("QScrollBar") && w->isVisibleTo(page))
            out.push_back(w);
    return out;
}

// What such a control shows.
inline QString valueText(QWidget* w) {
    if (auto* c = qobject_cast<QComboBox*>(w)) return QString::number(c->currentIndex()) + c->currentText();
    if (auto* s = qobject_cast<QAbstractSpinBox*>(w)) return s->text();
    return QString::number(static_cast<QAbstractSlider*>(w)->value());
}

// Opens the drop-down `box` with a click, as the user does; the list that shows.
inline QAbstractItemView* openDropDown(QComboBox* box) {
    QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
    QCoreApplication::processEvents();
    return box->view()->isVisible() ? box->view() : nullptr;
}

// The items of the open list of `box` that are not wholly in view, by text; the list's scroll arrows count
// as covering what lies under them.
inline QStringList itemsOutOfView(QComboBox* box) {
    QAbstractItemView* view = box->view();
    QRect room = view->viewport()->rect();
    for (QWidget* w : view->window()->findChildren<QWidget*>())
        if (w->inherits("QComboBoxPrivateScroller") && w->isVisible()) {
            const QRect arrow(view->viewport()->mapFrom(view->window(), w->pos()), w->size());
            if (arrow.center().y() < room.center().y())
                room.setTop(std::max(room.top(), arrow.bottom() + 1));
            else
                room.setBottom(std::min(room.bottom(), arrow.top() - 1));
        }
    QStringList out;
    for (int row = 0; row < box->count(); ++row) {
        const QRect item = view->visualRect(box->model()->index(row, box->modelColumn()));
        if (!room.contains(item)) out << box->itemText(row);
    }
    return out;
}

} // namespace input
