/*
 * Turns each change of the application state reported by QGuiApplication into a changed signal
 * with the matching LifecycleState: active becomes resumed, and inactive, hidden and suspended
 * become inactive, hidden and paused.
 */
#include "app/ui/lock/app_lifecycle.h"

#include <QGuiApplication>

ToolkitLifecycle::ToolkitLifecycle(QObject* parent) : AppLifecycle(parent) {
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
        switch (s) {
        case Qt::ApplicationActive:
            emit changed(LifecycleState::resumed);
            break;
        case Qt::ApplicationInactive:
            emit changed(LifecycleState::inactive);
            break;
        case Qt::ApplicationHidden:
            emit changed(LifecycleState::hidden);
            break;
        case Qt::ApplicationSuspended:
            emit changed(LifecycleState::paused);
            break;
        }
    });
}
