/*
 * Implements FileDrop with a filter object parented to the target widget: attach creates it,
 * turning drops on, or swaps its handlers, and detach removes and deletes it. The filter takes the
 * target's drag events, accepts only drags whose data carries local file URLs, and calls the
 * handlers.
 */
#include "platform/plugins/linux/widget_file_drop.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace nuvrel::plugins {

namespace {

const char filterName[] = "nuvrel-file-drop";

// Lives as a child of its target, so it goes with it.
class DropFilter final : public QObject {
  public:
    DropFilter(QWidget* target, FileDrop::Handlers handlers)
        : QObject(target), handlers_(std::move(handlers)) {
        // The object name is how attach and detach find this filter again among the target's
        // direct children.
        setObjectName(QLatin1String(filterName));
        target->setAcceptDrops(true);
        target->installEventFilter(this);
    }
    void setHandlers(FileDrop::Handlers handlers) { handlers_ = std::move(handlers); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Only the target's own events are handled; anything else passes through.
        if (watched != parent()) return false;
        switch (event->type()) {
        case QEvent::DragEnter: {
            auto* e = static_cast<QDragEnterEvent*>(event);
            // A drag with no local path is refused and hovering_ stays false, so its move events
            // are ignored and no handler runs.
            if (WidgetFileDrop::localPaths(e->mimeData()).isEmpty()) {
                e->ignore();
                return true;
            }
            e->acceptProposedAction();
            hovering_ = true;
            if (handlers_.entered) handlers_.entered();
            return true;
        }
        case QEvent::DragMove: {
            auto* e = static_cast<QDragMoveEvent*>(event);
            if (hovering_)
                e->acceptProposedAction();
            else
                e->ignore();
            return true;
        }
        case QEvent::DragLeave:
            // left fires only for a drag that was accepted on entry.
            if (hovering_ && handlers_.left) handlers_.left();
            hovering_ = false;
            return true;
        case QEvent::Drop: {
            auto* e = static_cast<QDropEvent*>(event);
            const QStringList paths = WidgetFileDrop::localPaths(e->mimeData());
            // hovering_ is reset first so that the next drag starts clean, even when this drop is
            // refused.
            hovering_ = false;
            if (paths.isEmpty()) {
                e->ignore();
                return true;
            }
            e->acceptProposedAction();
            if (handlers_.dropped) handlers_.dropped(paths);
            return true;
        }
        default:
            return false;
        }
    }

  private:
    FileDrop::Handlers handlers_;
    bool hovering_ = false;
};

} // namespace

QStringList WidgetFileDrop::localPaths(const QMimeData* mime) {
    QStringList paths;
    if (!mime || !mime->hasUrls()) return paths;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile() && !url.toLocalFile().isEmpty()) paths << url.toLocalFile();
    return paths;
}

void WidgetFileDrop::attach(QWidget* target, Handlers handlers) {
    if (!target) return;
    // Attaching again reuses the existing filter and only swaps its handlers, so a target never
    // ends up with two filters.
    if (auto* existing =
            target->findChild<DropFilter*>(QLatin1String(filterName), Qt::FindDirectChildrenOnly))
        existing->setHandlers(std::move(handlers));
    else
        new DropFilter(target, std::move(handlers));
}

void WidgetFileDrop::detach(QWidget* target) {
    if (!target) return;
    if (auto* existing =
            target->findChild<DropFilter*>(QLatin1String(filterName), Qt::FindDirectChildrenOnly)) {
        target->removeEventFilter(existing);
        target->setAcceptDrops(false);
        delete existing;
    }
}

} // namespace nuvrel::plugins
