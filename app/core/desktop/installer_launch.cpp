/*
 * InstallerLauncher's only implementation here starts the program through QProcess as a detached
 * process.
 */
#include "app/core/desktop/installer_launch.h"

#include <QFileInfo>
#include <QProcess>

InstallerLauncher::~InstallerLauncher() = default;

namespace {

class DetachedLauncher : public InstallerLauncher {
  public:
    bool startDetached(const QString& program, const QStringList& arguments) override {
        // The working folder is the folder of the program's absolute path, so relative program
        // paths resolve first.
        return QProcess::startDetached(program, arguments, QFileInfo(program).absolutePath());
    }
};

} // namespace

std::shared_ptr<InstallerLauncher> detachedInstallerLauncher() {
    return std::make_shared<DetachedLauncher>();
}
