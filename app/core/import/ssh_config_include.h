// Reads the files that one Include argument of the OpenSSH client configuration names, from the real file
// system: one file, or the files of one folder whose names match a "*"/"?" pattern, sorted by path.
#pragma once

#include <QString>
#include <QStringList>

// The texts (UTF-8) of the named files; an empty list when any of them cannot be read, when the folder part
// holds a wildcard, or when a file is larger than kSshConfigMaxFileBytes. Synchronous.
QStringList includeReader(const QString& path);
