// The terminal's app bar and its sheets: the menu's entries for plain and agent hosts and the hooks of the
// sessions sheet and the file manager, the count of active forwards in English and Polish, the snippets
// sheet (tap runs, hold types, add, edit, delete, saved to "snippets.json"), server information against
// the real sshd compared with this machine's /proc, the tunnels sheet over the tab's real runner, and
// screenshots of all of them in both languages.
#include "app/core/terminal/tmux_wheel.h"
#include "app/core/tunnel/tunnel_runner.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/texts_terminal.h"
#include "app/ui/kit/host_form_widgets.h"
#include "app/ui/kit/overlay.h"
#include "app/ui/terminal/host_form_tunnel.h"
#include "app/ui/terminal/server_info_dialog.h"
#include "app/ui/terminal/snippets_sheet.h"
#include "app/ui/terminal/terminal_menu.h"
#include "app/ui/terminal/tunnels_sheet.h"
#include "platform/ssh/ssh_client.h"
#include "tests/app/support/test_screenshots.h"
#include "tests/app/support/test_terminal_session_fixture.h"
#include "tests/app/support/test_tunnel_loopback.h"
#include "tests/support/sshd/sshd_fixture.h"
#include "tests/support/sshd/sshd_suite.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QSysInfo>
#include <QToolButton>
#include <sys/statvfs.h>

using namespace screentest;
using namespace tunneltest;

