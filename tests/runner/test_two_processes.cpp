// The real nuvrelssh, twice at once: it is copied into a scratch folder beside the fake module, and
// XDG_RUNTIME_DIR gives every test its own single-instance socket.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

class TwoProcesses : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        QDir(root.path()).mkpath("bin/data");
        QDir(root.path()).mkpath("run");
        QFile::setPermissions(root.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ASSERT_TRUE(QFile::copy(NUVRELSSH_PATH, exe()));
        ASSERT_TRUE(QFile::copy(RUNNER_FAKE_APP_PATH, root.filePath("bin/data/libapp.so")));
    }
    void TearDown() override {
        for (auto& p : running)
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(10000);
            }
    }

    QString exe() const { return root.filePath("bin/nuvrelssh"); }
    QString socket() const { return root.filePath("run/nuvrelssh.sock"); }

    QProcessEnvironment env() const {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert("XDG_RUNTIME_DIR", root.filePath("run"));
        // The URL-scheme registration of every start lands here, not in the user's folders.
        e.insert("XDG_DATA_HOME", root.filePath("data"));
        e.insert("XDG_CONFIG_HOME", root.filePath("config"));
        e.insert("QT_QPA_PLATFORM", "offscreen");
        e.insert("NUVREL_TEST_LOG", root.filePath("log.txt"));
        return e;
    }

    QProcess* launch(const QStringList& args) {
        running.push_back(std::make_unique<QProcess>());
        QProcess* p = running.back().get();
        p->setProcessEnvironment(env());
        p->start(exe(), args);
        EXPECT_TRUE(p->waitForStarted(10000));
        return p;
    }

    // Runs a launch to its end; answers its exit code (-1 when it did not end in time).
    int runToEnd(const QStringList& args, QString* errors = nullptr) {
        QProcess* p = launch(args);
        if (!p->waitForFinished(30000) || p->exitStatus() != QProcess::NormalExit) return -1;
        if (errors) *errors = QString::fromLocal8Bit(p->readAllStandardError());
        return p->exitCode();
    }

    QStringList log() const {
        QFile f(root.filePath("log.txt"));
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }

    // Waits, within a bound, until line has been written count times.
    bool waitForLine(const QString& line, int count = 1) {
        QDeadlineTimer deadline(30s);
        while (!deadline.hasExpired()) {
            if (log().count(line) >= count) return true;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(20);
        }
        return false;
    }

    // Waits for p to end; a failure shows how it ended and what it wrote to stderr.
    ::testing::AssertionResult endsCleanly(QProcess* p) {
        // waitForFinished() answers false for a process that has already ended.
        if (p->state() != QProcess::NotRunning && !p->waitForFinished(30000))
            return ::testing::AssertionFailure() << "still running after 30 s";
        if (p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << (p->exitStatus() == QProcess::NormalExit ? "exit code " : "killed by signal ")
               << p->exitCode() << ", stderr:\n"
               << p->readAllStandardError().toStdString();
    }

    QTemporaryDir root;
    std::vector<std::unique_ptr<QProcess>> running;
};

} // namespace

