#include "await.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

bool spinUntil(const std::function<bool()>& pred, int limitMs) {
    QElapsedTimer t;
    t.start();
    while (!pred() && t.elapsed() < limitMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return pred();
}