namespace {

// Sets the current localization for the lifetime of the object. The destructor always switches
// back to English rather than to whatever was current before, so tests that nest or reorder these
// must still expect English afterwards.
struct Language {
    explicit Language(const char* name) { AppLocalizations::setCurrent(lookupAppLocalizations(name)); }
    ~Language() { AppLocalizations::setCurrent(lookupAppLocalizations(QStringLiteral("en"))); }
};

// Checks which entries the menu offers. "sessions" appears only for an agent host whose sessions
// hook is set; a plain host with that hook still gets none. "files" follows the files hook for
// either mode, and "info" and "tunnels" are present in every case. With zero active forwards the
// tunnels detail stays empty.
TEST(TerminalMenu, EntriesByHostModeAndHooks) {
    Host plain({QStringLiteral("h")}, QStringLiteral("plain"), QStringLiteral("u"));
    Host agent = plain;
    agent.mode = SessionMode::agent;
    struct Case {
        const Host* host;
        bool sessions, files;
        QStringList values;
    } cases[] = {
        {&plain, true, false, {"info", "tunnels"}},
        {&agent, false, false, {"info", "tunnels"}},
        {&agent, true, false, {"sessions", "info", "tunnels"}},
        {&agent, true, true, {"sessions", "info", "files", "tunnels"}},
        {&plain, false, true, {"info", "files", "tunnels"}},
    };
    for (const Case& c : cases) {
        // The third field is the count of active forwards, as ActiveForwardsInBothLanguages shows
        // through tunnelsDetail.
        TerminalMenu menu(*c.host, {c.sessions, c.files, 0});
        EXPECT_EQ(menu.values(), c.values) << c.values.join(',').toStdString();
        EXPECT_TRUE(menu.tunnelsDetail().isEmpty());
    }
}

TEST(TerminalMenu, ActiveForwardsInBothLanguages) {
    Host host({QStringLiteral("h")}, QStringLiteral("n"), QStringLiteral("u"));
    // English has one singular and one plural form, and zero gives an empty detail. The Polish
    // rows pin its plural rule: 1 has its own form, 2, 4 and 22 share the second form, and 5, 12
    // and 25 share the third.
    const std::vector<std::tuple<const char*, int, QString>> rows = {
        {"en", 0, ""},
        {"en", 1, "1 port forward active"},
        {"en", 2, "2 port forwards active"},
        {"en", 11, "11 port forwards active"},
        {"pl", 1, "1 aktywne przekierowanie"},
        {"pl", 2, "2 aktywne przekierowania"},
        {"pl", 4, "4 aktywne przekierowania"},
        {"pl", 5, "5 aktywnych przekierowań"},
        {"pl", 12, "12 aktywnych przekierowań"},
        {"pl", 22, "22 aktywne przekierowania"},
        {"pl", 25, "25 aktywnych przekierowań"},
    };
    for (const auto& [lang, n, text] : rows) {
        // Scoped inside the loop, so each row sets its own language and English is restored before
        // the next row.
        Language l(lang);
        TerminalMenu menu(host, {false, false, n});
        EXPECT_EQ(menu.tunnelsDetail(), text) << lang << " " << n;
    }
}

// The ⋮ sits at the right end of the app bar: its menu opens clicked as the user clicks it, inside the
// window, whatever the window's width.
TEST(TerminalMenu, OpensInsideTheWindow) {
    Data d;
    HostPtr host = d.addHost({QStringLiteral("127.0.0.3")}, 9, QStringLiteral("u"), AuthMethod::password,
                             QStringLiteral("pw"));
    // SCOPED_TRACE names the width in any failure, since the same assertions run three times.
    for (const int width : {360, 640, 1280}) {
        SCOPED_TRACE(width);
        Shown s(d, TerminalTarget{host}, {width, 420});
        QTest::mouseClick(s->menuButton(), Qt::LeftButton);
        // Lets the click's events run, so the popup exists before it is looked up.
        drain();
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        // The window's rectangle in global coordinates, the same space a top-level popup's
        // geometry is in, so the two can be compared directly.
        const QRect inside(s->mapToGlobal(QPoint(0, 0)), s->size());
        const QRect at = menu->geometry();
        EXPECT_TRUE(inside.contains(at)) << "menu " << at.x() << "," << at.y() << " " << at.width() << "x"
                                         << at.height() << " in a window at " << inside.x() << ","
                                         << inside.y() << " " << inside.width() << "x" << inside.height();
        // The menu's top must lie strictly below the button's top edge; a menu flipped upward
        // above the button fails this.
        EXPECT_GT(at.top(), s->menuButton()->mapToGlobal(QPoint(0, 0)).y()) << "under the button";
        // Closing and draining here keeps this popup from being the active popup found in the next
        // width's iteration.
        menu->close();
        drain();
    }
}

// The status rows hold a state, a message, a flag and a refused-connection count, in that order.
// With the flag set, portBusy shows the message verbatim in both languages instead of "Port in
// use". An error with an empty message still keeps its prefix. The counts 1, 3, 5 and 22 exercise
// the Polish plural forms.
TEST(TunnelsSheet, StateTexts) {
    const AppLocalizations& en = lookupAppLocalizations(QStringLiteral("en"));
    const AppLocalizations& pl = lookupAppLocalizations(QStringLiteral("pl"));
    const std::vector<std::tuple<TunnelStatus, QString, QString>> rows = {
        {{TunnelState::stopped, {}}, "Stopped", "Zatrzymany"},
        {{TunnelState::starting, {}}, "Starting…", "Uruchamianie…"},
        {{TunnelState::active, {}}, "Active", "Aktywny"},
        {{TunnelState::active, {}, false, 1},
         "Active — 1 connection refused",
         "Aktywny — odrzucono 1 połączenie"},
        {{TunnelState::active, {}, false, 3},
         "Active — 3 connections refused",
         "Aktywny — odrzucono 3 połączenia"},
        {{TunnelState::active, {}, false, 5},
         "Active — 5 connections refused",
         "Aktywny — odrzucono 5 połączeń"},
        {{TunnelState::active, {}, false, 22},
         "Active — 22 connections refused",
         "Aktywny — odrzucono 22 połączenia"},
        {{TunnelState::portBusy, QStringLiteral("Address already in use")}, "Port in use", "Port zajęty"},
        {{TunnelState::portBusy, QStringLiteral("server refused the port"), true},
         "server refused the port",
         "server refused the port"},
        {{TunnelState::error, QStringLiteral("connection closed")},
         "Error: connection closed",
         "Błąd: connection closed"},
        {{TunnelState::error, {}}, "Error: ", "Błąd: "},
    };
    for (const auto& [status, english, polish] : rows) {
        EXPECT_EQ(tunnelStateText(en, status), english);
        EXPECT_EQ(tunnelStateText(pl, status), polish);
    }
}

// Live tests against the suite's shared sshd.
class TerminalMenuLive : public SshdSuite {
  protected:
    // Adds a password host that carries the server's real fingerprint, so the connection verifies.
    // It waits for persist so the saved state is on disk before a tab opens on it.
    HostPtr host(Data& d) {
        HostPtr h =
            d.addHost({sshd->address()}, sshd->port(), sshd->user(), AuthMethod::password, sshd->password());
        h->fingerprint = sshd->hostKeyFingerprint();
        nuvrel::test::wait(d.state->persist());
        return h;
    }
    // A tab is taken to be at its prompt when its trimmed text ends in '$'.
    static bool atPrompt(const Shown& s) { return s.text().trimmed().endsWith(QLatin1Char('$')); }
    // The visible one of its kind over the screen (one that is closing may still be around).
    template <class T> static T* open(Shown& s) {
        // If several matches are visible and mounted, the last one in findChildren order wins. If
        // waitFor times out, the result stays nullptr, which callers assert against.
        T* found = nullptr;
        waitFor([&] {
            for (T* t : s->window()->findChildren<T*>())
                if (t->isVisible() && t->isMounted()) found = t;
            return found != nullptr;
        });
        return found;
    }
};

// Returns an empty string when the file cannot be opened, so polling for contents simply keeps
// failing until the file is written.
QString readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

TEST_F(TerminalMenuLive, SnippetsRunTypeAddEditAndDelete) {
    Data d;
    Shown s(d, host(d));
    ASSERT_TRUE(s.reaches(LinkState::connected));
    ASSERT_TRUE(waitFor([&] { return atPrompt(s); }));
    // Only the four defaults are in memory; the file appears once the first change is saved.
    ASSERT_EQ(d.state->snippets.size(), 4u); // the defaults, not written yet
    const QString file = d.dir.filePath(QStringLiteral("snippets.json"));
    EXPECT_FALSE(QFile::exists(file));

    // Add one whose name is left empty: it is saved under its command.
    s->snippetsButton()->click();
    SnippetsSheet* sheet = open<SnippetsSheet>(s);
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet->rows().size(), 4u);
    static_cast<hostform::Row*>(sheet->addRow())->click();
    SnippetEditor* editor = open<SnippetEditor>(s);
    ASSERT_TRUE(editor);
    // With an empty command the editor stays mounted and no row is added.
    editor->save(); // an empty command: nothing happens
    EXPECT_TRUE(editor->isMounted());
    // The surrounding spaces are trimmed on save. Because the name is empty, the row then shows
    // the command as its name, as checked below.
    editor->command()->setText(QStringLiteral("  echo snip-$((40+2))  "));
    editor->save();
    ASSERT_TRUE(waitFor([&] { return sheet->rows().size() == 5; }));
    EXPECT_EQ(sheet->rows()[4]->nameLabel()->text(), QStringLiteral("echo snip-$((40+2))"));
    // The file is written asynchronously, so the test waits for its contents rather than checking
    // once.
    ASSERT_TRUE(waitFor([&] { return readFile(file).contains(QStringLiteral("snip-$((40+2))")); }));

