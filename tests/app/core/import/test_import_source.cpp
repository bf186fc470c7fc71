// Reading the import sources from the real file system and through a stand-in for "reg export".
#include "app/core/import/import_source.h"
#include "tests/support/coro_wait.h"

#include "tests/app/support/test_files.h"
#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// An empty array when the file cannot be opened.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs the task to its end and returns the kind of ImportReadError it throws, or nullopt when it
// succeeds; any other exception passes through.
template <typename Task> std::optional<ImportReadError::Kind> failure(Task task) {
    try {
        nuvrel::test::wait(std::move(task));
    } catch (const ImportReadError& e) {
        return e.kind();
    }
    return std::nullopt;
}

} // namespace

// Checks each failure in turn: no file, a folder at the path, bytes that are not UTF-8, and a file
// over kImportMaxConfigBytes, where the "Host big\n" prefix pushes it past the limit. The last
// part shows an Include resolved under .ssh, whose servers come before the later Host web.
TEST(ImportSource, SshConfigFromTheHomeFolder) {
    using Kind = ImportReadError::Kind;
    QTemporaryDir tmp;
    const QString home = tmp.path();
    EXPECT_EQ(sshConfigPath(home), home + "/.ssh/config");
    EXPECT_EQ(failure(readSshConfigServers(home)), Kind::notFound);

    QDir().mkpath(home + "/.ssh/config");
    EXPECT_EQ(failure(readSshConfigServers(home)), Kind::notAFile);
    QDir(home + "/.ssh/config").removeRecursively();

    testfiles::write(home + "/.ssh/config", "Host web\n  HostName w\xC3\n");
    EXPECT_EQ(failure(readSshConfigServers(home)), Kind::notUtf8);

    testfiles::write(home + "/.ssh/config", "Host big\n" + QByteArray(kImportMaxConfigBytes, '#'));
    EXPECT_EQ(failure(readSshConfigServers(home)), Kind::tooLarge);

    testfiles::write(home + "/.ssh/config", "Include conf.d/*\nHost web\n");
    testfiles::write(home + "/.ssh/conf.d/a", "Host db\n  Port 2\n");
    const auto servers = nuvrel::test::wait(readSshConfigServers(home));
    ASSERT_EQ(servers.size(), 2u);
    EXPECT_EQ(servers[0].toString(), "db:2");
    EXPECT_EQ(servers[1].toString(), "web");
}

