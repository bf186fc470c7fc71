// The terminal screen of plain hosts against the real sshd, with its dialogs: typing reaches the shell and
// its answer the terminal; the trust dialog shows once per presented key and a declined key ends with the
// red reason; the "Password rejected" dialog for a refused stored password; the banner texts and their
// three-line cut; key-bar keys; screenshots under Xvfb. The rules behind them are the controller's tests.
#include "app/core/connect/connect_ssh.h"
#include "app/core/hosts/terminal_themes.h"
#include "app/core/session/terminal_input.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/describe_error.h"
#include "app/l10n/texts_errors.h"
#include "app/l10n/translators.h"
#include "app/ui/kit/theme.h"
#include "app/ui/terminal/key_bar.h"
#include "tests/app/support/test_screenshots.h"
#include "tests/app/support/test_terminal_session_fixture.h"
#include "tests/support/sshd/sshd_suite.h"

#include <QImage>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QToolButton>

using namespace screentest;

namespace {

class TerminalScreenLive : public SshdSuite {
  protected:
    static void SetUpTestSuite() {
        SshdFixture::Options o;
        o.addresses = {QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.2")};
        startSshd(o);
    }
    HostPtr passwordHost(Data& d, QStringList addresses, bool pinned = true,
                         std::optional<QString> password = std::nullopt) {
        HostPtr h = d.addHost(std::move(addresses), sshd->port(), sshd->user(), AuthMethod::password,
                              password ? password : std::optional<QString>(sshd->password()));
        if (pinned) {
            h->fingerprint = sshd->hostKeyFingerprint();
            nuvrel::test::wait(d.state->persist());
        }
        return h;
    }
};

// Answers every trust question with `answer` while waiting for pred; the number of questions seen.
int answerTrust(const std::function<bool()>& pred, const QString& answer,
                std::function<void()> beforeFirst = {}) {
    int asked = 0;
    waitFor([&] {
        if (QPushButton* trust = visibleButton(QStringLiteral("Trust"))) {
            if (asked++ == 0 && beforeFirst) beforeFirst();
            QPushButton* b = answer == QLatin1String("Trust") ? trust : visibleButton(answer);
            if (b) b->click();
            drain();
        }
        return pred();
    });
    return asked;
}

TEST_F(TerminalScreenLive, TypedLineReachesTheShellAndItsAnswerTheTerminal) {
    Data d;
    HostPtr host = passwordHost(d, {QStringLiteral("127.0.0.1")});
    Shown s(d, host);
    ASSERT_TRUE(s.reaches(LinkState::connected)) << s->bannerText().toStdString();
    EXPECT_TRUE(s->bannerText().isEmpty());
    EXPECT_TRUE(s->findChild<ConnectBanner*>()->isHidden());
    // The model's size reached the pty.
    const int cols = s->terminal().cols();
    s.type(QStringLiteral("stty size; echo h''i"));
    EXPECT_TRUE(waitFor([&] {
        return s.text().contains(QRegularExpression(QStringLiteral("(^|\\n)hi(\\n|$)")));
    })) << s.text().toStdString();
    EXPECT_TRUE(s.text().contains(QStringLiteral(" %1\n").arg(cols)));
    EXPECT_TRUE(logged(QStringLiteral("ssh connected via 127.0.0.1")));
    EXPECT_EQ(s->tabTitle(), QStringLiteral("fixture"));
    EXPECT_FALSE(s->view()->isReadOnly());
    EXPECT_TRUE(s->findChild<EndedBar*>()->isHidden());

    // "exit" ends the session: ended line, read-only view, and "New session" (the shell gave a code).
    s.type(QStringLiteral("exit 3"));
    ASSERT_TRUE(s.reaches(LinkState::ended));
    EXPECT_TRUE(s.text().contains(QStringLiteral("[session ended, code 3]"))) << s.text().toStdString();
    EXPECT_TRUE(s->view()->isReadOnly());
    EXPECT_FALSE(s->findChild<EndedBar*>()->isHidden());
    EXPECT_EQ(s.button("endedMain")->text(), QStringLiteral("New session"));
    EXPECT_EQ(s.button("endedClose")->text(), QStringLiteral("Close"));
}

TEST_F(TerminalScreenLive, FirstConnectAsksOncePerKeyAndPinsIt) {
    Data d;
    // The first address is dropped while its question is open; the second one presents the same key.
    HostPtr host = passwordHost(d, {QStringLiteral("127.0.0.2"), QStringLiteral("127.0.0.1")}, false);
    Shown s(d, host);
    const int asked = answerTrust([&] { return s->linkState() == LinkState::connected; },
                                  QStringLiteral("Trust"), [&] { sshd->dropConnections(); });
    ASSERT_EQ(s->linkState(), LinkState::connected) << s->bannerText().toStdString();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(host->fingerprint, sshd->hostKeyFingerprint());
    EXPECT_EQ(d.storedText(host, "fingerprint"), sshd->hostKeyFingerprint().toStdString());
    // The second address answered: it is stored first now.
    EXPECT_EQ(host->addresses, (QStringList{QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.2")}));
    EXPECT_EQ(d.stored(host)["addresses"][0], "127.0.0.1");

    // Pinned: a later screen does not ask.
    Shown again(d, host);
    EXPECT_EQ(
        answerTrust([&] { return again->linkState() == LinkState::connected; }, QStringLiteral("Trust")), 0);
}

TEST_F(TerminalScreenLive, CancelledTrustEndsWithTheRedReason) {
    Data d;
    HostPtr host = passwordHost(d, {QStringLiteral("127.0.0.1")}, false);
    Shown s(d, host);
    EXPECT_EQ(answerTrust([&] { return s->linkState() == LinkState::ended; }, QStringLiteral("Cancel")), 1);
    ASSERT_EQ(s->linkState(), LinkState::ended);
    const QString reason = describeError(AppLocalizations::current(), TrustDeclined());
    EXPECT_TRUE(s.text().contains(QStringLiteral("[session ended]")));
    EXPECT_TRUE(s.text().contains(reason)) << s.text().toStdString();
    // Written in red, after the dim ended line.
    EXPECT_EQ(s.button("endedMain")->text(), QStringLiteral("Connect again"));
    EXPECT_FALSE(host->fingerprint);
    EXPECT_FALSE(d.storedText(host, "fingerprint"));
}

TEST_F(TerminalScreenLive, RefusedStoredPasswordIsAskedOnceSavedAndUsed) {
    Data d;
    HostPtr host = passwordHost(d, {QStringLiteral("127.0.0.1")}, true, QStringLiteral("wrong"));
    Shown s(d, host);
    int prompts = 0;
    ASSERT_TRUE(waitFor([&] {
        if (labelShows(QStringLiteral("Password rejected")) && visiblePasswordField()) {
            ++prompts;
            visiblePasswordField()->setText(sshd->password());
            visibleButton(QStringLiteral("Connect"))->click();
            drain();
        }
        return s->linkState() == LinkState::connected;
    }));
    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(d.secret(QStringLiteral("pw_") + host->id), sshd->password());
    EXPECT_FALSE(s->lastError());
    EXPECT_TRUE(s->bannerText().isEmpty());
}

// A new server whose saved password is wrong: the key is trusted once, the retry after the refusal does
// not ask about it again, and what stands behind the password dialog blames the password, not the account.
TEST_F(TerminalScreenLive, RefusedPasswordOfANewServerKeepsTheTrustAnswer) {
    Data d;
    HostPtr host = passwordHost(d, {QStringLiteral("127.0.0.1")}, false, QStringLiteral("wrong"));
    Shown s(d, host);
    int trusts = 0, prompts = 0;
    QString behind;
    ASSERT_TRUE(waitFor([&] {
        if (QPushButton* trust = visibleButton(QStringLiteral("Trust"))) {
            ++trusts;
            trust->click();
            drain();
        }
        if (labelShows(QStringLiteral("Password rejected")) && visiblePasswordField()) {
            ++prompts;
            behind = s->bannerText();
            visiblePasswordField()->setText(sshd->password());
            visibleButton(QStringLiteral("Connect"))->click();
            drain();
        }
        return s->linkState() == LinkState::connected;
    }));
    EXPECT_EQ(trusts, 1);
    EXPECT_EQ(prompts, 1);
    EXPECT_TRUE(behind.startsWith(QStringLiteral("Waiting for the password… ("))) << behind.toStdString();
    EXPECT_TRUE(behind.contains(QStringLiteral("did not accept the password"))) << behind.toStdString();
    EXPECT_FALSE(behind.contains(QStringLiteral("AllowUsers"))) << behind.toStdString();
    EXPECT_EQ(host->fingerprint, sshd->hostKeyFingerprint()) << "pinned at the login that succeeded";
}

// While the dialog for a password that was never stored is open, the banner behind it says what the tab
// waits for; once the password is given it connects and the banner goes.
TEST_F(TerminalScreenLive, BannerSaysThePasswordIsAwaitedWhileItsDialogIsOpen) {
    Data d;
    HostPtr host = d.addHost({QStringLiteral("127.0.0.1")}, sshd->port(), sshd->user(), AuthMethod::password);
    host->fingerprint = sshd->hostKeyFingerprint();
    nuvrel::test::wait(d.state->persist());
    Shown s(d, host);
    QString behind, shown;
    int prompts = 0;
    ASSERT_TRUE(waitFor([&] {
        if (labelShows(QStringLiteral("Password")) && visiblePasswordField() &&
            visibleButton(QStringLiteral("Connect"))) {
            ++prompts;
            behind = s->bannerText();
            shown = s->findChild<ConnectBanner*>()->text();
            visiblePasswordField()->setText(sshd->password());
            visibleButton(QStringLiteral("Connect"))->click();
            drain();
        }
        return s->linkState() == LinkState::connected;
    }));
    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(behind, QStringLiteral("Waiting for the password…"));
    EXPECT_EQ(shown, behind);
    EXPECT_TRUE(s->bannerText().isEmpty());
}

TEST_F(TerminalScreenLive, CancelledPasswordPromptEndsWithThePasswordText) {
    Data d;
    HostPtr host = passwordHost(d, {QStringLiteral("127.0.0.1")}, true, QStringLiteral("wrong"));
    Shown s(d, host);
    int prompts = 0;
    ASSERT_TRUE(waitFor([&] {
        if (labelShows(QStringLiteral("Password rejected")) && visibleButton(QStringLiteral("Cancel"))) {
            ++prompts;
            visibleButton(QStringLiteral("Cancel"))->click();
            drain();
        }
        return s->linkState() == LinkState::ended;
    }));
    EXPECT_EQ(prompts, 1);
    EXPECT_TRUE(s.text().contains(QStringLiteral("The server rejected the password.")))
        << s.text().toStdString();
    EXPECT_EQ(d.secret(QStringLiteral("pw_") + host->id), QStringLiteral("wrong"));
}

TEST_F(TerminalScreenLive, BannerShowsTheStateAndTheLastError) {
    Data d;
    // Nothing listens there: every attempt fails and the banner carries the error.
    HostPtr host = passwordHost(d, {QStringLiteral("127.0.0.3")});
    {
        TerminalScreen fresh(*d.state, TerminalTarget{host}, d.services->terminal);
        EXPECT_EQ(fresh.bannerText(), QStringLiteral("Connecting…"));
    }
    Shown s(d, host);
    ASSERT_TRUE(waitFor([&] { return s->lastError() != nullptr; }));
    const QString error = describeError(AppLocalizations::current(), s->lastError());
    EXPECT_EQ(s->bannerText(), QStringLiteral("Connecting… (") + error + QStringLiteral(")"));
    EXPECT_FALSE(s->findChild<ConnectBanner*>()->isHidden());
    EXPECT_EQ(s->findChild<ConnectBanner*>()->text(), s->bannerText());
    // A connected link that dies: "Reconnecting…" while it comes back.
    Data d2;
    HostPtr ok = passwordHost(d2, {QStringLiteral("127.0.0.1")});
    Shown t(d2, ok);
    ASSERT_TRUE(t.reaches(LinkState::connected));
    sshd->dropConnections();
    ASSERT_TRUE(t.reaches(LinkState::reconnecting));
    EXPECT_TRUE(t->bannerText().startsWith(QStringLiteral("Reconnecting…"))) << t->bannerText().toStdString();
    EXPECT_TRUE(t.reaches(LinkState::connected));
}

// The stored password cannot be read (the secrets file was damaged after it was saved): the banner says
// why, in the user's language, while the session keeps trying; the file is left as it is.
TEST_F(TerminalScreenLive, AStoredPasswordThatCannotBeReadShowsWhyInTheBanner) {
    Data d;
    ASSERT_TRUE(d.state->secretsInFile()) << "no secure storage here: the secrets file is used";
    HostPtr host = passwordHost(d, {QStringLiteral("127.0.0.1")});
    const QString file = d.dir.filePath(QStringLiteral("secrets.json"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("{\"pw_");
    }
    Shown s(d, host);
    const QString reason = ErrorTexts().secretsDamaged(file);
    EXPECT_TRUE(waitFor([&] { return s->bannerText().contains(reason); })) << s->bannerText().toStdString();
    EXPECT_TRUE(s->bannerText().startsWith(QStringLiteral("Connecting… (")));
    EXPECT_NE(s->linkState(), LinkState::ended);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("{\"pw_"));
}

// The banner lies over the top of the terminal: the terminal stays where it is when the banner comes with
// a reconnect and goes again. A name too long for the app bar ends in "…" before the buttons, whole in the
// tooltip.
TEST_F(TerminalScreenLive, TheTerminalKeepsItsPlaceWhenTheBannerComesAndALongNameIsCut) {
    Data d;
    HostPtr host = passwordHost(d, {QStringLiteral("127.0.0.1")});
    host->name = QStringLiteral("production-database-primary-").repeated(10) + QStringLiteral("end");
    nuvrel::test::wait(d.state->persist());
    TerminalTarget target{host};
    Shown s(d, target, {640, 420});
    ASSERT_TRUE(s.reaches(LinkState::connected));
    drain();
    auto* banner = s->findChild<ConnectBanner*>();
    ASSERT_TRUE(banner->isHidden());
    const QRect at = s->view()->geometry();
    const int rows = s->terminal().rows();

    sshd->dropConnections();
    ASSERT_TRUE(s.reaches(LinkState::reconnecting));
    drain();
    ASSERT_TRUE(banner->isVisible());
    EXPECT_EQ(s->view()->geometry(), at) << "the terminal does not move";
    EXPECT_EQ(s->terminal().rows(), rows);
    EXPECT_EQ(banner->geometry().top(), at.top());
    EXPECT_EQ(banner->width(), at.width());
    EXPECT_GT(banner->height(), 0);
    ASSERT_TRUE(s.reaches(LinkState::connected));
    drain();
    EXPECT_EQ(s->view()->geometry(), at);

    QLabel* title = s->titleLabel();
    EXPECT_TRUE(title->text().endsWith(QChar(0x2026))) << title->text().toStdString();
    EXPECT_TRUE(host->name.startsWith(title->text().chopped(1)));
    EXPECT_EQ(title->toolTip(), host->name);
    const QRect titleBox(title->mapTo(s.screen.get(), QPoint()), title->size());
    const QRect buttons(s->snippetsButton()->mapTo(s.screen.get(), QPoint()), s->snippetsButton()->size());
    EXPECT_LE(titleBox.right(), buttons.left()) << "the name stops before the buttons";
    EXPECT_LE(title->fontMetrics().horizontalAdvance(title->text()), title->width());
    EXPECT_TRUE(s->menuButton()->isVisible());
    EXPECT_LE(s->menuButton()->geometry().right(), s->menuButton()->parentWidget()->width());
}

// "Now" brings the next attempt forward: the banner offers it only while an attempt that failed waits out its
// back-off, not while the first one (or any) is under way. A server that takes the connection and says
// nothing holds an attempt open; closing its end fails it; the back-off waits on a clock that only "Now"
// cuts short.
TEST(TerminalScreenBanner, NowOnlyWhileARetryWaits) {
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    Data d;
    d.services->terminal.timers = [](std::chrono::milliseconds) {
        return std::make_shared<nuvrel::async::Wake>();
    };
    HostPtr host = d.addHost({QStringLiteral("127.0.0.1")}, silent.serverPort(), QStringLiteral("u"),
                             AuthMethod::password, QStringLiteral("pw"));
    Shown s(d, TerminalTarget{host}, {640, 360});
    auto* banner = s->findChild<ConnectBanner*>();
    ASSERT_TRUE(banner);
    const shots::ShotDir shots;
    const auto accepted = [&] {
        return waitFor([&] { return silent.hasPendingConnections(); }) ? silent.nextPendingConnection()
                                                                       : nullptr;
    };

    QTcpSocket* first = accepted();
    ASSERT_TRUE(first) << "the first attempt reached the server";
    drain();
    EXPECT_TRUE(banner->isVisible());
    EXPECT_FALSE(banner->nowButton()->isVisible()) << "the first attempt is under way";
    EXPECT_TRUE(shots.save(s->grab(), QStringLiteral("banner-first-attempt.png")));

    first->abort();
    ASSERT_TRUE(waitFor([&] { return banner->nowButton()->isVisible(); })) << "the failed attempt's back-off";
    EXPECT_TRUE(s->lastError() != nullptr);
    EXPECT_TRUE(banner->isVisible());
    EXPECT_TRUE(shots.save(s->grab(), QStringLiteral("banner-retry-waits.png")));

    QTest::mouseClick(banner->nowButton(), Qt::LeftButton);
    QTcpSocket* second = accepted();
    ASSERT_TRUE(second) << "Now started the next attempt";
    drain();
    EXPECT_TRUE(banner->isVisible());
    EXPECT_FALSE(banner->nowButton()->isVisible()) << "the second attempt is under way";
    second->abort(); // nothing is left under way when the screen closes
    EXPECT_TRUE(waitFor([&] { return banner->nowButton()->isVisible(); }));
}

// Every palette colour can be read on its theme's own background: in every theme, the drawn colour of each
// of the 16 entries (and of bold black) against the drawn background is at least 4.5, measured on full
// blocks, which are drawn in the text colour exactly. A colour on a background of its own is left as it is.
TEST(TerminalScreenColours, EveryPaletteEntryIsReadableOnItsThemesBackground) {
    const shots::ShotDir shots;
    Data d;
    HostPtr host = d.addHost({QStringLiteral("127.0.0.3")}, 9, QStringLiteral("u"), AuthMethod::password,
                             QStringLiteral("pw"));
    for (const auto& [key, theme] : terminalThemes()) {
        SCOPED_TRACE(key.toStdString());
        host->terminalTheme = key;
        Shown s(d, TerminalTarget{host}, {900, 760});
        ASSERT_GE(s->terminal().rows(), 26);
        const int first = 6; // clear of the connecting banner
        std::string out = "\x1b[?25l";
        const auto at = [](int row) { return "\x1b[" + std::to_string(row + 1) + ";1H"; };
        for (int i = 0; i < 16; ++i)
            out += at(first + i) + "\x1b[" + std::to_string(i < 8 ? 30 + i : 90 + i - 8) +
                   "m\xe2\x96\x88\xe2\x96\x88 M\x1b[0m";
        out += at(first + 16) + "\x1b[1;30m\xe2\x96\x88\xe2\x96\x88 M\x1b[0m";
        out += at(first + 17) + "\x1b[30;47m\xe2\x96\x88\xe2\x96\x88 M\x1b[0m";
        s->terminal().feed(out);
        drain();
        const QImage picture = s->view()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QSizeF cell = s->view()->cellSize();
        const QPointF o = s->view()->gridOrigin();
        const auto middle = [&](int col, int row) {
            return QPoint(int(o.x() + (col + 0.5) * cell.width()), int(o.y() + (row + 0.5) * cell.height()));
        };
        for (int row = first; row < first + 17; ++row) {
            const QColor text = picture.pixelColor(middle(0, row));
            const QColor ground = picture.pixelColor(middle(30, row));
            EXPECT_GE(kit::contrastRatio(text, ground), 4.5)
                << (row - first < 16 ? "palette entry " + std::to_string(row - first)
                                     : std::string("bold black"))
                << ": " << text.name().toStdString() << " on " << ground.name().toStdString();
        }
        const QColor black = theme.palette[0] ? QColor::fromRgba(*theme.palette[0]) : QColor(Qt::black);
        EXPECT_EQ(picture.pixelColor(middle(0, first + 17)).name(), black.name()) << "black on white";
        EXPECT_TRUE(shots.save(picture, QStringLiteral("terminal-palette-%1.png").arg(key)));
    }
}

TEST(TerminalScreenBanner, LongTextIsCutToThreeLines) {
    ConnectBanner banner;
    banner.resize(320, 200);
    banner.show();
    const QString word = QStringLiteral("unreachable ");
    banner.setText(QStringLiteral("Connecting… (") + word.repeated(60) + QStringLiteral(")"));
    drain();
    const QString shown = banner.shownText();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("…"))) << shown.toStdString();
    EXPECT_LT(shown.size(), banner.text().size());
    // A short text stays whole.
    banner.setText(QStringLiteral("Connecting…"));
    drain();
    EXPECT_EQ(banner.shownText(), QStringLiteral("Connecting…"));
}

TEST_F(TerminalScreenLive, KeyBarKeysReachTheShell) {
    Data d;
    HostPtr host = passwordHost(d, {QStringLiteral("127.0.0.1")});
    nuvrel::test::wait(d.state->settings().update([](AppSettings& s) { s.keyBar = true; }));
    Shown s(d, host);
    ASSERT_TRUE(s.reaches(LinkState::connected));
    auto* bar = s->findChild<KeyBar*>();
    ASSERT_TRUE(bar && !bar->isHidden());
    auto press = [&](const char* id) {
        emit bar->keyPressed(QString::fromLatin1(id));
        drain();
    };
    // A fixed text goes straight out: the pipe joins two commands.
    QTest::keyClicks(s->view(), QStringLiteral("echo abc "));
    press("pipe");
    s.type(QStringLiteral(" tr a x"));
    EXPECT_TRUE(waitFor([&] { return s.text().contains(QStringLiteral("\nxbc")); }))
        << s.text().toStdString();
    // The terminal's own Up key recalls that line; Ctrl armed from the bar leaves the arrow alone.
    press("ctrl");
    EXPECT_TRUE(s->input().ctrlLatch());
    press("up");
    EXPECT_TRUE(s->input().ctrlLatch());
    press("ctrl");
    QTest::keyClick(s->view(), Qt::Key_Return);
    EXPECT_TRUE(waitFor([&] { return s.text().count(QStringLiteral("\nxbc")) == 2; }))
        << s.text().toStdString();
    // Ctrl then c interrupts a running command. The mark comes from the command itself once it holds the
    // terminal: printed by bash before the sleep starts, a quick ^C could reach bash in the moment between.
    s.type(QStringLiteral("sh -c 'echo sleep-$((1+1)); exec sleep 30'; echo not-interrupted"));
    ASSERT_TRUE(waitFor([&] { return s.text().contains(QStringLiteral("\nsleep-2")); }));
    press("ctrl");
    QTest::keyClicks(s->view(), QStringLiteral("c"));
    EXPECT_FALSE(s->input().ctrlLatch());
    s.type(QStringLiteral("echo after-$((2+3))"));
    EXPECT_TRUE(waitFor([&] { return s.text().contains(QStringLiteral("\nafter-5")); }))
        << s.text().toStdString();
    EXPECT_FALSE(s.text().contains(QStringLiteral("\nnot-interrupted")));
    // Once ended, the bar gives way to the ended bar.
    s.type(QStringLiteral("exit"));
    ASSERT_TRUE(s.reaches(LinkState::ended));
    EXPECT_TRUE(bar->isHidden());
}

TEST_F(TerminalScreenLive, AScreenClosedDuringItsTrustQuestionEndsItsSessionQuietly) {
    Data d;
    HostPtr host = passwordHost(d, {QStringLiteral("127.0.0.1")}, false);
    auto shown = std::make_unique<Shown>(d, host);
    ASSERT_TRUE(waitFor([] { return visibleButton(QStringLiteral("Trust")) != nullptr; }));
    QPointer<SessionBase> session((*shown)->session());
    shown.reset(); // waits for the session to end
    EXPECT_TRUE(!session || session->hasEnded());
    drain();
    EXPECT_FALSE(visibleButton(QStringLiteral("Trust")));
    // The question was never answered yes: nothing pinned.
    EXPECT_FALSE(host->fingerprint);
}

// The banner over the terminal while nothing answers, with a long host name, in both languages and looks.
TEST_F(TerminalScreenLive, BannerScreenshots) {
    const shots::ShotDir shots;
    Data d;
    HostPtr host = passwordHost(d, {QStringLiteral("127.0.0.3")});
    host->name = QStringLiteral("production-database-primary-eu-west-with-a-long-name");
    nuvrel::test::wait(d.state->persist());
    for (const char* lang : {"en", "pl"})
        for (const bool dark : {false, true}) {
            installAppTranslators(QString::fromLatin1(lang));
            kit::applyTheme(*qApp, QColor(0x3a, 0x6e, 0xa5),
                            dark ? kit::ThemeMode::dark : kit::ThemeMode::light);
            Shown s(d, TerminalTarget{host}, {640, 360});
            ASSERT_TRUE(waitFor([&] { return s->lastError() != nullptr; }));
            drain();
            EXPECT_TRUE(shots.save(
                s->grab(), QStringLiteral("terminal-banner-%1-%2.png").arg(lang, dark ? "dark" : "light")));
        }
    installAppTranslators(QStringLiteral("en"));
    kit::applyTheme(*qApp, QColor(0x3a, 0x6e, 0xa5), kit::ThemeMode::light);
}

// Screenshots for a look by eye (kept when NUVREL_SHOT_DIR names a folder).
TEST_F(TerminalScreenLive, Screenshots) {
    const shots::ShotDir shots;
    Data d;
    HostPtr host = passwordHost(d, {QStringLiteral("127.0.0.1")});
    struct Case {
        const char* file;
        bool keyBar;
        int rows;
    };
    for (const Case& c :
         {Case{"terminal-connected.png", false, 1}, Case{"terminal-keybar-two-rows.png", true, 2}}) {
        nuvrel::test::wait(d.state->settings().update([&](AppSettings& s) {
            s.keyBar = c.keyBar;
            s.barRows = c.rows;
        }));
        Shown s(d, TerminalTarget{host}, {900, 560});
        ASSERT_TRUE(s.reaches(LinkState::connected));
        ASSERT_TRUE(waitFor([&] { return s.text().trimmed().endsWith(QLatin1Char('$')); }));
        s.type(QStringLiteral(
            "printf '\\033[1;32mgreen\\033[0m \\033[44mblue bg\\033[0m\\n'; ls -la / | head -8"));
        // All of the output, then the next prompt.
        ASSERT_TRUE(waitFor([&] {
            const QString text = s.text();
            return text.contains(QStringLiteral("blue bg\n")) && text.trimmed().endsWith(QLatin1Char('$'));
        }));
        if (c.keyBar) {
            EXPECT_FALSE(s->findChild<KeyBar*>()->isHidden());
        }
        EXPECT_TRUE(shots.save(s->grab(), QLatin1String(c.file)));
    }
}

} // namespace