    // Hold: typed but not run.
    QPointer<SnippetsSheet> held(sheet);
    // A press without a release is a hold. The sheet closes, which may delete it; that is why a
    // QPointer is tested. The command is then typed after the prompt but not run.
    QTest::mousePress(sheet->rows()[4], Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !held || !held->isMounted(); }));
    ASSERT_TRUE(waitFor([&] { return s.text().contains(QStringLiteral("$ echo snip-$((40+2))")); }));
    EXPECT_FALSE(s.text().contains(QStringLiteral("snip-42")));
    QTest::keyClick(s->view(), Qt::Key_Return);
    // The leading newline matches the output line. The typed command itself reads "$((40+2))" and
    // never contains "snip-42".
    ASSERT_TRUE(waitFor([&] { return s.text().contains(QStringLiteral("\nsnip-42")); }));

    // Edit it, then tap: runs with Return.
    s->snippetsButton()->click();
    sheet = open<SnippetsSheet>(s);
    ASSERT_TRUE(sheet);
    sheet->rows()[4]->findChild<QToolButton*>(QStringLiteral("snippetEdit"))->click();
    editor = open<SnippetEditor>(s);
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->titleLabel()->text(), QStringLiteral("Edit snippet"));
    EXPECT_EQ(editor->command()->text(), QStringLiteral("echo snip-$((40+2))"));
    editor->name()->setText(QStringLiteral("answer"));
    editor->command()->setText(QStringLiteral("echo edited-$((6*7))"));
    editor->save();
    ASSERT_TRUE(waitFor([&] { return sheet->rows()[4]->nameLabel()->text() == QLatin1String("answer"); }));
    // Editing replaces the snippet in place, so the count stays at five.
    EXPECT_EQ(d.state->snippets.size(), 5u);
    // A full click is a tap: the command is sent with Return and runs at once.
    QTest::mouseClick(sheet->rows()[4], Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return s.text().contains(QStringLiteral("\nedited-42")); }));

    // Delete the first default: gone from the list and from the file.
    s->snippetsButton()->click();
    sheet = open<SnippetsSheet>(s);
    ASSERT_TRUE(sheet);
    // Deleting the first default moves the next default, "top", to index 0. The file must lose the
    // deleted command and keep the edited one.
    sheet->rows()[0]->findChild<QToolButton*>(QStringLiteral("snippetDelete"))->click();
    ASSERT_TRUE(waitFor([&] { return sheet->rows().size() == 4; }));
    EXPECT_EQ(sheet->rows()[0]->nameLabel()->text(), QStringLiteral("top"));
    ASSERT_TRUE(waitFor([&] { return !readFile(file).contains(QStringLiteral("df -h")); }));
    EXPECT_TRUE(readFile(file).contains(QStringLiteral("edited-$((6*7))")));
    sheet->dismiss();
}