// The script at dir/reg writes its arguments one per line to dir/args and copies export.reg to its
// third argument, the export path it is handed.
TEST(ImportSource, PuttyThroughAStandInReg) {
    using Kind = ImportReadError::Kind;
    QTemporaryDir tmp;
    const QString dir = tmp.path();
    const QString temp = dir + "/temp";
    QDir().mkpath(temp);
    auto tempIsEmpty = [&] {
        return QDir(temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty();
    };
    QStringEncoder encode(QStringEncoder::Utf16LE);
    const QString reg = "Windows Registry Editor Version 5.00\r\n\r\n"
                        "[HKEY_CURRENT_USER\\Software\\SimonTatham\\PuTTY\\Sessions\\web]\r\n"
                        "\"HostName\"=\"ann@web.example\"\r\n\"PortNumber\"=dword:00000d05\r\n"
                        "\"PortForwardings\"=\"L8080=localhost:80\"\r\n"
                        "\"ProxyMethod\"=dword:00000006\r\n\"ProxyHost\"=\"gate\"\r\n";
    testfiles::write(dir + "/export.reg", QByteArray("\xFF\xFE", 2) + QByteArray(encode(reg)));

    // Writes the export where it is told to, and notes how it was called.
    testfiles::write(dir + "/reg",
                     "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + dir.toUtf8() + "/args\"\ncp \"" +
                         dir.toUtf8() + "/export.reg\" \"$3\"\n",
                     true);
    PuttyExport how{dir + "/reg", std::chrono::milliseconds(10000), temp};
    const auto servers = nuvrel::test::wait(readPuttySessions(how));
    ASSERT_EQ(servers.size(), 1u);
    // The user comes from HostName, and PortNumber 0xd05 is 3333.
    EXPECT_EQ(servers[0].toString(), "ann@web.example:3333");
    EXPECT_EQ(servers[0].proxyJump, "gate");
    ASSERT_EQ(servers[0].forwards.size(), 1u);
    const QStringList args = QString::fromUtf8(readAll(dir + "/args")).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(args.size(), 4);
    EXPECT_EQ(args[0], "export");
    EXPECT_EQ(args[1], "HKCU\\Software\\SimonTatham\\PuTTY\\Sessions");
    // The export path is a new name inside the given temp folder, and it is removed once read.
    EXPECT_TRUE(args[2].startsWith(temp + "/")) << args[2].toStdString();
    EXPECT_EQ(args[3], "/y");
    EXPECT_TRUE(tempIsEmpty());

    // No PuTTY (reg fails) or nothing written: no servers, and no error.
    testfiles::write(dir + "/reg-fails", "#!/bin/sh\nexit 1\n", true);
    how.program = dir + "/reg-fails";
    EXPECT_TRUE(nuvrel::test::wait(readPuttySessions(how)).empty());
    testfiles::write(dir + "/reg-silent", "#!/bin/sh\nexit 0\n", true);
    how.program = dir + "/reg-silent";
    EXPECT_TRUE(nuvrel::test::wait(readPuttySessions(how)).empty());

    // A program that cannot start, and an export that cannot be read, are errors; the folder is still gone.
    how.program = dir + "/no-such-reg";
    EXPECT_EQ(failure(readPuttySessions(how)), Kind::cannotStart);
    // This script creates a folder, with a file in it, at the export path. Reading fails with
    // notAFile, and the folder with its contents is still removed.
    testfiles::write(dir + "/reg-folder", "#!/bin/sh\nmkdir \"$3\"\ntouch \"$3/inside\"\n", true);
    how.program = dir + "/reg-folder";
    EXPECT_EQ(failure(readPuttySessions(how)), Kind::notAFile);
    EXPECT_TRUE(tempIsEmpty());

    // One that never ends is stopped at the limit.
    testfiles::write(dir + "/reg-hangs", "#!/bin/sh\nexec sleep 600\n", true);
    how.program = dir + "/reg-hangs";
    // Under a 200 ms limit, the 600-second sleep is stopped, the call fails with timedOut, and the
    // temp folder is again left empty.
    how.limit = std::chrono::milliseconds(200);
    EXPECT_EQ(failure(readPuttySessions(how)), Kind::timedOut);
    EXPECT_TRUE(tempIsEmpty());
}

// HOME wins over USERPROFILE, and USER over USERNAME. With none set, the home is empty, which
// gives "/.ssh/config", and the local user is root.
TEST(ImportSource, HomeAndLocalUserFromTheEnvironment) {
    const QByteArray home = qgetenv("HOME"), profile = qgetenv("USERPROFILE");
    const QByteArray user = qgetenv("USER"), username = qgetenv("USERNAME");
    qunsetenv("HOME");
    qunsetenv("USERPROFILE");
    qunsetenv("USER");
    qunsetenv("USERNAME");
    EXPECT_EQ(importHome(), "");
    EXPECT_EQ(sshConfigPath(importHome()), "/.ssh/config");
    EXPECT_EQ(importLocalUser(), "root");
    qputenv("USERPROFILE", "C:\\Users\\ann");
    qputenv("USERNAME", "ann");
    EXPECT_EQ(importHome(), "C:\\Users\\ann");
    EXPECT_EQ(importLocalUser(), "ann");
    qputenv("HOME", "/home/bob");
    qputenv("USER", "bob");
    EXPECT_EQ(importHome(), "/home/bob");
    EXPECT_EQ(importLocalUser(), "bob");
    // isNull tells an unset variable from an empty one, so each is restored as found; EXPECT
    // failures do not return, so restoring always runs.
    auto restore = [](const char* name, const QByteArray& v) {
        v.isNull() ? qunsetenv(name) : qputenv(name, v);
    };
    restore("HOME", home);
    restore("USERPROFILE", profile);
    restore("USER", user);
    restore("USERNAME", username);
}
