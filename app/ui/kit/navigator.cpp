/*
 * Keeps the routes as QPointer<Screen> beside a QStackedWidget that shows the last one. present
 * gives each screen two callbacks, one for closing and one for being destroyed, both ending in
 * removeRoute, and gets back the Outcome that pushAny turns into a task. showTop then selects the
 * top widget and settles keyboard focus. pop finishes the top screen. popAbove and replaceRoot
 * dismiss screens from the top and drop any entry that did not remove itself. routesChanged is
 * emitted from present and removeRoute.
 */
#include "app/ui/kit/navigator.h"

#include "app/ui/kit/overlay.h"
#include "app/ui/kit/screen.h"

#include <QApplication>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <stdexcept>

namespace kit {

Navigator::Navigator(QWidget* parent) : QWidget(parent), stack_(new QStackedWidget(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(stack_);
    markOverlayHost(this);
}

Navigator::~Navigator() {
    // The screens die with the stack widget after this body; they must not call back into a navigator
    // whose members are gone. Their awaiters still complete (with no result) from ~Screen.
    for (auto& route : routes_)
        if (route) route->forgetPresenter();
}

Navigator* Navigator::of(const QWidget* widget) {
    for (auto* w = widget; w; w = w->parentWidget())
        if (auto* nav = qobject_cast<const Navigator*>(w)) return const_cast<Navigator*>(nav);
    return nullptr;
}

QCoro::Task<std::any> Navigator::pushAny(Screen* screen) {
    std::shared_ptr<detail::Outcome> outcome;
    present(screen, &outcome); // throws here, at the call, not inside the task
    return detail::outcomeTask(std::move(outcome));
}

void Navigator::open(Screen* screen) {
    present(screen, nullptr);
}

void Navigator::present(Screen* screen, std::shared_ptr<detail::Outcome>* outcome) {
    if (!screen) throw std::logic_error("null screen");
    // The first callback is for a screen that closed normally, which is hidden and deleted later.
    // The second is for one already being destroyed, which must not be deleted again.
    auto result = screen->present({
        [this, screen] { removeRoute(screen, false); },
        [this, screen] { removeRoute(screen, true); },
    });
    if (outcome) *outcome = std::move(result);
    stack_->addWidget(screen);
    routes_.emplace_back(screen);
    showTop();
    emit routesChanged();
}

bool Navigator::pop(std::any result) {
    // Nothing is removed from routes_ here; finishAny hands the top screen its result. A top entry
    // whose screen is already gone still answers true.
    if (routes_.size() <= 1) return false;
    Screen* screen = top();
    if (screen && screen->isBusy()) return false;
    if (screen) screen->finishAny(std::move(result));
    return true;
}

bool Navigator::maybePop() {
    if (routes_.size() <= 1) return false;
    // A busy or held route counts as handled (true), so the back request is not passed on. Only a
    // list of one route or none gives false.
    if (Screen* screen = top(); screen && (screen->isBusy() || !screen->allowPop())) return true;
    return pop();
}

// With routes A, B, C, D and keep B, D and then C are dismissed. If C is busy, the loop stops with
// C on top and the answer is false. An unknown keep also gives false, after the overlays are
// already dismissed.
bool Navigator::popAbove(Screen* keep) {
    dismissOverlays(this);
    const auto kept = std::find(routes_.begin(), routes_.end(), keep);
    if (kept == routes_.end()) return false;
    const auto keepAt = kept - routes_.begin();
    while (static_cast<qsizetype>(routes_.size()) > keepAt + 1) {
        Screen* screen = routes_.back();
        if (screen && screen->isBusy()) break;
        if (screen) screen->dismiss();
        // A route that was already closed is no longer connected to us; drop it directly.
        if (!routes_.empty() && routes_.back() == screen) routes_.pop_back();
    }
    showTop();
    return top() == keep;
}

bool Navigator::popToFirst() {
    // An empty list counts as success.
    return routes_.empty() || popAbove(routes_.front());
}

bool Navigator::replaceRoot(Screen* home) {
    if (!home) throw std::logic_error("null screen");
    // Checked before anything is dismissed, so a busy route anywhere leaves the whole stack
    // untouched. home is deleted because ownership was handed over.
    if (std::any_of(routes_.begin(), routes_.end(),
                    [](const QPointer<Screen>& s) { return s && s->isBusy(); })) {
        delete home;
        return false;
    }
    dismissOverlays(this);
    while (!routes_.empty()) {
        Screen* screen = routes_.back();
        if (screen) screen->dismiss();
        if (!routes_.empty() && routes_.back() == screen) routes_.pop_back();
    }
    open(home);
    return true;
}

Screen* Navigator::top() const {
    return routes_.empty() ? nullptr : routes_.back().data();
}

Screen* Navigator::routeAt(int index) const {
    // Null for an index out of range or for a route whose screen is already gone.
    return index >= 0 && index < depth() ? routes_[static_cast<size_t>(index)].data() : nullptr;
}

void Navigator::removeRoute(Screen* screen, bool destroyed) {
    // An unknown screen is ignored, so a second callback for the same screen does nothing.
    auto it = std::find(routes_.begin(), routes_.end(), screen);
    if (it == routes_.end()) return;
    routes_.erase(it);
    stack_->removeWidget(screen);
    if (!destroyed) {
        screen->hide();
        screen->deleteLater();
    }
    showTop();
    emit routesChanged();
}

// Focus moves to the top screen when nothing has focus, when the navigator itself or a widget of
// another route has it, or when the focused widget is hidden. Focus elsewhere in the window stays
// put.
void Navigator::showTop() {
    Screen* screen = top();
    if (!screen) return;
    stack_->setCurrentWidget(screen);
    // Keyboard focus follows the top route, unless an overlay holds it or it lives outside the navigator.
    if (openOverlayCount(this) > 0) return;
    QWidget* focus = window()->focusWidget();
    if (!focus || focus == this || (isAncestorOf(focus) && !screen->isAncestorOf(focus)) ||
        !focus->isVisible())
        screen->setFocus(Qt::OtherFocusReason);
}

} // namespace kit
