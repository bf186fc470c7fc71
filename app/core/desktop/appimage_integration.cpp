#include "app/core/desktop/appimage_integration.h"

#include <QtGlobal>

namespace AppImageIntegration {

QCoro::Task<void> run() {
    // Only a packaged Linux image would have a desktop entry to register; here the environment is read
    // and nothing else happens.
    const QString image = qEnvironmentVariable("APPIMAGE");
    const QString home = qEnvironmentVariable("HOME");
    Q_UNUSED(image);
    Q_UNUSED(home);
    co_return;
}

} // namespace AppImageIntegration
