// The file manager page against the real sshd: the refusal of an unpinned server, leaving the page while
// it connects and while it copies, the overwrite question's five answers, drops from the desktop and drags
// between the panels (synthesised events), and screenshots in English and Polish.
#include "app/core/files/fs.h"
#include "app/core/files/panel_controller.h"
#include "app/core/files/sftp_link.h"
#include "app/core/files/transfer_queue.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/texts_files.h"
#include "app/ui/files/file_panel.h"
#include "app/ui/files/sftp_desktop_screen.h"
#include "app/ui/files/transfer_list.h"
#include "app/ui/kit/navigator.h"
#include "app/ui/kit/screen.h"
#include "app/ui/kit/theme.h"
#include "app/ui/terminal/terminal_menu.h"
#include "app/ui/terminal/terminal_screen.h"
#include "tests/app/support/test_screenshots.h"
#include "tests/app/support/test_terminal_session_fixture.h"
#include "tests/app/support/test_title_bar.h"
#include "tests/app/support/test_ui_host_fixture.h"
#include "tests/support/sshd/sshd_fixture.h"
#include "tests/support/sshd/sshd_suite.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>
#include <QtTest/QTest>
#include <unistd.h>

using namespace screentest;
using nuvrel::test::wait;

namespace {

// Makes the parent folders first, so nested paths such as tree/inner/deep.txt can be written.
void writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

// "<missing>" makes a comparison with an absent file fail with a readable value.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Connections the server saw end, however the client let go.
int endedIn(const QByteArray& log) {
    // Counts every occurrence of each of the three phrases; the tests compare a count taken before
    // with one taken after, so earlier log lines cancel out.
    int n = 0;
    for (const char* what : {"Received disconnect from", "Connection closed by", "Connection reset by"})
        for (qsizetype at = log.indexOf(what); at >= 0; at = log.indexOf(what, at + 1))
            ++n;
    return n;
}

// The page over a root route in a window of its own.
struct Page {
    kit::Navigator nav;
    // QPointer turns null once the page is deleted, which the leaving test checks.
    QPointer<SftpDesktopScreen> screen;