// What this machine says (the test sshd runs here), in the dialog's forms.
struct ProcFacts {
    QString uptimeLine, memoryTotal, diskTotal, load, cpus;
    // Formats bytes as GiB with one decimal. For example, 8589934592 / 2^30 gives "8.0 GiB".
    static QString gb(qint64 bytes) {
        return QString::number(double(bytes) / double(1LL << 30), 'f', 1) + " GiB";
    }
    static ProcFacts read() {
        ProcFacts p;
        // The first field of /proc/uptime is seconds since boot, rounded to a whole number.
        const qint64 up = qRound64(readFile("/proc/uptime").split(' ').value(0).toDouble());
        // At one day or more it shows days and hours; for example, 90061 s gives "up 1 d 1 h".
        // Below that it shows hours and minutes; for example, 3725 s gives "up 1 h 2 min".
        p.uptimeLine = up >= 86400 ? QStringLiteral("up %1 d %2 h").arg(up / 86400).arg((up % 86400) / 3600)
                                   : QStringLiteral("up %1 h %2 min").arg(up / 3600).arg((up % 3600) / 60);
        for (const QString& line : readFile("/proc/meminfo").split('\n')) {
            const QStringList f = line.simplified().split(' ');
            // MemTotal is given in kB, so it is multiplied by 1024 before formatting.
            if (f.value(0) == "MemTotal:") p.memoryTotal = gb(f.value(1).toLongLong() * 1024);
        }
        // The struct is zero-initialized and the result of statvfs is ignored, so a failed call
        // yields "0.0 GiB".
        struct statvfs v {};
        ::statvfs("/", &v);
        // Total size of the root filesystem: block count times fragment size.
        p.diskTotal = gb(qint64(v.f_blocks) * qint64(v.f_frsize));
        // The one-minute load average, with two decimals.
        p.load = QString::number(readFile("/proc/loadavg").split(' ').value(0).toDouble(), 'f', 2);
        QProcess nproc;
        nproc.start(QStringLiteral("nproc"), {});
        nproc.waitForFinished(10000);
        p.cpus = QString::fromUtf8(nproc.readAllStandardOutput()).trimmed();
        return p;
    }
};

