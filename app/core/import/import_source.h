// Reading the servers of one import source off the UI thread: the user's OpenSSH client configuration
// (with its includes) or PuTTY's saved sessions through "reg export". Failures are ImportReadError with a
// kind the screens put into words.
#pragma once

#include "app/core/import/imported_server.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <chrono>
#include <stdexcept>
#include <vector>

enum class ImportSource { sshConfig, putty };

class ImportReadError : public std::runtime_error {
  public:
    enum class Kind {
        notFound,    // the configuration file does not exist
        notAFile,    // a folder, FIFO or device where a file should be
        tooLarge,    // over the size cap
        notUtf8,     // not valid UTF-8
        unreadable,  // the system refused (detail: its reason)
        cannotStart, // the export program did not start (detail: its reason)
        timedOut,    // the export program did not finish in time
    };
    ImportReadError(Kind kind, QString path, QString detail = {});
    Kind kind() const { return kind_; }
    const QString& path() const { return path_; }
    const QString& detail() const { return detail_; }

  private:
    Kind kind_;
    QString path_;
    QString detail_;
};

// The caps on what an import reads.
inline constexpr qint64 kImportMaxConfigBytes = 1024 * 1024;
inline constexpr qint64 kImportMaxKeyFileBytes = 64 * 1024;
inline constexpr qint64 kImportMaxRegFileBytes = 32 * 1024 * 1024;

// The home folder: HOME, else USERPROFILE, else "". The local user: USER, else USERNAME, else "root".
QString importHome();
QString importLocalUser();

// home + "/.ssh/config".
QString sshConfigPath(const QString& home);
// The servers of the configuration and of the files it includes; runs on a worker.
QCoro::Task<std::vector<ImportedServer>> readSshConfigServers(QString home);

struct PuttyExport {
    // Always a full path: a bare "reg" would be looked up in the current folder first.
    QString program = defaultProgram();
    std::chrono::milliseconds limit{30000};
    QString tempFolder; // where the private export folder is made; empty: the system's temporary folder
    static QString defaultProgram();
};
// The saved sessions; an empty list when the export ends with an error code or writes nothing (no PuTTY,
// no sessions). The program runs on a worker and the export file is deleted on every path.
QCoro::Task<std::vector<ImportedServer>> readPuttySessions(PuttyExport how = {});

// The bytes of one regular file of at most `maxBytes` bytes; ImportReadError otherwise. Synchronous.
QByteArray readImportFile(const QString& path, qint64 maxBytes);
// The same on a worker.
QCoro::Task<QByteArray> readImportFileAsync(QString path, qint64 maxBytes);
