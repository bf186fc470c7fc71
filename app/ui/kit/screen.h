// Base of everything the kit presents: a navigator route, the content of an in-window dialog or of a
// bottom sheet. A screen ends itself with finish(value) (or dismiss() for "no answer"); whoever awaited
// its presentation then receives the value. A screen that is popped, dismissed or destroyed is no longer
// mounted: code that resumes after a co_await checks kit::Mounted before touching the screen again.
#pragma once

#include <QWidget>
#include <any>
#include <functional>
#include <memory>

namespace kit {

class Navigator;
namespace detail {
class Outcome;
}

class Screen : public QWidget {
    Q_OBJECT
  public:
    explicit Screen(QWidget* parent = nullptr);
    ~Screen() override;

    // Ends this screen with a result (value) or with none (dismiss). Only the first call counts.
    template <class T> void finish(T value) { finishAny(std::any(std::move(value))); }
    void finishAny(std::any value);
    void dismiss() { finishAny(std::any()); }

    // Asked by Navigator::maybePop (a back request) when this screen is the top route: false holds the
    // request, and the screen then leaves by itself once it is ready.
    virtual bool allowPop() { return true; }
    // True while the screen runs work that must not be cut off (a send under way): no navigation removes
    // it then, neither a back request nor popToFirst or bringing another screen to the front; it leaves by
    // itself once the work is done.
    virtual bool isBusy() const { return false; }

    // False once the screen has been finished, popped, dismissed or is being destroyed.
    bool isMounted() const { return !closed_; }
    // The navigator this screen is shown in (as a route or inside one of its overlays), or nullptr.
    Navigator* navigator() const;

    // For presenters (Navigator, overlays): hands out the result channel once and installs the callbacks
    // run when the screen finishes or is destroyed while presented.
    struct Presentation {
        std::function<void()> finished;  // after finish(): the presenter takes the screen away
        std::function<void()> destroyed; // from ~Screen: the presenter forgets the screen
    };
    std::shared_ptr<detail::Outcome> present(Presentation presentation);
    bool isPresented() const { return presented_; }
    // A presenter that goes away first calls this, so the screen never calls back into it.
    void forgetPresenter() { presentation_ = {}; }

  private:
    std::shared_ptr<detail::Outcome> outcome_;
    Presentation presentation_;
    bool presented_ = false;
    bool closed_ = false;
};

} // namespace kit