TEST_F(TerminalMenuLive, ServerInfoMatchesThisMachine) {
    Data d;
    Shown s(d, host(d));
    ASSERT_TRUE(s.reaches(LinkState::connected));
    const ProcFacts before = ProcFacts::read();
    std::unique_ptr<TerminalMenu> menu(s->makeMenu());
    // This plain host's menu offers files but no sessions.
    EXPECT_EQ(menu->values(), (QStringList{"info", "files", "tunnels"}));
    menu->choose(QStringLiteral("info"));
    ServerInfoDialog* dialog = open<ServerInfoDialog>(s);
    ASSERT_TRUE(dialog);
    // The probe runs asynchronously; running() turns false once its lines are final.
    ASSERT_TRUE(waitFor([&] { return !dialog->running(); }, 30000));
    const ProcFacts after = ProcFacts::read();
    const QStringList lines = dialog->lines();
    // The six lines are: host name, a non-empty second line, uptime, load, memory and disk.
    ASSERT_EQ(lines.size(), 6) << lines.join('\n').toStdString();
    EXPECT_EQ(lines[0], QSysInfo::machineHostName());
    EXPECT_FALSE(lines[1].isEmpty());
    // Read before and after the probe: a boundary may pass in between.
    EXPECT_TRUE(lines[2] == before.uptimeLine || lines[2] == after.uptimeLine) << lines[2].toStdString();
    // Takes the text after " — " up to the first space. For example, "Load — 0.52 · 8 CPU" yields
    // "0.52".
    const QString load = lines[3].section(QStringLiteral(" — "), 1).section(' ', 0, 0);
    EXPECT_TRUE(load == before.load || load == after.load) << lines[3].toStdString();
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("Load — ")));
    EXPECT_TRUE(lines[3].endsWith(QStringLiteral(" · ") + before.cpus + QStringLiteral(" CPU")))
        << lines[3].toStdString();
    // Memory and disk in use move; the totals do not.
    EXPECT_TRUE(lines[4].startsWith(QStringLiteral("Memory — ")));
    EXPECT_EQ(lines[4].section(QStringLiteral(" / "), 1), before.memoryTotal);
    EXPECT_TRUE(lines[5].startsWith(QStringLiteral("Disk / — ")));
    // Section 2 because the label "Disk / — " itself contains " / ". The string splits into the
    // label, the used amount and the total.
    EXPECT_EQ(lines[5].section(QStringLiteral(" / "), 2), before.diskTotal);
    // Three fill values, each kept between 0 and 1000.
    const std::vector<int> fills = dialog->fills();
    ASSERT_EQ(fills.size(), 3u);
    for (int f : fills) {
        EXPECT_GE(f, 0);
        EXPECT_LE(f, 1000);
    }
    EXPECT_GT(fills[1], 0); // some memory is always in use
    dialog->dismiss();
}

TEST_F(TerminalMenuLive, ServerInfoShowsTheFailure) {
    Data d;
    HostPtr h = host(d);
    // A fingerprint that does not match the server, so the probe fails at host-key verification.
    h->fingerprint = QStringLiteral("SHA256:notthekeyofthisserver");
    Shown s(d, TerminalTarget{h});
    std::unique_ptr<TerminalMenu> menu(s->makeMenu());
    menu->choose(QStringLiteral("info"));
    ServerInfoDialog* dialog = open<ServerInfoDialog>(s);
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(waitFor([&] { return !dialog->running(); }, 30000));
    // A failure gives a single line naming the expected fingerprint, and no fill bars.
    ASSERT_EQ(dialog->lines().size(), 1);
    EXPECT_TRUE(dialog->lines()[0].contains(QStringLiteral("SHA256:notthekeyofthisserver")))
        << dialog->lines()[0].toStdString();
    EXPECT_TRUE(dialog->fills().empty());
    dialog->dismiss();
}

