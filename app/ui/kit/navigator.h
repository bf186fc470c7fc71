// The stack of screens (routes) that fills the window; only the top one is shown. Screens await each
// other: `auto host = co_await navigator->push<Host>(new PickHostScreen(...));` completes when the pushed
// screen leaves the stack, with its finish() value or with std::nullopt (popped without a value, removed
// by popToFirst/replaceRoot, destroyed, or the navigator went away). The navigator is also the host of
// the in-window overlays (dialogs, sheets, message bar), so whatever covers it covers those too.
#pragma once

#include "app/ui/kit/outcome.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <any>
#include <optional>
#include <vector>

class QStackedWidget;

namespace kit {

class Screen;

class Navigator : public QWidget {
    Q_OBJECT
  public:
    explicit Navigator(QWidget* parent = nullptr);
    ~Navigator() override;

    // The navigator that shows `widget` (the widget itself, an ancestor, or nullptr).
    static Navigator* of(const QWidget* widget);

    // Shows `screen` on top and takes ownership of it. Throws std::logic_error for a null screen or one
    // that is already presented. The screen is on the stack when the call returns; awaiting is optional.
    QCoro::Task<std::any> pushAny(Screen* screen);
    template <class T> QCoro::Task<std::optional<T>> push(Screen* screen) {
        return detail::typedResult<T>(pushAny(screen));
    }
    // Push without a result.
    void open(Screen* screen);

    // Ends the top route with `result`. The first route and a busy one (Screen::isBusy) are never popped:
    // false then.
    bool pop(std::any result = {});
    // A back request: pops the top route unless it is busy or holds the request (Screen::allowPop). True
    // when a route was popped or the request is held.
    bool maybePop();
    // Dismisses the open dialogs and sheets, then pops the routes above `keep` from the top down; a busy
    // route stops it there, with everything below it. True when `keep` is the top route then.
    bool popAbove(Screen* keep);
    // popAbove the first route.
    bool popToFirst();
    // Dismisses overlays and every route, then shows `home` as the only route. With a busy route nothing
    // changes (`home` is deleted) and the answer is false.
    bool replaceRoot(Screen* home);

    int depth() const { return static_cast<int>(routes_.size()); }
    bool canPop() const { return depth() > 1; }
    Screen* top() const;
    Screen* routeAt(int index) const;

  signals:
    void routesChanged();

  private:
    void present(Screen* screen, std::shared_ptr<detail::Outcome>* outcome);
    void removeRoute(Screen* screen, bool destroyed);
    void showTop();

    QStackedWidget* stack_;
    std::vector<QPointer<Screen>> routes_;
};

} // namespace kit
