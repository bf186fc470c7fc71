/*
 * Each screen owns one Outcome, which it hands once to its presenter through present() and settles
 * when it finishes or is destroyed. The presenter's finished or destroyed callback runs first, and
 * the presentation is cleared before either runs, so each runs at most once.
 */
#include "app/ui/kit/screen.h"

#include "app/ui/kit/navigator.h"
#include "app/ui/kit/outcome.h"

#include <stdexcept>

namespace kit {

Screen::Screen(QWidget* parent) : QWidget(parent), outcome_(std::make_shared<detail::Outcome>()) {}

Screen::~Screen() {
    // Only a screen still open under a presenter reports its destruction; a finished one already
    // ran finished.
    const bool wasShownByPresenter = presented_ && !closed_;
    closed_ = true;
    // Settles with an empty value, as dismiss() does.
    outcome_->settle(std::any());
    if (wasShownByPresenter && presentation_.destroyed) {
        auto destroyed = std::move(presentation_.destroyed);
        // Cleared before the call, so the callback cannot run a second time.
        presentation_ = {};
        destroyed();
    }
}

void Screen::finishAny(std::any value) {
    if (closed_) return;
    closed_ = true;
    auto outcome = outcome_; // the presenter may delete this screen
    auto finished = std::move(presentation_.finished);
    presentation_ = {};
    if (finished) finished();
    outcome->settle(std::move(value));
}

std::shared_ptr<detail::Outcome> Screen::present(Presentation presentation) {
    // A screen that was finished before being presented is refused too.
    if (presented_ || closed_) throw std::logic_error("screen presented twice");
    presented_ = true;
    presentation_ = std::move(presentation);
    return outcome_;
}

Navigator* Screen::navigator() const {
    return Navigator::of(this);
}

} // namespace kit