TEST_F(TerminalMenuLive, TunnelsSheetOverTheTabsRunner) {
    // A local echo server that serves as the forward's target.
    ThreadServer echoServer(echo);
    Data d;
    HostPtr h = host(d);
    Shown s(d, TerminalTarget{h});
    ASSERT_TRUE(s.reaches(LinkState::connected));
    std::unique_ptr<TerminalMenu> menu(s->makeMenu());
    menu->choose(QStringLiteral("tunnels"));
    TunnelsSheet* sheet = open<TunnelsSheet>(s);
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(sheet->emptyLine());
    EXPECT_EQ(sheet->emptyLine()->text(), QStringLiteral("No tunnels for this server yet."));

    // Add a local forward that starts with the session: it starts at once.
    const quint16 listen = closedPort();
    static_cast<hostform::Row*>(sheet->addRow())->click();
    TunnelEditor* editor = open<TunnelEditor>(s);
    ASSERT_TRUE(editor);
    editor->listenPort()->edit()->setText(QString::number(listen));
    editor->targetHost()->edit()->setText(QStringLiteral("127.0.0.1"));
    editor->targetPort()->edit()->setText(QString::number(echoServer.port()));
    editor->save();
    // The forward starts with the session, so it turns Active right after saving, without touching
    // its switch.
    ASSERT_TRUE(
        waitFor([&] { return sheet->rows().size() == 1 && sheet->rows()[0].state->text() == "Active"; }));
    EXPECT_EQ(sheet->rows()[0].text->text(),
              QStringLiteral("-L 127.0.0.1:%1:127.0.0.1:%2").arg(listen).arg(echoServer.port()));
    EXPECT_TRUE(sheet->rows()[0].toggle->isChecked());
    EXPECT_EQ(h->forwards.size(), 1u);
    // The stored host JSON records the listen port under the key "l".
    EXPECT_TRUE(d.stored(h).dump().find("\"l\":" + std::to_string(listen)) != std::string::npos);
    // The blocking exchange runs off the test thread; the echo target's reply, followed by its
    // close, comes back through the forward.
    EXPECT_EQ(offThread([listen] { return exchange(listen, "hi"); }).value_or(""), QByteArray("hi<eof>"));
    EXPECT_EQ(s->makeMenu()->tunnelsDetail(), QStringLiteral("1 port forward active"));

    // Off and on again with its switch.
    sheet->rows()[0].toggle->click();
    ASSERT_TRUE(waitFor([&] { return sheet->rows()[0].state->text() == "Stopped"; }));
    EXPECT_FALSE(sheet->rows()[0].toggle->isChecked());
    // -1 means nothing listens on the port any more, so stopping really closed the listener.
    EXPECT_EQ(connectLoopback(listen), -1);
    // With no forward active, the menu's tunnels detail is empty.
    EXPECT_TRUE(s->makeMenu()->tunnelsDetail().isEmpty());
    sheet->rows()[0].toggle->click();
    ASSERT_TRUE(waitFor([&] { return sheet->rows()[0].state->text() == "Active"; }));

    // A port taken here, and a port the server cannot listen on.
    quint16 taken = 0;
    // Holds a local port open, and sets taken to its number, so the local forward on it finds the
    // port busy.
    const int holder = listenLoopback(taken);
    auto busy = std::make_shared<PortForward>();
    busy->l = taken;
    busy->h = QStringLiteral("127.0.0.1");
    busy->r = 9;
    // The server runs on this machine, so a port taken everywhere is one the remote forward cannot
    // bind on the server either.
    const TakenEverywhere everywhere; // the server cannot listen there either
    ASSERT_NE(everywhere.port(), 0);
    auto refused = std::make_shared<PortForward>();
    refused->kind = ForwardKind::remote;
    refused->l = everywhere.port();
    refused->h = QStringLiteral("127.0.0.1");
    refused->r = 9;
    h->forwards.push_back(busy);
    h->forwards.push_back(refused);
    // These are started directly through the tab's runner; the sheet picks them up and grows to
    // three rows.
    nuvrel::test::wait(s->tunnels().start(busy), 30000);
    nuvrel::test::wait(s->tunnels().start(refused), 30000);
    ::close(holder);
    ASSERT_TRUE(waitFor([&] { return sheet->rows().size() == 3; }));
    EXPECT_EQ(sheet->rows()[1].state->text(), QStringLiteral("Port in use"));
    EXPECT_FALSE(sheet->rows()[1].toggle->isChecked());
    EXPECT_EQ(sheet->rows()[2].state->text(), QStringLiteral("server refused the port"));
    EXPECT_FALSE(sheet->rows()[2].toggle->isChecked());
    // The remote failure is logged with its -R spec, its state and the server's message.
    EXPECT_TRUE(logged(QStringLiteral("tunnel -R localhost:%1:127.0.0.1:9 portBusy (server refused the port)")
                           .arg(refused->l)));
    // Only the first forward is active, so the detail counts one.
    EXPECT_EQ(s->makeMenu()->tunnelsDetail(), QStringLiteral("1 port forward active"));
    sheet->dismiss();
}

