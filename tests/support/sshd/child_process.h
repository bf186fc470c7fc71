// Runs a helper program (ssh-keygen, ss, a setup script) to its end for the network tests and hands back
// what it wrote to its standard output. A plain fork and exec: QProcess starts its child vfork-style, in the
// parent's memory, and the child's calls then corrupt the thread sanitizer's state of the test process.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// `ok` (when given) says whether the program ran and exited with status 0 within `limitMs`.
QByteArray runChild(const QString& program, const QStringList& args, bool* ok = nullptr, int limitMs = 60000);