    // A plain screen is opened first, so the page sits at depth 2 and going back lands on that
    // root.
    Page(Data& d, HostPtr host) {
        nav.resize(1100, 720);
        nav.open(new kit::Screen);
        screen = new SftpDesktopScreen(*d.state, std::move(host));
        nav.open(screen);
        nav.show();
        drain();
    }
    SftpDesktopScreen* operator->() const { return screen.data(); }
    // Waits for either a remote controller or an error text, then answers whether a controller
    // came; false on an error or after the wait runs out.
    bool connected() const {
        return waitFor([&] {
                   return screen->remoteController() != nullptr || !screen->connectErrorText().isEmpty();
               }) &&
               screen->remoteController();
    }
    // Idle means no job queued or running and the queue itself stopped.
    bool idle() const {
        return waitFor([&] {
            for (const auto& job : screen->queue().jobs())
                if (job->status == TransferStatus::queued || job->status == TransferStatus::running)
                    return false;
            return !screen->queue().isRunning();
        });
    }
    std::vector<TransferStatus> statuses() const {
        std::vector<TransferStatus> out;
        for (const auto& job : screen->queue().jobs())
            out.push_back(job->status);
        return out;
    }
};

class SftpScreenLive : public SshdSuite {
  protected:
    void SetUp() override {
        SshdSuite::SetUp();
        // With sshd unavailable the test is skipped and nothing else is set up.
        if (IsSkipped()) return;
        // The folder name joins the process id and the test name, so runs and tests do not share a
        // folder; removeHomePath clears any leftover first.
        rel = QStringLiteral("ui-%1-%2")
                  .arg(QCoreApplication::applicationPid())
                  .arg(::testing::UnitTest::GetInstance()->current_test_info()->name());
        sshd->removeHomePath(rel);
        // Writing sub/.keep creates the folder sub, the drop target below and the only entry the
        // leaving test expects.
        sshd->writeHomeFile(rel + QStringLiteral("/sub/.keep"), "");
    }
    void TearDown() override {
        // A page closed by the test finishes closing its connection before the next test (and the exit).
        waitFor([] { return fileManagersClosing() == 0; });
        if (sshd && sshd->running()) sshd->removeHomePath(rel);
        // Some tests switch the language; the next test starts in English.
        AppLocalizations::setCurrent(lookupAppLocalizations(QStringLiteral("en")));
    }
    // A pinned host carries the fixture's key fingerprint; with pinned false it has none, which
    // the refusal tests rely on. The state is persisted before a page reads it.
    HostPtr host(Data& d, bool pinned = true) {
        HostPtr h = d.addHost({QStringLiteral("127.0.0.1")}, sshd->port(), sshd->user(), AuthMethod::password,
                              sshd->password());
        h->name = QStringLiteral("fixture");
        if (pinned) h->fingerprint = sshd->hostKeyFingerprint();
        wait(d.state->persist());
        return h;
    }
    QString remote(const QString& sub = {}) const {
        return sshd->homeDir() + QLatin1Char('/') + rel +
               (sub.isEmpty() ? QString() : QLatin1Char('/') + sub);
    }
    // Both panels at the test's folders.
    void place(Page& p) {
        wait(p->localController().open(local.path()));
        wait(p->remoteController()->open(remote()));
    }
    QStringList remoteNames() const {
        return QDir(remote()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
    // shared.txt on the server with a second name, other-name.txt: a target that is written over in place.
    bool sharedServerFile(const QByteArray& content) {
        sshd->writeHomeFile(rel + QStringLiteral("/shared.txt"), content);
        // A hard link: both names share one file, so writing through shared.txt in place also
        // changes other-name.txt. True when the link is made.
        return ::link(QFile::encodeName(remote(QStringLiteral("shared.txt"))).constData(),
                      QFile::encodeName(remote(QStringLiteral("other-name.txt"))).constData()) == 0;
    }

    QString rel;
    QTemporaryDir local;
};

TEST_F(SftpScreenLive, AnUnpinnedServerIsRefusedWithoutAQuestionAndNothingCanBeSent) {
    Data d;
    HostPtr h = host(d, false);
    Page p(d, h);
    ASSERT_FALSE(p.connected());
    EXPECT_EQ(p->connectErrorText(),
              QStringLiteral("File error: Server key not trusted — connection cancelled."));
    EXPECT_TRUE(labelShows(QStringLiteral("File error: Server key not trusted — connection cancelled.")));
    EXPECT_EQ(visibleButton(QStringLiteral("Trust")), nullptr);
    // The refusal stores no fingerprint: the host stays unpinned.
    EXPECT_FALSE(h->fingerprint);
    EXPECT_EQ(p->titleLabel()->text(), QStringLiteral("fixture — SFTP"));
    // The local side still works; sending has nowhere to go.
    writeFile(local.filePath(QStringLiteral("a.txt")), "a");
    wait(p->localController().open(local.path()));
    EXPECT_EQ(p->localController().entries().size(), 1u);
    // Neither the panel's send nor a system drop queues a job without a connection.
    p->transfer(&p->localController(), {local.filePath(QStringLiteral("a.txt"))}, std::nullopt);
    p->dropFromSystem({local.filePath(QStringLiteral("a.txt"))});
    EXPECT_TRUE(p->queue().jobs().empty());
}

// The page's top is the title bar of every other page, in both languages and both looks, and its back
// button, clicked, goes back.
TEST_F(SftpScreenLive, ThePageWearsTheOneTitleBar) {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);
    // Four rounds: each language in the light and the dark look.
    for (const char* locale : {"en", "pl"})
        for (const bool dark : {false, true}) {
            SCOPED_TRACE(std::string(locale) + (dark ? " dark" : " light"));
            AppLocalizations::setCurrent(lookupAppLocalizations(QString::fromLatin1(locale)));
            kit::applyTheme(*app, QColor(0x3a, 0x6e, 0xa5),
                            dark ? kit::ThemeMode::dark : kit::ThemeMode::light);
            Data d;
            Page p(d, host(d, false));
            ASSERT_FALSE(p.connected());
            EXPECT_TRUE(titlebar::hasTheTitleBar(p.screen, FilesTexts().sftpTitle("fixture")));
            // Depth 2 from Page's plain root screen plus the page; the back button must bring it
            // to 1.
            ASSERT_EQ(p.nav.depth(), 2);
            QToolButton* back = p->findChild<kit::TitleBar*>()->back();
            QTest::mouseClick(back, Qt::LeftButton, {}, back->rect().center());
            drain();
            EXPECT_EQ(p.nav.depth(), 1);
        }
    // Puts the light look back for the tests that follow.
    kit::applyTheme(*app, QColor(0x3a, 0x6e, 0xa5), kit::ThemeMode::light);
}

TEST_F(SftpScreenLive, LeavingWhileConnectingClosesTheConnectionOnceItIsReady) {
    Data d;
    // Baselines are taken before the page opens, so only this page's connection and its end are
    // counted.
    const int connections = sshd->connectionCount();
    const int disconnects = endedIn(sshd->log());
    {
        Page p(d, host(d));
        // Leaves at once, while the connection is still being made; the page itself is deleted, as
        // the QPointer shows.
        p.nav.pop();
        drain();
        EXPECT_FALSE(p.screen);
        // The connection still reaches the server after the page is gone.
        ASSERT_TRUE(waitFor([&] { return sshd->connectionCount() > connections; }));
    }
    // and then ends: the count of ended connections grows.
    EXPECT_TRUE(waitFor([&] { return endedIn(sshd->log()) > disconnects; })) << sshd->log().toStdString();
}

TEST_F(SftpScreenLive, LeavingWhileCopyingLeavesNeitherAPartialNorATemporaryFile) {
    Data d;
    {
        QFile big(local.filePath(QStringLiteral("big.bin")));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        // 1 << 30 bytes is 1 GiB, set by resizing an empty file.
        ASSERT_TRUE(big.resize(qint64(1) << 30)); // sparse: read fast, written slowly enough to leave midway
    }
    Page p(d, host(d));
    ASSERT_TRUE(p.connected()) << p->connectErrorText().toStdString();
    place(p);
    const int disconnects = endedIn(sshd->log());
    p->transfer(&p->localController(), {local.filePath(QStringLiteral("big.bin"))}, std::nullopt);
    // Waits for the first bytes to be sent, so the page is left midway through the copy.
    ASSERT_TRUE(
        waitFor([&] { return !p->queue().jobs().empty() && p->queue().jobs().front()->doneBytes > 0; }));
    ASSERT_EQ(p->queue().jobs().front()->status, TransferStatus::running);
    p.nav.pop();
    drain();
    // The job ends, its temporary file goes while the server can still be reached, then SSH closes.
    ASSERT_TRUE(waitFor([&] { return endedIn(sshd->log()) > disconnects; }))
        << sshd->log().right(1500).toStdString();
    // Neither a partial file under the final name nor the temporary file: the server answered its removal
    // before the session closed.
    EXPECT_EQ(remoteNames(), QStringList{QStringLiteral("sub")}) << remoteNames().join(u' ').toStdString();
}

TEST_F(SftpScreenLive, TheOverwriteQuestionsFiveAnswers) {
    Data d;
    Page p(d, host(d));
    ASSERT_TRUE(p.connected()) << p->connectErrorText().toStdString();
    writeFile(local.filePath(QStringLiteral("a.txt")), "new-a");
    writeFile(local.filePath(QStringLiteral("b.txt")), "new-b");
    place(p);
    struct Case {
        const char* first; // the answer to the first question
        const char* later; // to every later one
        int questions;
        const char* a;
        const char* b;
        std::vector<TransferStatus> statuses;
    };
    using S = TransferStatus;
    // With an "all" answer one question is asked for both files; e.g. "Skip all" asks once and
    // both keep their old content.
    const Case cases[] = {
        {"Overwrite", "Skip", 2, "new-a", "old-b", {S::done, S::skipped}},
        {"Overwrite all", "Skip", 1, "new-a", "new-b", {S::done, S::done}},
        {"Skip", "Overwrite", 2, "old-a", "new-b", {S::skipped, S::done}},
        {"Skip all", "Overwrite", 1, "old-a", "old-b", {S::skipped, S::skipped}},
        {"Cancel transfer", "Overwrite", 2, "old-a", "new-b", {S::cancelled, S::done}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        // Both files exist on the server again in every round, so each case meets two conflicts.
        sshd->writeHomeFile(rel + QStringLiteral("/a.txt"), "old-a");
        sshd->writeHomeFile(rel + QStringLiteral("/b.txt"), "old-b");
        // Drops the previous round's finished jobs, so statuses() sees only this round's two.
        p->queue().clearFinished();
        // Both selected and sent by the panel's button.
        p->localController().selectAll();
        ASSERT_TRUE(p->localPanel()->sendButton()->isEnabled());
        p->localPanel()->sendButton()->click();
        int asked = 0;
        // The predicate answers and waits in one: each poll clicks the button for the current
        // question if it shows, and the wait ends when the second job has finished.
        ASSERT_TRUE(waitFor([&] {
            if (QPushButton* answer = visibleButton(QString::fromUtf8(asked == 0 ? c.first : c.later))) {
                if (asked == 0) {
                    EXPECT_TRUE(labelShows(QStringLiteral("“a.txt” already exists")));
                    // "5 B" is the size of the existing server file: "old-a" has 5 bytes.
                    EXPECT_TRUE(labelShows(QStringLiteral("Replace %1 (5 B)?").arg(remote("a.txt"))));
                }
                ++asked;
                answer->click();
                drain();
            }
            // The second job is the last to finish, so only its status needs to be past queued and
            // running.
            return p.statuses().size() == 2 && !p->queue().isRunning() && p.statuses()[1] != S::queued &&
                   p.statuses()[1] != S::running;
        }));
        EXPECT_EQ(asked, c.questions);
        EXPECT_EQ(p.statuses(), c.statuses);
        EXPECT_EQ(readFile(remote("a.txt")), QByteArray(c.a));
        EXPECT_EQ(readFile(remote("b.txt")), QByteArray(c.b));
    }
    // The list shows the last round's rows.
    ASSERT_EQ(p->transferList()->rows().size(), 2u);
    EXPECT_EQ(p->transferList()->rows()[0]->status()->text(), QStringLiteral("Cancelled"));
    EXPECT_FALSE(p->transferList()->rows()[0]->retryButton()->isHidden());
    EXPECT_EQ(p->transferList()->rows()[1]->status()->text(), QStringLiteral("Done"));
    EXPECT_TRUE(p->transferList()->rows()[1]->retryButton()->isHidden());
    EXPECT_TRUE(p->transferList()->rows()[1]->cancelButton()->isHidden());
}

// What a job could not copy as it is, on its row and in its details: links left out of a folder, and a file
// written over in place because it has another hard link. A job without a destination stays refused when
// Retry is clicked.
TEST_F(SftpScreenLive, TheRowTellsWhatWasLeftOutOrWrittenInPlace) {
    Data d;
    Page p(d, host(d));
    ASSERT_TRUE(p.connected()) << p->connectErrorText().toStdString();
    writeFile(local.filePath(QStringLiteral("tree/a.txt")), "a");
    writeFile(local.filePath(QStringLiteral("elsewhere.txt")), "outside");
    // A link from inside tree to a file outside it, which is followed.
    ASSERT_TRUE(QFile::link(local.filePath(QStringLiteral("elsewhere.txt")),
                            local.filePath(QStringLiteral("tree/out.txt"))));
    // A relative target that does not exist: a dangling link.
    ASSERT_TRUE(QFile::link(QStringLiteral("nowhere"), local.filePath(QStringLiteral("tree/dangling"))));
    // A link named loop pointing at "loop" in its own folder resolves to itself.
    ASSERT_TRUE(QFile::link(QStringLiteral("loop"), local.filePath(QStringLiteral("tree/loop"))));
    writeFile(local.filePath(QStringLiteral("shared.txt")), "new");
    ASSERT_TRUE(sharedServerFile("old content"));
    place(p);
    p->transfer(&p->localController(), {local.filePath(QStringLiteral("tree"))}, std::nullopt);
    p->transfer(&p->localController(), {local.filePath(QStringLiteral("shared.txt"))}, std::nullopt);
    // Answers the conflict on shared.txt with Overwrite whenever the question shows.
    ASSERT_TRUE(waitFor([&] {
        if (QPushButton* answer = visibleButton(QStringLiteral("Overwrite"))) answer->click();
        return p.statuses().size() == 2 && !p->queue().isRunning();
    }));
    ASSERT_TRUE(p.idle());
    const auto& rows = p->transferList()->rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]->status()->text(),
              QStringLiteral("Done · 2/2 files · 2 links skipped · 1 link leads out of the folder"));
    // The message shows the link's resolved target, so the expected text uses the canonical path.
    const QString outside = QFileInfo(local.filePath(QStringLiteral("elsewhere.txt"))).canonicalFilePath();
    EXPECT_EQ(rows[0]->status()->toolTip(),
              QStringLiteral("Link skipped: %1 (it leads nowhere)\nLink skipped: %2 (it cannot be followed: "
                             "a loop or no access)\nLink followed out of the folder: %3 → %4")
                  .arg(local.filePath(QStringLiteral("tree/dangling")),
                       local.filePath(QStringLiteral("tree/loop")),
                       local.filePath(QStringLiteral("tree/out.txt")), outside));
    EXPECT_EQ(readFile(remote(QStringLiteral("tree/out.txt"))), QByteArray("outside"));
    // The same job's texts in Polish, then back to English for the rows checked next.
    hosttest::useLanguage("pl");
    const TransferJob& tree = *p->queue().jobs()[0];
    EXPECT_TRUE(transferStatusText(tree).endsWith(QStringLiteral(" · 1 dowiązanie prowadzi poza folder")))
        << transferStatusText(tree).toStdString();
    EXPECT_TRUE(
        transferDetails(tree).endsWith(QStringLiteral("\nSkopiowano przez dowiązanie spoza folderu: %1 → %2")
                                           .arg(local.filePath(QStringLiteral("tree/out.txt")), outside)))
        << transferDetails(tree).toStdString();
    hosttest::useLanguage("en");
    EXPECT_EQ(rows[1]->status()->text(), QStringLiteral("Done · 1 file written in place"));
    EXPECT_EQ(rows[1]->status()->toolTip(), QStringLiteral("Written in place: %1 (it has other hard links)")
                                                .arg(remote(QStringLiteral("shared.txt"))));
    // other-name.txt now holds "new": the file was written in place through its shared data.
    EXPECT_EQ(readFile(remote(QStringLiteral("other-name.txt"))), QByteArray("new"));