// The wheel on a plain host running tmux, through the real sshd: tmux's own answer is the measure. The
// server's test account is the suite's own, and so is the tmux server behind it.
class TmuxWheelLive : public SshdSuite {
  protected:
    // Skips the test when the suite has no sshd, or when tmux is not installed here.
    void SetUp() override {
        SshdSuite::SetUp();
        if (IsSkipped()) return;
        if (QProcess::execute(QStringLiteral("sh"),
                              {QStringLiteral("-c"), QStringLiteral("command -v tmux >/dev/null")}) != 0)
            GTEST_SKIP() << "no tmux";
    }
    // A tmux command run on the server over a connection of its own; its output.
    static QString tmuxState(const QString& command) {
        // A separate connection, so the query does not disturb the tab's session. Any host key is
        // accepted on it.
        SshConnectParams p;
        p.host = sshd->address();
        p.port = sshd->port();
        p.user = sshd->user();
        p.password = [pw = sshd->password()]() -> QCoro::Task<std::optional<QString>> { co_return pw; };
        p.verifyHostKey = [](SshHostKey) -> QCoro::Task<bool> { co_return true; };
        auto client = nuvrel::test::wait(SshClient::connect(std::move(p)), 20000);
        const SshExecResult r = nuvrel::test::wait(client->run(QStringLiteral("tmux ") + command), 20000);
        nuvrel::test::wait(client->close(), 10000);
        return QString::fromUtf8(r.output).trimmed();
    }
    // Returns "<pane_in_mode> <scroll_position>" for the target named in the command. For example,
    // "1 3" means copy-mode scrolled back three lines.
    static QString mode() {
        return tmuxState(QStringLiteral("display -p -t nuvrel '#{pane_in_mode} #{scroll_position}'"));
    }
};

TEST_F(TmuxWheelLive, ThreeStepsUpScrollThreeLinesAndTypedKeysFollowTheLeave) {
    Data d;
    HostPtr h =
        d.addHost({sshd->address()}, sshd->port(), sshd->user(), AuthMethod::password, sshd->password());
    h->fingerprint = sshd->hostKeyFingerprint();
    // The host opens its shell inside tmux, so wheel steps are turned into tmux copy-mode
    // scrolling.
    h->tmux = true;
    nuvrel::test::wait(d.state->persist());
    Shown s(d, TerminalTarget{h});
    ASSERT_TRUE(s.reaches(LinkState::connected));
    // tmux's status line stands under the prompt.
    ASSERT_TRUE(waitFor([&] { return s.text().contains(QStringLiteral("~$")); })) << s.text().toStdString();
    ASSERT_TRUE(s->terminal().altScreenShown()); // tmux draws on the alternate screen
    // Three hundred lines of output, enough history for scrolling back.
    s.type(QStringLiteral("seq 1 300"));
    ASSERT_TRUE(waitFor([&] { return s.text().contains(QStringLiteral("\n300\n")); }));

    TmuxWheel& wheel = s->controller().wheel();
    for (int i = 0; i < 3; ++i)
        s->controller().wheelStep(true);
    // The first step starts entering copy-mode; the depth counts the steps taken.
    EXPECT_TRUE(wheel.entering());
    ASSERT_TRUE(waitFor([&] { return mode() == QLatin1String("1 3"); })) << mode().toStdString();
    EXPECT_EQ(wheel.depth(), 3);

    // Three steps down leave copy-mode; keys typed meanwhile wait for the leave and reach the shell.
    for (int i = 0; i < 3; ++i)
        s->controller().wheelStep(false);
    // Leaving copy-mode takes a round trip, so the wheel is still busy when typing starts.
    EXPECT_TRUE(wheel.busy());
    s.type(QStringLiteral("echo after-$((40+2))"));
    // The typed keys are held until the leave completes; otherwise they would land in copy-mode
    // instead of the shell.
    EXPECT_GT(wheel.waiting(), 0u);
    ASSERT_TRUE(waitFor([&] { return s.text().contains(QStringLiteral("\nafter-42")); }))
        << s.text().toStdString();
    EXPECT_EQ(mode().section(' ', 0, 0), QStringLiteral("0"));
    EXPECT_EQ(wheel.depth(), 0);
    // Nothing reached tmux's prompt: it reported no unknown command.
    EXPECT_FALSE(s.text().contains(QStringLiteral("unknown command")));
}

