/*
 * Tests that WidgetFileDrop turns a widget's drag events into enter, leave and drop handlers that
 * get local file paths only. A drag carrying no local file is refused at both enter and drop, and
 * no handler runs. Attaching again replaces the handlers, and detaching turns drops off. Recorder
 * logs each handler call as one text line, so whole sequences can be compared.
 */
#include "platform/plugins/linux/widget_file_drop.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>
#include <gtest/gtest.h>

using nuvrel::plugins::FileDrop;
using nuvrel::plugins::WidgetFileDrop;

namespace {

// The events keep only a pointer to the mime data, so the caller must hold it for the whole drag.
std::unique_ptr<QMimeData> urls(const QList<QUrl>& list) {
    auto mime = std::make_unique<QMimeData>();
    mime->setUrls(list);
    return mime;
}

// Sends one drag sequence; answers whether the target accepted enter and drop.
std::pair<bool, bool> dragAndDrop(QWidget* target, const QMimeData* mime) {
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    // Starts the event refused, so isAccepted afterwards shows only what the target decided.
    enter.setAccepted(false);
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    drop.setAccepted(false);
    QApplication::sendEvent(target, &drop);
    return {enter.isAccepted(), drop.isAccepted()};
}

struct Recorder {
    QStringList events;
    // Handlers are, in order, entered, left and dropped; they capture this, so the Recorder must
    // outlive the attachment.
    FileDrop::Handlers handlers() {
        return {[this] { events << "entered"; }, [this] { events << "left"; },
                [this](const QStringList& paths) { events << "dropped " + paths.join('|'); }};
    }
};

} // namespace

TEST(WidgetFileDrop, TakesLocalPathsOnly) {
    WidgetFileDrop drops;
    QWidget panel;
    Recorder rec;
    drops.attach(&panel, rec.handlers());
    EXPECT_TRUE(panel.acceptDrops());

    auto mixed = urls({QUrl::fromLocalFile("/tmp/a file.txt"), QUrl("https://example.com/x"),
                       QUrl::fromLocalFile("/home/u/folder")});
    // The https URL is skipped and the local paths keep their order; a joined result of "/tmp/a
    // file.txt|/home/u/folder" shows that the space comes through decoded.
    EXPECT_EQ(dragAndDrop(&panel, mixed.get()), std::make_pair(true, true));
    EXPECT_EQ(rec.events, QStringList({"entered", "dropped /tmp/a file.txt|/home/u/folder"}));

    rec.events.clear();
    auto remoteOnly = urls({QUrl("https://example.com/x"), QUrl("sftp://host/y")});
    EXPECT_EQ(dragAndDrop(&panel, remoteOnly.get()), std::make_pair(false, false));
    QMimeData text;
    text.setText("/etc/passwd");
    // Plain text that looks like a path is not a file URL and is refused.
    EXPECT_EQ(dragAndDrop(&panel, &text), std::make_pair(false, false));
    EXPECT_TRUE(rec.events.isEmpty());

    // Enter then leave.
    auto one = urls({QUrl::fromLocalFile("/tmp/x")});
    // An enter with no drop after it must end in "left".
    QDragEnterEvent enter(QPoint(1, 1), Qt::CopyAction, one.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&panel, &enter);
    QDragLeaveEvent leave;
    QApplication::sendEvent(&panel, &leave);
    EXPECT_EQ(rec.events, QStringList({"entered", "left"}));
}

TEST(WidgetFileDrop, ReattachReplacesAndDetachStops) {
    WidgetFileDrop drops;
    QWidget panel;
    Recorder first, second;
    drops.attach(&panel, first.handlers());
    drops.attach(&panel, second.handlers());
    auto one = urls({QUrl::fromLocalFile("/tmp/x")});
    dragAndDrop(&panel, one.get());
    EXPECT_TRUE(first.events.isEmpty());
    // The second attach replaced the first handlers rather than adding to them.
    EXPECT_EQ(second.events, QStringList({"entered", "dropped /tmp/x"}));

    drops.detach(&panel);
    EXPECT_FALSE(panel.acceptDrops());
    second.events.clear();
    dragAndDrop(&panel, one.get());
    EXPECT_TRUE(second.events.isEmpty());

    // A target that goes away takes its filter with it.
    auto* gone = new QWidget;
    // Passes if deleting the attached widget crashes nothing, including when drops is destroyed
    // afterwards at the end of the test.
    drops.attach(gone, second.handlers());
    delete gone;
    SUCCEED();
}