    // No destination: refused, and refused again on Retry, with its reason.
    p->queue().clearFinished();
    // An empty destination, unlike nullopt, gives the job no folder to go to; it fails.
    p->transfer(&p->localController(), {local.filePath(QStringLiteral("shared.txt"))}, QString());
    ASSERT_TRUE(p.idle());
    drain();
    ASSERT_EQ(p->transferList()->rows().size(), 1u);
    TransferRow* row = p->transferList()->rows()[0];
    const QString refused = row->status()->text();
    EXPECT_TRUE(refused.startsWith(QStringLiteral("Failed: "))) << refused.toStdString();
    ASSERT_TRUE(row->retryButton()->isVisible());
    // Retry runs it again; it fails again with the same text and stays the only job.
    QTest::mouseClick(row->retryButton(), Qt::LeftButton);
    ASSERT_TRUE(p.idle());
    drain();
    EXPECT_EQ(p.statuses(), std::vector<TransferStatus>{TransferStatus::failed});
    EXPECT_EQ(p->transferList()->rows()[0]->status()->text(), refused);
    // Nothing appeared at the root path that an empty folder plus the name would give.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/shared.txt")));
}

// A file written over in place that the last step leaves part new, part old (its server refuses to cut it
// to the new length): its row says that it is damaged and offers a retry.
TEST_F(SftpScreenLive, AFileLeftDamagedIsToldSoWithARetry) {
    SshdFixture::Options o;
    // sftp-server's -P option refuses the listed requests, here fsetstat, so cutting the file to
    // the new length fails.
    o.sftpSubsystem = QStringLiteral("/usr/lib/openssh/sftp-server -P fsetstat");
    SshdFixture refusing(o);
    ASSERT_TRUE(refusing.running()) << refusing.reason().toStdString();
    Data d;
    // As the suite's account, whose home holds the test's folder.
    HostPtr h = d.addHost({QStringLiteral("127.0.0.1")}, refusing.port(), sshd->user(), AuthMethod::password,
                          sshd->password());
    h->name = QStringLiteral("refusing");
    h->fingerprint = refusing.hostKeyFingerprint();
    wait(d.state->persist());
    Page p(d, h);
    ASSERT_TRUE(p.connected()) << p->connectErrorText().toStdString();
    writeFile(local.filePath(QStringLiteral("shared.txt")), "new");
    ASSERT_TRUE(sharedServerFile("old content"));
    place(p);
    p->transfer(&p->localController(), {local.filePath(QStringLiteral("shared.txt"))}, std::nullopt);
    ASSERT_TRUE(waitFor([&] {
        if (QPushButton* answer = visibleButton(QStringLiteral("Overwrite"))) answer->click();
        return p.statuses().size() == 1 && !p->queue().isRunning();
    }));
    ASSERT_TRUE(p.idle());
    drain();
    // "new" covers the first 3 of the 11 bytes of "old content"; the refused cut leaves " content"
    // behind.
    EXPECT_EQ(readFile(remote(QStringLiteral("other-name.txt"))), QByteArray("new content"));
    TransferRow* row = p->transferList()->rows()[0];
    EXPECT_EQ(
        row->status()->text(),
        QStringLiteral("Failed: %1 is damaged: writing it over in place stopped part-way. Retry to write it "
                       "whole · 1 file written in place")
            .arg(remote(QStringLiteral("shared.txt"))));
    EXPECT_TRUE(row->retryButton()->isVisible());
}

// The page over a server that writes down every SETSTAT it is sent, before it answers it.
class SftpScreenSetstat : public SftpScreenLive {
  protected:
    // One sshd for the suite whose SFTP subsystem is a Python filter that writes each SETSTAT to
    // setstatLog, read back below with readHomeFile.
    static void SetUpTestSuite() {
        SshdFixture::Options o;
        o.sftpSubsystem = QStringLiteral("/usr/bin/python3 ") +
                          SshdFixture::supportFile(QStringLiteral("sftp_filter.py")) +
                          QStringLiteral(" --log-setstat ") + setstatLog;
        startSshd(o);
    }
    static inline const QString setstatLog = QStringLiteral("setstat.log");
};

TEST_F(SftpScreenSetstat, PermissionsKeepSetIdBitsAndAnUnchangedDialogSendsNothing) {
    Data d;
    // Mode 06755: the set-user-id and set-group-id bits plus 755.
    sshd->writeHomeFile(rel + QStringLiteral("/tool"), "#!/bin/sh\n", 06755);
    Page p(d, host(d));
    ASSERT_TRUE(p.connected()) << p->connectErrorText().toStdString();
    place(p);
    PanelController* server = p->remoteController();
    struct Step {
        int flip; // the bit whose box is clicked, or -1
        const char* label;
    };
    // The unchanged dialog first: the changed one's request, once answered, shows that nothing came before.
    for (const Step s : {Step{-1, "755  rwxr-xr-x"}, Step{0, "754  rwxr-xr--"}}) {
        server->select(server->indexOf(remote("tool")));
        p->remotePanel()->editPermissions();
        ASSERT_TRUE(waitFor([&] { return visibleButton(QStringLiteral("Save")) != nullptr; }));
        // The dialog shows only the low nine bits: 755, though the file is 06755.
        EXPECT_TRUE(labelShows(QStringLiteral("755  rwxr-xr-x")));
        if (s.flip >= 0) {
            for (QWidget* w : QApplication::allWidgets())
                if (w->isVisible() && w->objectName() == QStringLiteral("sftpBit%1").arg(s.flip))
                    static_cast<QAbstractButton*>(w)->click();
        }
        EXPECT_TRUE(labelShows(QString::fromLatin1(s.label)));
        visibleButton(QStringLiteral("Save"))->click();
        ASSERT_TRUE(waitFor([&] { return visibleButton(QStringLiteral("Save")) == nullptr; }));
    }
    // The panel lists the folder again once its request is answered.
    auto modeOfTool = [&]() -> uint32_t {
        const int row = server->indexOf(remote("tool"));
        // & 07777 keeps the set-id and permission bits and drops the file-type bits; the expected
        // 06754 keeps the set-id bits with 754.
        return row < 0 ? 0 : server->entries()[size_t(row)].mode.value_or(0) & 07777;
    };
    ASSERT_TRUE(waitFor([&] { return modeOfTool() == 06754u; })) << std::oct << modeOfTool();
    // Exactly one SETSTAT, carrying 6754: the set-id bits were sent along with the changed bit.
    EXPECT_EQ(sshd->readHomeFile(setstatLog),
              QStringLiteral("setstat %1 6754\n").arg(remote(QStringLiteral("tool"))).toUtf8());
}

TEST_F(SftpScreenLive, TheTerminalTabsFilesActionOpensThePageForItsHost) {
    Data d;
    HostPtr h = host(d);
    auto nav = std::make_unique<kit::Navigator>();
    auto* route = new kit::Screen;
    auto* column = new QVBoxLayout(route);
    auto* terminal = new TerminalScreen(*d.state, TerminalTarget{h}, d.services->terminal, route);
    column->addWidget(terminal);
    nav->resize(1100, 720);
    nav->open(route);
    nav->show();
    drain();
    TerminalMenu* menu = terminal->makeMenu(); // the terminal screen owns it
    ASSERT_TRUE(menu->values().contains(QStringLiteral("files")));
    // Emitting chosen directly acts as picking "files" from the menu.
    emit menu->chosen(QStringLiteral("files"));
    drain();
    auto* page = qobject_cast<SftpDesktopScreen*>(nav->top());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->titleLabel()->text(), QStringLiteral("fixture — SFTP"));
    EXPECT_TRUE(waitFor([&] { return page->remoteController() != nullptr; }))
        << page->connectErrorText().toStdString();
    // Back to the tab; its own session goes on.
    page->findChild<kit::TitleBar*>()->back()->click();
    drain();
    EXPECT_EQ(nav->top(), route);
    // Tracks the tab's session, so the test waits after the navigator goes for it to end or be
    // deleted before the next test.
    QPointer<SessionBase> session(terminal->session());
    nav.reset();
    waitFor([&] { return !session || session->hasEnded(); });
    drain();
}

