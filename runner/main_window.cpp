#include "runner/main_window.h"

#include "platform/engine/engine.h"

#include <QCloseEvent>
#include <QPointer>

namespace nuvrel::runner {

MainWindow::MainWindow(engine::Engine& engine, QWidget* parent)
    : QMainWindow(parent), engine_(engine), host_(new QWidget(this)) {
    setWindowTitle(QStringLiteral("Nuvrel SSH"));
    setMinimumSize(minimumWindowSize);
    resize(defaultSize);
    move(defaultOrigin);
    host_->setObjectName(QStringLiteral("rootHost"));
    setCentralWidget(host_);
}

void MainWindow::bringToFront() {
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (closeAllowed_ || !engine_.hasCloseHandler()) {
        event->accept();
        return;
    }
    event->ignore();
    askToClose();
}

void MainWindow::askToClose() {
    if (asking_) return;
    asking_ = true;
    [](QPointer<MainWindow> self) -> QCoro::Task<void> {
        bool allowed = true;
        try {
            allowed = co_await self->engine_.requestClose();
        } catch (...) {
            // A failing question must not trap the user in the window.
        }
        if (!self) co_return;
        self->asking_ = false;
        if (!allowed) co_return;
        self->closeAllowed_ = true;
        // Later: an answer given at once arrives inside closeEvent, where a nested close() is refused.
        QMetaObject::invokeMethod(self.data(), &QWidget::close, Qt::QueuedConnection);
    }(this);
}

} // namespace nuvrel::runner
