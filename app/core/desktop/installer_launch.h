// Starts the downloaded installer as a process of its own that outlives the application. An interface, so
// that the platform's way of starting it stays in one place and tests can see exactly what was started.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>

class InstallerLauncher {
  public:
    virtual ~InstallerLauncher();
    // True once the process has started.
    virtual bool startDetached(const QString& program, const QStringList& arguments) = 0;
};

// The system's: a detached process with the program's own folder as its working folder.
std::shared_ptr<InstallerLauncher> detachedInstallerLauncher();