TEST_F(TwoProcesses, SecondLaunchHandsItsLinkToTheFirstAndEndsWithZero) {
    // Qt options and stray words on the command line are ignored; the link is kept until the module listens.
    QProcess* first =
        launch({"-platformpluginpath", root.filePath("nowhere"), "nuvrel://pair?cold=1", "stray"});
    ASSERT_TRUE(waitForLine("link nuvrel://pair?cold=1")) << log().join('\n').toStdString();
    EXPECT_LT(log().indexOf("ready"), log().indexOf("link nuvrel://pair?cold=1"));
    // The protocol now opens this executable; a launch handed to the first one registers nothing.
    const QString entry = root.filePath("data/applications/nuvrelssh.desktop");
    QFile entryFile(entry);
    ASSERT_TRUE(entryFile.open(QIODevice::ReadOnly));
    EXPECT_TRUE(entryFile.readAll().contains("Exec=\"" + exe().toUtf8() + "\" %u\n"));
    QFile::remove(entry);

    const QString pair = "nuvrel://pair?h=127.0.0.1&p=2222&fp=SHA256:abc";
    EXPECT_TRUE(endsCleanly(launch({"--verbose", pair})));
    ASSERT_TRUE(waitForLine("link " + pair));
    EXPECT_TRUE(endsCleanly(launch({}))); // no link: the running window only comes forward
    ASSERT_TRUE(waitForLine("activated", 2));

    EXPECT_TRUE(endsCleanly(launch({"nuvrel://quit"})));
    EXPECT_TRUE(endsCleanly(first));

    const QStringList lines = log();
    EXPECT_EQ(lines.count("link nuvrel://pair?cold=1"), 1);
    EXPECT_EQ(lines.count("link " + pair), 1);
    EXPECT_EQ(lines.count("ready"), 1) << "a later launch started a second module";
    // What the runner registered for the module.
    EXPECT_TRUE(lines.contains("plugins 6")) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.contains("hwkey load not implemented"));
    EXPECT_TRUE(lines.contains("push token success null"));
    EXPECT_FALSE(QFile::exists(socket())) << "the socket outlived the instance";
    EXPECT_FALSE(QFile::exists(entry)) << "a handed-over launch registered the protocol";
}

// Launches at the same moment: whichever order the two start in, one becomes the instance and the other
// hands its link to it.
TEST_F(TwoProcesses, TwoLaunchesAtOnceMakeOneInstanceAndDeliverBothLinks) {
    for (int pair = 0; pair < 20; ++pair) {
        SCOPED_TRACE(pair);
        const QStringList links = {QStringLiteral("nuvrel://pair?n=%1&side=a").arg(pair),
                                   QStringLiteral("nuvrel://pair?n=%1&side=b").arg(pair)};
        const qsizetype readyBefore = log().count("ready");
        std::vector<QProcess*> both;
        for (int i = 0; i < int(links.size()); ++i) {
            running.push_back(std::make_unique<QProcess>());
            both.push_back(running.back().get());
            both.back()->setProcessEnvironment(env());
        }
        // Both are started before either is waited for.
        for (size_t i = 0; i < both.size(); ++i)
            both[i]->start(exe(), {links[int(i)]});
        for (QProcess* p : both)
            ASSERT_TRUE(p->waitForStarted(10000));
        for (const QString& l : links)
            ASSERT_TRUE(waitForLine("link " + l)) << log().join('\n').toStdString();
        ASSERT_TRUE(endsCleanly(launch({"nuvrel://quit"})));
        for (QProcess* p : both)
            ASSERT_TRUE(endsCleanly(p)) << "two instances ran: one never heard the quit";
        const QStringList lines = log();
        EXPECT_EQ(lines.count("ready"), readyBefore + 1) << "a second instance started";
        for (const QString& l : links)
            EXPECT_EQ(lines.count("link " + l), 1);
        EXPECT_FALSE(QFile::exists(socket()));
    }
}

TEST_F(TwoProcesses, LaunchAfterACrashBecomesTheInstance) {
    QProcess* crashed = launch({});
    ASSERT_TRUE(waitForLine("ready"));
    crashed->kill();
    crashed->waitForFinished(10000);
    ASSERT_TRUE(QFile::exists(socket())) << "a killed instance leaves its socket behind";

    QProcess* next = launch({"nuvrel://pair?after=crash"});
    ASSERT_TRUE(waitForLine("link nuvrel://pair?after=crash")) << log().join('\n').toStdString();
    EXPECT_TRUE(endsCleanly(launch({"nuvrel://quit"})));
    EXPECT_TRUE(endsCleanly(next));
}

TEST_F(TwoProcesses, MissingModuleEndsWithOneAndSaysWhy) {
    ASSERT_TRUE(QFile::remove(root.filePath("bin/data/libapp.so")));
    QString errors;
    EXPECT_EQ(runToEnd({"nuvrel://pair?x=1"}, &errors), 1);
    EXPECT_TRUE(
        errors.contains("nuvrelssh: application module not found: " + root.filePath("bin/data/libapp.so")))
        << errors.toStdString();
    EXPECT_FALSE(QFile::exists(socket()));
}
