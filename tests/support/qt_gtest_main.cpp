// gtest main for tests that need Qt: one QApplication (offscreen platform) for the whole run, or, when the
// program is started in one of its child modes, that mode alone.
#include "tests/support/child_mode.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

namespace nuvrel::test {
namespace {

constexpr const char* kModeFlag = "--child-mode=";

std::map<std::string, ChildMain>& modes() {
    static std::map<std::string, ChildMain> all;
    return all;
}

} // namespace

ChildMode::ChildMode(const char* name, ChildMain run) {
    modes()[name] = run;
}

QStringList childModeArguments(const char* name) {
    return {QString::fromLatin1(kModeFlag) + QString::fromLatin1(name)};
}

} // namespace nuvrel::test

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    const size_t flag = std::strlen(nuvrel::test::kModeFlag);
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], nuvrel::test::kModeFlag, flag) != 0) continue;
        const auto& modes = nuvrel::test::modes();
        const auto mode = modes.find(argv[i] + flag);
        if (mode == modes.end()) return 2;
        QApplication app(argc, argv);
        return mode->second();
    }
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    const int result = RUN_ALL_TESTS();
    // As the app does at exit: work left on the pool (a key derivation a test did not wait for) ends, and the
    // pool's threads with it, while the libraries they used can still free their per-thread state.
    QThreadPool::globalInstance()->waitForDone();
    if (qEnvironmentVariableIsSet("DEBUG_THREADS")) {
        QDir d(QStringLiteral("/proc/self/task"));
        for (const QString& t : d.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile f(QStringLiteral("/proc/self/task/%1/comm").arg(t));
            f.open(QIODevice::ReadOnly);
            fprintf(stderr, "THREAD %s %s", qPrintable(t), f.readAll().constData());
        }
    }
    return result;
}
