// Reads the files that one Include argument of the OpenSSH client configuration names, from the real file
// system: one file, or the files of one folder whose names match a "*"/"?" pattern, sorted by path.
#pragma once

#include "app/core/import/ssh_config.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// The named files (UTF-8), each with its resolved path; an empty list when any of them cannot be read, is
// not a regular file, is larger than kSshConfigMaxFileBytes, or when the folder part holds a wildcard.
// Synchronous: the importer runs the whole parse on a worker.
std::vector<SshIncludedFile> includeFiles(const QString& path);
// Only the texts of includeFiles.
QStringList includeReader(const QString& path);

// The text of one regular file of at most `maxBytes` bytes, strictly UTF-8; nothing when it cannot be read.
std::optional<QString> readUtf8File(const QString& file, qint64 maxBytes);