// A drag or a drop delivered to a panel at a point given in the panel's coordinates.
bool deliver(QWidget* target, QMimeData* data, QPoint at) {
    // Enter, move and drop are sent in order as a real drag delivers them; a refused enter stops
    // there and answers false.
    QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted()) return false;
    QDragMoveEvent move(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    QDropEvent drop(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

QPoint rowPoint(FilePanel* panel, int row) {
    QTreeView* view = panel->view();
    const QPoint inView = view->visualRect(view->model()->index(row, 0)).center();
    // Maps the row centre from the viewport to the panel, since deliver sends its events to the
    // panel.
    return view->viewport()->mapTo(panel, inView);
}

TEST_F(SftpScreenLive, DropsFromTheDesktopAndDragsBetweenThePanels) {
    Data d;
    Page p(d, host(d));
    ASSERT_TRUE(p.connected()) << p->connectErrorText().toStdString();
    writeFile(local.filePath(QStringLiteral("drop.txt")), "dropped");
    writeFile(local.filePath(QStringLiteral("tree/inner/deep.txt")), "deep");
    writeFile(local.filePath(QStringLiteral("dragged.txt")), "dragged");
    place(p);
    FilePanel* server = p->remotePanel();
    FilePanel* mine = p->localPanel();

    // Desktop files and a folder onto a folder row of the server: into the folder shown.
    QMimeData desktop;
    desktop.setUrls({QUrl::fromLocalFile(local.filePath(QStringLiteral("drop.txt"))),
                     QUrl::fromLocalFile(local.filePath(QStringLiteral("tree")))});
    const int subRow = p->remoteController()->indexOf(remote("sub"));
    ASSERT_GE(subRow, 0);
    // Dropped on the sub row, yet the files land in the folder shown, as the reads of drop.txt and
    // tree below confirm.
    EXPECT_TRUE(deliver(server, &desktop, rowPoint(server, subRow)));
    // The hover state is cleared once the drop is handled.
    EXPECT_FALSE(server->dragHovering());
    ASSERT_TRUE(p.idle());
    EXPECT_EQ(p.statuses(), (std::vector<TransferStatus>{TransferStatus::done, TransferStatus::done}));
    EXPECT_EQ(readFile(remote("drop.txt")), "dropped");
    EXPECT_EQ(readFile(remote("tree/inner/deep.txt")), "deep");
    // This computer's panel takes no desktop drops.
    EXPECT_FALSE(deliver(mine, &desktop, rowPoint(mine, 0)));

    // A row dragged from this computer onto the server's folder row: into that folder.
    ASSERT_TRUE(waitFor([&] { return p->remoteController()->indexOf(remote("tree")) >= 0; }));
    const int row = p->localController().indexOf(local.filePath(QStringLiteral("dragged.txt")));
    ASSERT_GE(row, 0);
    PanelDrag drag(&p->localController(), {local.filePath(QStringLiteral("dragged.txt"))});
    const int subNow = p->remoteController()->indexOf(remote("sub"));
    EXPECT_TRUE(deliver(server, &drag, rowPoint(server, subNow)));
    ASSERT_TRUE(p.idle());
    EXPECT_EQ(readFile(remote("sub/dragged.txt")), "dragged");
    // Onto its own panel: refused.
    EXPECT_FALSE(deliver(mine, &drag, rowPoint(mine, 0)));
    // Three jobs: the two desktop drops and the one drag; the refused drop added none.
    EXPECT_EQ(p->queue().jobs().size(), 3u);

    // The other way: a server file dragged onto this computer's panel.
    PanelDrag down(p->remoteController(), {remote("drop.txt")});
    writeFile(local.filePath(QStringLiteral("into/.keep")), "");
    wait(p->localController().open(local.filePath(QStringLiteral("into"))));
    // A point near the panel's bottom edge; the file goes into the folder shown, "into".
    EXPECT_TRUE(deliver(mine, &down, QPoint(mine->width() / 2, mine->height() - 10)));
    ASSERT_TRUE(p.idle());
    EXPECT_EQ(readFile(local.filePath(QStringLiteral("into/drop.txt"))), "dropped");
    // The panel shows the folder the job went into: it was refreshed.
    EXPECT_TRUE(waitFor(
        [&] { return p->localController().indexOf(local.filePath(QStringLiteral("into/drop.txt"))) >= 0; }));
}

TEST_F(SftpScreenLive, ScreenshotsInEnglishAndPolish) {
    shots::ShotDir shots;
    for (const char* locale : {"en", "pl"}) {
        SCOPED_TRACE(locale);
        AppLocalizations::setCurrent(lookupAppLocalizations(QString::fromLatin1(locale)));
        Data d;
        // 150000 bytes, a size the screenshot row shows.
        writeFile(local.filePath(QStringLiteral("report.pdf")), QByteArray(150000, 'r'));
        writeFile(local.filePath(QStringLiteral("photos/a.jpg")), "jpg");
        sshd->writeHomeFile(rel + QStringLiteral("/script.sh"), "#!/bin/sh\n", 0755);
        Page p(d, host(d));
        ASSERT_TRUE(p.connected()) << p->connectErrorText().toStdString();
        place(p);
        p->transfer(&p->localController(), {local.filePath(QStringLiteral("report.pdf"))}, std::nullopt);
        p->transfer(&p->localController(), {local.filePath(QStringLiteral("photos"))}, std::nullopt);
        // Downloading a file that does not exist gives the third row a Failed status.
        p->transfer(p->remoteController(), {remote("missing.txt")}, std::nullopt);
        ASSERT_TRUE(p.idle());
        ASSERT_TRUE(waitFor([&] { return p->remoteController()->indexOf(remote("photos")) >= 0; }));
        p->remoteController()->select(p->remoteController()->indexOf(remote("script.sh")));
        drain();
        // rows[2] is the third job, the one for missing.txt.
        const QString failed = p->transferList()->rows()[2]->status()->text();
        EXPECT_TRUE(
            failed.startsWith(QString::fromLatin1(locale) == QLatin1String("pl")
                                  ? QStringLiteral("Niepowodzenie: Nie ma takiego pliku ani folderu: ")
                                  : QStringLiteral("Failed: No such file or folder: ")))
            << failed.toStdString();
        EXPECT_TRUE(
            shots.save(p.nav.grab(), QStringLiteral("sftp-screen-%1.png").arg(QLatin1String(locale))));
        // The same with the overwrite question open.
        p->transfer(&p->localController(), {local.filePath(QStringLiteral("report.pdf"))}, std::nullopt);
        ASSERT_TRUE(waitFor([&] { return visibleButton(FilesTexts().sftpOverwrite()) != nullptr; }));
        drain();
        EXPECT_TRUE(
            shots.save(p.nav.grab(), QStringLiteral("sftp-conflict-%1.png").arg(QLatin1String(locale))));
        // Skip ends the job; the server files are removed so the next language starts from the
        // same folder.
        visibleButton(FilesTexts().sftpSkip())->click();
        ASSERT_TRUE(p.idle());
        sshd->removeHomePath(rel + QStringLiteral("/photos"));
        sshd->removeHomePath(rel + QStringLiteral("/report.pdf"));
    }
}

} // namespace