// Pictures of the menu and the sheets in both languages, for a look by eye.
TEST_F(TerminalMenuLive, Screenshots) {
    // Each language gets a fresh Data and host, so nothing saved in the English pass shows in the
    // Polish one.
    const shots::ShotDir shots;
    for (const char* lang : {"en", "pl"}) {
        Language language(lang);
        const QString suffix = QStringLiteral("-%1.png").arg(QLatin1String(lang));
        Data d;
        HostPtr h = host(d);
        auto f = std::make_shared<PortForward>();
        f->l = closedPort();
        f->h = QStringLiteral("db.internal");
        f->r = 5432;
        // The forward's target is unreachable, but its local listener still goes Active, which is
        // what the screenshots show.
        h->forwards.push_back(f);
        Shown s(d, TerminalTarget{h}, {900, 600});
        ASSERT_TRUE(s.reaches(LinkState::connected));
        ASSERT_TRUE(waitFor([&] { return s->tunnels().status(f).state == TunnelState::active; }));

        std::unique_ptr<TerminalMenu> menu(s->makeMenu());
        menu->show();
        drain();
        EXPECT_TRUE(shots.save(menu->grab(), QStringLiteral("terminal-menu") + suffix));
        menu->hide();

        s->snippetsButton()->click();
        SnippetsSheet* snippets = open<SnippetsSheet>(s);
        ASSERT_TRUE(snippets);
        drain();
        auto* snippetsTitle = snippets->findChild<QLabel*>(QStringLiteral("snippetsTitle"));
        ASSERT_TRUE(snippetsTitle) << "the sheet says what it holds";
        EXPECT_TRUE(snippetsTitle->isVisible());
        // The title must match the snippets menu label in the current language.
        EXPECT_EQ(snippetsTitle->text(), TerminalTexts().menuSnippets());
        EXPECT_TRUE(shots.save(s->grab(), QStringLiteral("snippets-sheet") + suffix));
        static_cast<hostform::Row*>(snippets->addRow())->click();
        ASSERT_TRUE(open<SnippetEditor>(s));
        drain();
        EXPECT_TRUE(shots.save(s->grab(), QStringLiteral("snippet-editor") + suffix));
        // Closes the editor and the sheet below it before the menu, reused from above, opens the
        // next overlay.
        kit::dismissOverlays(s.screen.get());
        drain();

        menu->choose(QStringLiteral("info"));
        ServerInfoDialog* info = open<ServerInfoDialog>(s);
        ASSERT_TRUE(info);
        // The screenshot waits for the probe's final lines, not a half-filled dialog.
        ASSERT_TRUE(waitFor([&] { return !info->running(); }, 30000));
        drain();
        EXPECT_TRUE(shots.save(s->grab(), QStringLiteral("server-info") + suffix));
        info->dismiss();
        drain();

        menu->choose(QStringLiteral("tunnels"));
        ASSERT_TRUE(open<TunnelsSheet>(s));
        drain();
        EXPECT_TRUE(shots.save(s->grab(), QStringLiteral("tunnels-sheet") + suffix));
        kit::dismissOverlays(s.screen.get());
        drain();
    }
}

} // namespace
