// What the import screens reach outside the application: the system's file-open dialog and the PuTTY
// export program. The root view may provide replacements for everything below a widget (tests do);
// without one the system's are used.
#pragma once

#include "app/core/import/import_source.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QWidget;

struct ImportServices {
    // The chosen files (none when cancelled). Throws when no dialog can be shown.
    std::function<QCoro::Task<QStringList>(QWidget* context, QString title)> pickFiles;
    PuttyExport putty;
};
using ImportServicesPtr = std::shared_ptr<const ImportServices>;

void provideImportServices(QWidget* root, ImportServicesPtr services);
// The services of the nearest widget at or above `context` that provides them, else the system's.
ImportServicesPtr importServicesOf(const QWidget* context);
