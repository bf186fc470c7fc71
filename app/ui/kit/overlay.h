// In-window dialogs and bottom sheets: a scrim over the overlay host (normally the Navigator) with a
// panel holding a Screen. Nothing here opens a top-level window or runs a nested event loop: the calls
// return at once and the task completes when the content finishes. A click on the scrim and Escape
// dismiss (no result) unless the options say otherwise; Tab stays inside the panel; the focus goes back
// where it was when the overlay closes. Being children of the host, overlays are hidden with it.
#pragma once

#include "app/ui/kit/outcome.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <any>
#include <memory>
#include <optional>

namespace kit {

class Screen;

struct OverlayOptions {
    // A click on the scrim or Escape ends the overlay with no result.
    bool dismissible = true;
    // For a question that comes up by itself: the first click on the scrim of an overlay that is not
    // dismissible was meant for what lies under it (the question came up just before it), and reaches it
    // once the overlay has closed.
    bool keepFirstClick = false;
};

// Marks `host` as the widget that overlays opened from inside it are drawn over (the Navigator marks
// itself). Without a marked ancestor the context's window is used.
void markOverlayHost(QWidget* host);
QWidget* overlayHostFor(const QWidget* context);
// Dialogs and sheets open over `host` right now, and dismissing them (top-most first).
int openOverlayCount(const QWidget* host);
// A click of the left button at `at` (in `within`'s coordinates) on the widget that shows there now.
void clickAt(QWidget* within, QPoint at);
void dismissOverlays(QWidget* host);

// Show `content` (ownership passes to the overlay) centred in a card, or as a sheet along the bottom.
// Throw std::logic_error for a null context or content, or content that is already presented.
QCoro::Task<std::any> showDialogAny(QWidget* context, Screen* content, OverlayOptions options = {});
template <class T>
QCoro::Task<std::optional<T>> showDialog(QWidget* context, Screen* content, OverlayOptions options = {}) {
    return detail::typedResult<T>(showDialogAny(context, content, options));
}
QCoro::Task<std::any> showSheetAny(QWidget* context, Screen* content, OverlayOptions options = {});
template <class T>
QCoro::Task<std::optional<T>> showSheet(QWidget* context, Screen* content, OverlayOptions options = {}) {
    return detail::typedResult<T>(showSheetAny(context, content, options));
}

// The scrim that covers the host while a dialog or sheet is open.
class Overlay : public QWidget {
    Q_OBJECT
  public:
    enum class Kind { dialog, sheet };
    Overlay(QWidget* host, Screen* content, Kind kind, OverlayOptions options);
    ~Overlay() override;

    Kind kind() const { return kind_; }
    // False once the overlay has started closing (it is then hidden and deleted later).
    bool isOpen() const { return !closing_; }
    Screen* content() const;
    QWidget* panel() const { return panel_; }
    std::shared_ptr<detail::Outcome> outcome() const { return outcome_; }

  protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

  private:
    void layoutPanel();
    void focusContent();
    void closeOverlay();

    QPointer<QWidget> host_;
    Kind kind_;
    OverlayOptions options_;
    QWidget* panel_;
    QPointer<Screen> content_;
    QPointer<QWidget> previousFocus_;
    std::shared_ptr<detail::Outcome> outcome_;
    bool pressedOutside_ = false;
    bool closing_ = false;
    std::optional<QPoint> keptClick_; // in the host's coordinates
};

} // namespace kit
