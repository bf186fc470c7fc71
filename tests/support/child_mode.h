// The other role of a Qt test program: the second process of a two-process test, started from the same
// program by the test that needs it. A mode is registered by name when the program loads; the program's
// main runs it instead of the tests when started with childModeArguments(name), and exits with its result.
// It is not a test case, so a program that runs it never reports it as skipped.
#pragma once

#include <QStringList>

namespace nuvrel::test {

using ChildMain = int (*)();

struct ChildMode {
    ChildMode(const char* name, ChildMain run);
};

QStringList childModeArguments(const char* name);

} // namespace nuvrel::test
