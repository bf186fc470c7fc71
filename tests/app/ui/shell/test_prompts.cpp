// The password and trust dialogs in a real window (offscreen): the order of the questions along a jump
// chain, what is stored and where, what each way of closing answers, and the texts the user reads.
#include "app/ui/terminal/prompts.h"

#include "app/ui/kit/dialog.h"
#include "tests/app/support/test_ui_host_fixture.h"

#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QStyleOptionFrame>
#include <functional>

using namespace hosttest;
using nuvrel::test::wait;

namespace {

// Returns the dialog on the topmost overlay of host, or null when no overlay is open or when the
// overlay holds something other than a kit::Dialog; the tests read null as "no prompt is shown".
kit::Dialog* topDialog(QWidget* host) {
    kit::Overlay* o = topOverlay(host);
    return o ? qobject_cast<kit::Dialog*>(o->content()) : nullptr;
}

// Finds the line edit named "password" inside the top dialog. Once the prompt has closed this
// gives null rather than a stale field, so every call looks up the current dialog again.
QLineEdit* passwordField(QWidget* host) {
    kit::Dialog* d = topDialog(host);
    return d ? d->findChild<QLineEdit*>("password") : nullptr;
}

// A click on the scrim, away from the card.
void clickOutside(QWidget* host) {
    // Point (3,3) lies near the overlay's top-left corner, on the scrim rather than on the card.
    // drain() lets the click take effect before the caller checks whether the overlay is still
    // open.
    QTest::mouseClick(topOverlay(host), Qt::LeftButton, {}, QPoint(3, 3));
    drain();
}

void pressEscape() {
    // The key goes to whichever widget holds the focus, so this needs the prompt to have taken it;
    // the password cases check that the field has the focus at once.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    drain();
}

// One state with its secret store, a home screen and a window built on that screen. Each test or
// case builds its own, so stored passwords and open overlays never carry over from one case to the
// next.
struct Fixture {
    State s;
    // Allocated here and handed to w, which is declared after it and so is constructed with home
    // already set.
    kit::Screen* home = new kit::Screen;
    Window w{home};

    // Every host gets the same address; only the name, the login method and the optional jump host
    // id vary. The user becomes the name plus "-user", e.g. "outer" gives "outer-user", which is
    // the text the prompts show.
    HostPtr add(const QString& name, AuthMethod auth, std::optional<QString> jump = std::nullopt) {
        HostPtr h = s.add(name, QStringLiteral("10.0.0.1"), jump);
        h->auth = auth;
        h->user = name + QStringLiteral("-user");
        return h;
    }
    QString stored(const HostPtr& h) const {
        auto it = s.secrets->values.find(QStringLiteral("pw_") + h->id);
        return it == s.secrets->values.end() ? QStringLiteral("<none>") : it->second;
    }
};

} // namespace

TEST(MissingPasswords, AsksAlongTheChainOutermostFirstAndStoresWhatIsEntered) {
    useLanguage("en");
    Fixture f;
    // outer (password) -> middle (key login, with a leftover password) -> target (password).
    HostPtr outer = f.add("outer", AuthMethod::password);
    // The chain runs target -> middle -> outer, each host naming the previous one as its jump
    // host.
    HostPtr middle = f.add("middle", AuthMethod::key, outer->id);
    HostPtr target = f.add("target", AuthMethod::password, middle->id);
    // A saved password on the key-login host: it must neither cause a prompt nor be replaced.
    f.s.secrets->values["pw_" + middle->id] = "old";

    // Starts the walk along target's chain; drain() lets the first dialog, the outermost host's,
    // appear before it is looked up.
    auto task = askMissingPasswords(f.home, *f.s.state, target);
    drain();
    kit::Dialog* first = topDialog(f.w.nav);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->titleLabel()->text(), "Password");
    EXPECT_EQ(first->textLabel()->text(), "Password for outer-user on outer. It is saved on this device.");
    ASSERT_TRUE(answer(f.w.nav, "Cancel")); // cancelling the outer host still asks for the target

    kit::Dialog* second = topDialog(f.w.nav);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->textLabel()->text(), "Password for target-user on target. It is saved on this device.");
    // Spaces at both ends show below that the password is stored exactly as typed, without
    // trimming.
    QTest::keyClicks(passwordField(f.w.nav), "  two words ");
    ASSERT_TRUE(answer(f.w.nav, "Connect"));
    EXPECT_EQ(topOverlay(f.w.nav), nullptr) << "the key-login host is never asked";
    // The task is ready only once the worker's write has finished; qWaitFor keeps the event loop
    // running for up to 20 s meanwhile.
    ASSERT_TRUE(QTest::qWaitFor([&] { return task.isReady(); }, 20000)); // the password is stored on a worker
    wait(std::move(task));

    // The cancelled host has nothing stored, the key-login host keeps "old", and the target has
    // the typed text, spaces included.
    EXPECT_EQ(f.stored(outer), "<none>");
    EXPECT_EQ(f.stored(middle), "old");
    EXPECT_EQ(f.stored(target), "  two words ");
    // The host list still has three entries, and the typed password appears nowhere in the bytes
    // of the hosts file: it goes only to the secret store.
    EXPECT_EQ(f.s.hostsJson().size(), 3u);
    EXPECT_FALSE(f.s.hostsBytes().contains("two words"));

    // On the next attempt only the cancelled host is asked again.
    auto again = askMissingPasswords(f.home, *f.s.state, target);
    drain();
    kit::Dialog* retry = topDialog(f.w.nav);
    ASSERT_NE(retry, nullptr);
    // Only the outer host is asked, since the target now has a stored password; after Cancel no
    // prompt remains and the task is ready without waiting, as nothing is written.
    EXPECT_TRUE(retry->textLabel()->text().contains("outer-user on outer"));
    ASSERT_TRUE(answer(f.w.nav, "Cancel"));
    EXPECT_EQ(topOverlay(f.w.nav), nullptr);
    ASSERT_TRUE(again.isReady());
    wait(std::move(again));
}

TEST(MissingPasswords, DeviceKeyAndKeyHostsAreNeverAsked) {
    useLanguage("en");
    Fixture f;
    HostPtr device = f.add("device", AuthMethod::deviceKey);
    HostPtr keyed = f.add("keyed", AuthMethod::key, device->id);
    // Each host is asked on its own; neither a device-key host nor a key host opens a dialog, so
    // the task is ready straight after drain().
    for (const HostPtr& h : {device, keyed}) {
        auto task = askMissingPasswords(f.home, *f.s.state, h);
        drain();
        EXPECT_EQ(topOverlay(f.w.nav), nullptr) << h->name.toStdString();
        ASSERT_TRUE(task.isReady());
        wait(std::move(task));
    }
    // Not one secret was written by either call.
    EXPECT_TRUE(f.s.secrets->values.empty());
}

TEST(MissingPasswords, AFailedStoreReachesTheCaller) {
    useLanguage("en");
    Fixture f;
    HostPtr h = f.add("box", AuthMethod::password);
    // From here every write to the fake store fails with this text.
    f.s.secrets->failWrites = "store is read-only";
    auto task = askMissingPasswords(f.home, *f.s.state, h);
    drain();
    QTest::keyClicks(passwordField(f.w.nav), "pw");
    // Return in the field submits the prompt as Connect does.
    QTest::keyClick(passwordField(f.w.nav), Qt::Key_Return);
    drain();
    ASSERT_TRUE(task.isReady());
    try {
        // wait() rethrows what the task threw; reaching the next line means the failed write never
        // reached the caller.
        wait(std::move(task));
        ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "store is read-only");
    }
}

TEST(MissingPasswords, StopsWhenTheScreenGoesAway) {
    useLanguage("en");
    Fixture f;
    HostPtr outer = f.add("outer", AuthMethod::password);
    HostPtr target = f.add("target", AuthMethod::password, outer->id);
    // A child widget of home serves as the context; deleting it below is how this test makes the
    // screen go away.
    auto* context = new QWidget(f.home);
    auto task = askMissingPasswords(context, *f.s.state, target);
    drain();
    ASSERT_NE(topDialog(f.w.nav), nullptr);
    // With the first prompt still open, the context goes; the test then expects no overlay, a
    // finished task and nothing stored for either host.
    delete context;
    drain();
    EXPECT_EQ(topOverlay(f.w.nav), nullptr) << "the open prompt goes with its screen, the next is not asked";
    ASSERT_TRUE(task.isReady());
    wait(std::move(task));
    EXPECT_TRUE(f.s.secrets->values.empty());
}

TEST(PasswordPrompt, EachWayOfClosingAndWhatItReturns) {
    useLanguage("en");
    struct Case {
        const char* what;
        const char* typed;
        std::function<void(QWidget* nav)> close;
        std::optional<QString> result;
    };
    // Builds a closer that presses the button with the given text and fails the case if there is
    // no such button.
    auto click = [](const char* text) { return [text](QWidget* nav) { ASSERT_TRUE(answer(nav, text)); }; };
    // Presses Return in the current password field, then lets the dialog close.
    auto enter = [](QWidget* nav) {
        QTest::keyClick(passwordField(nav), Qt::Key_Return);
        drain();
    };
    // A text of spaces alone is returned as typed, while an empty field gives nullopt whether
    // Connect or Return is used; Cancel and Escape give nullopt even with text typed, and a click
    // on the scrim leaves the card open so the later Return still answers "kept".
    const Case cases[] = {
        {"Connect", "s3cret", click("Connect"), QString("s3cret")},
        {"Enter", "s3cret", enter, QString("s3cret")},
        {"only spaces, untrimmed", "   ", enter, QString("   ")},
        {"nothing typed, Connect", "", click("Connect"), std::nullopt},
        {"nothing typed, Enter", "", enter, std::nullopt},
        {"Cancel", "typed", click("Cancel"), std::nullopt},
        {"Escape", "typed", [](QWidget*) { pressEscape(); }, std::nullopt},
        {"a click outside does not close; then Enter", "kept",
         [&](QWidget* nav) {
             // Closes nothing: the overlay must still be there before Return answers.
             clickOutside(nav);
             ASSERT_NE(topOverlay(nav), nullptr);
             enter(nav);
         },
         QString("kept")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        HostPtr h = f.add("box", AuthMethod::password);
        // false asks for the plain "missing password" wording; the rejected-variant test passes
        // true.
        auto task = askPassword(f.home, h, false);
        drain();
        QLineEdit* field = passwordField(f.w.nav);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(QApplication::focusWidget(), field) << "the field takes the focus at once";
        EXPECT_EQ(field->echoMode(), QLineEdit::Password);
        QTest::keyClicks(field, c.typed);
        // QPointer becomes null once the field is destroyed, so the checks below work whether the
        // field is already gone or only waits for deletion.
        QPointer<QLineEdit> alive(field);
        c.close(f.w.nav);
        EXPECT_EQ(topOverlay(f.w.nav), nullptr);
        ASSERT_TRUE(task.isReady());
        EXPECT_EQ(wait(std::move(task)), c.result);
        // If the field still exists after closing, its text must already be cleared.
        EXPECT_TRUE(!alive || alive->text().isEmpty()) << "the closed card holds no password";
        // One more drain() lets deferred deletion run; after it the field must be gone.
        drain();
        EXPECT_TRUE(alive.isNull()) << "the field is released with the dialog";
    }
}

TEST(PasswordPrompt, HidesTheInputWithBullets) {
    useLanguage("en");
    Fixture f;
    auto task = askPassword(f.home, f.add("box", AuthMethod::password), false);
    drain();
    QLineEdit* field = passwordField(f.w.nav);
    ASSERT_NE(field, nullptr);
    QStyleOptionFrame option;
    option.initFrom(field);
    // The style is asked for its password character with an option set up from the field itself;
    // the expected value is the bullet character.
    EXPECT_EQ(field->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, &option, field), 0x2022);
    // Cancelled so the task ends before the fixture is torn down.
    ASSERT_TRUE(answer(f.w.nav, "Cancel"));
    wait(std::move(task));
}

TEST(PasswordPrompt, TheRejectedVariantNamesUserAndHostInBothLanguages) {
    struct Case {
        const char* locale;
        bool rejected;
        const char* title;
        const char* text;
    };
    const Case cases[] = {
        {"en", true, "Password rejected",
         "The server rejected the password for deploy on web-1. Enter it again — it replaces the saved one."},
        {"en", false, "Password", "Password for deploy on web-1. It is saved on this device."},
        {"pl", true, "Hasło odrzucone",
         "Serwer web-1 odrzucił hasło użytkownika deploy. Wpisz je ponownie — zastąpi zapisane."},
        {"pl", false, "Hasło",
         "Hasło użytkownika deploy na serwerze web-1. Zostanie zapisane na tym urządzeniu."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + (c.rejected ? " rejected" : " missing"));
        // Switched before the fixture is built, so the dialog texts come out in this case's
        // language.
        useLanguage(c.locale);
        Fixture f;
        HostPtr h = f.add("web-1", AuthMethod::password);
        // The user is set after add(), replacing "web-1-user", so the texts read "deploy" and
        // "web-1".
        h->user = "deploy";
        auto task = askPassword(f.home, h, c.rejected);
        drain();
        kit::Dialog* d = topDialog(f.w.nav);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->titleLabel()->text(), QString::fromUtf8(c.title));
        EXPECT_EQ(d->textLabel()->text(), QString::fromUtf8(c.text));
        // Only the Polish rejected variant is saved as a picture.
        if (c.rejected && QString(c.locale) == "pl") screenshot(f.w.window.get(), "password_rejected_pl");
        pressEscape();
        EXPECT_EQ(wait(std::move(task)), std::nullopt);
    }
    // Back to English so that later tests read English texts.
    useLanguage("en");
}

TEST(TrustPrompt, TrueOnlyForTrust) {
    useLanguage("en");
    struct Case {
        const char* what;
        std::function<void(QWidget* nav, QWidget* context)> close;
        bool trusted;
    };
    // Only the Trust button yields true; Cancel, Escape, a scrim click followed by Escape, and
    // deleting the context all yield false.
    const Case cases[] = {
        {"Trust", [](QWidget* nav, QWidget*) { ASSERT_TRUE(answer(nav, "Trust")); }, true},
        {"Cancel", [](QWidget* nav, QWidget*) { ASSERT_TRUE(answer(nav, "Cancel")); }, false},
        {"Escape", [](QWidget*, QWidget*) { pressEscape(); }, false},
        {"click outside, then Escape",
         [](QWidget* nav, QWidget*) {
             // Comparing the overlay pointer before and after shows the click neither closed the
             // card nor replaced it.
             kit::Overlay* before = topOverlay(nav);
             clickOutside(nav);
             ASSERT_EQ(topOverlay(nav), before) << "a click outside does not close it";
             pressEscape();
         },
         false},
        {"the screen goes away",
         [](QWidget*, QWidget* context) {
             // The context is the widget askTrust was given; deleting it must close the prompt and
             // answer false.
             delete context;
             drain();
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        auto* context = new QWidget(f.home);
        auto task = askTrust(context, "ssh-ed25519", "SHA256:abc", "box");
        drain();
        ASSERT_NE(topDialog(f.w.nav), nullptr);
        c.close(f.w.nav, context);
        EXPECT_EQ(topOverlay(f.w.nav), nullptr);
        ASSERT_TRUE(task.isReady());
        EXPECT_EQ(wait(std::move(task)), c.trusted);
    }
    // Asked from a screen that was already popped: no dialog, no trust.
    Fixture f;
    // The screen is opened and then popped, and the context is created as its child before the
    // pop, so the question comes from a screen that is no longer shown.
    auto* popped = new kit::Screen;
    f.w.nav->open(popped);
    drain();
    auto* context = new QWidget(popped);
    // pop() reports whether a screen was removed; true here means the popped screen really left
    // the navigator.
    ASSERT_TRUE(f.w.nav->pop());
    auto task = askTrust(context, "ssh-ed25519", "SHA256:abc", "box");
    drain();
    EXPECT_EQ(topOverlay(f.w.nav), nullptr);
    ASSERT_TRUE(task.isReady());
    EXPECT_FALSE(wait(std::move(task)));
}

namespace {
// The question as one text: the intro, the fingerprint on its own line, the advice.
QString trustText(kit::Dialog* d) {
    // Joins the intro label, the label named "trustFingerprint" and the label that mentions
    // ssh-keygen, as intro, newline, fingerprint, blank line, advice. A missing label leaves its
    // part empty. The intro label itself carries the blank line and the "Server key (type):" line,
    // as the expected texts show.
    const auto labels = d->findChildren<QLabel*>();
    QString print, advice;
    for (QLabel* l : labels) {
        if (l->objectName() == "trustFingerprint") print = l->text();
        if (l->text().contains("ssh-keygen")) advice = l->text();
    }
    return d->textLabel()->text() + "\n" + print + "\n\n" + advice;
}
} // namespace

TEST(TrustPrompt, NamesTheHostKeyFileOfThePresentedType) {
    // Both ecdsa curves map to the ecdsa file, ssh-rsa and rsa-sha2-512 to the rsa file, and an
    // unknown type falls back to the ed25519 file.
    const std::pair<const char*, const char*> cases[] = {
        {"ssh-ed25519", "/etc/ssh/ssh_host_ed25519_key.pub"},
        {"ecdsa-sha2-nistp256", "/etc/ssh/ssh_host_ecdsa_key.pub"},
        {"ecdsa-sha2-nistp521", "/etc/ssh/ssh_host_ecdsa_key.pub"},
        {"ssh-rsa", "/etc/ssh/ssh_host_rsa_key.pub"},
        {"rsa-sha2-512", "/etc/ssh/ssh_host_rsa_key.pub"},
        {"something-new", "/etc/ssh/ssh_host_ed25519_key.pub"},
    };
    useLanguage("en");
    for (const auto& [type, file] : cases) {
        SCOPED_TRACE(type);
        Fixture f;
        // The fingerprint and the name hold markup and entity characters; plain-text labels must
        // show them literally, e.g. "web & db" keeps its ampersand and "&amp;" is not turned into
        // "&".
        auto task = askTrust(f.home, type, "SHA256:Yk9x<b>&amp;", "web & db");
        drain();
        kit::Dialog* d = topDialog(f.w.nav);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->titleLabel()->text(), "New server");
        EXPECT_EQ(d->textLabel()->textFormat(), Qt::PlainText);
        auto* print = d->findChild<QLabel*>("trustFingerprint");
        ASSERT_TRUE(print);
        EXPECT_EQ(print->textFormat(), Qt::PlainText);
        // A fixed-pitch font, no wrapping, and a width at least the text's advance: the
        // fingerprint is shown on one line and uncut.
        EXPECT_TRUE(QFontInfo(print->font()).fixedPitch());
        EXPECT_FALSE(print->wordWrap());
        EXPECT_GE(print->width(), print->fontMetrics().horizontalAdvance(print->text())) << "shown whole";
        EXPECT_EQ(trustText(d),
                  QString("First connection to web & db.\n\nServer key (%1):\nSHA256:Yk9x<b>&amp;\n\n"
                          "Compare with the output of “ssh-keygen -lf %2” on the server.")
                      .arg(type, file));
        ASSERT_TRUE(answer(f.w.nav, "Cancel"));
        EXPECT_FALSE(wait(std::move(task)));
    }
    // The Polish wording is checked once, for the ecdsa type, and pictures are saved in the light
    // and then the dark theme.
    useLanguage("pl");
    Fixture f;
    auto task = askTrust(f.home, "ecdsa-sha2-nistp256", "SHA256:abc", "web");
    drain();
    EXPECT_EQ(
        trustText(topDialog(f.w.nav)),
        QString(
            "Pierwsze połączenie z web.\n\nKlucz serwera (ecdsa-sha2-nistp256):\nSHA256:abc\n\n"
            "Porównaj z wynikiem polecenia „ssh-keygen -lf /etc/ssh/ssh_host_ecdsa_key.pub” na serwerze."));
    screenshot(f.w.window.get(), "trust_prompt_pl");
    darkTheme();
    screenshot(f.w.window.get(), "trust_prompt_dark_pl");
    // "Zaufaj" is the Polish text of the Trust button, so the answer is true.
    ASSERT_TRUE(answer(f.w.nav, "Zaufaj"));
    EXPECT_TRUE(wait(std::move(task)));
    useLanguage("en");
}

// A 300-character server name is cut with "…" inside the sentence, so the dialog keeps its size; the whole
// name is the label's tooltip.
TEST(TrustPrompt, ALongServerNameIsCutAndWholeInTheTooltip) {
    useLanguage("en");
    Fixture f;
    // 13 characters of prefix plus 287 x's gives a 300-character name.
    const QString name = QStringLiteral("build-runner-") + QString(287, QLatin1Char('x'));
    ASSERT_EQ(name.size(), 300);
    auto task = askTrust(f.home, "ssh-ed25519", "SHA256:abc", name);
    drain();
    kit::Dialog* d = topDialog(f.w.nav);
    ASSERT_NE(d, nullptr);
    const QString intro = d->textLabel()->text();
    // The whole name is absent, the text starts with the prefix, and the cut ends in an x followed
    // by the ellipsis and the sentence's full stop before the blank line.
    EXPECT_FALSE(intro.contains(name)) << intro.toStdString();
    EXPECT_TRUE(intro.startsWith(QStringLiteral("First connection to build-runner-xxx")))
        << intro.toStdString();
    EXPECT_TRUE(intro.contains(QStringLiteral("x….\n\n"))) << intro.toStdString();
    EXPECT_EQ(d->textLabel()->toolTip(), name);
    // The card stays inside the window and the sentence takes at most a few lines.
    EXPECT_LE(d->width(), f.w.window->width());
    // The intro label is at most eight line heights tall, so the cut name keeps the sentence
    // short.
    EXPECT_LE(d->textLabel()->height(), 8 * d->textLabel()->fontMetrics().lineSpacing());
    screenshot(f.w.window.get(), "trust_prompt_long_name_en");
    darkTheme();
    screenshot(f.w.window.get(), "trust_prompt_long_name_dark_en");
    ASSERT_TRUE(answer(f.w.nav, "Cancel"));
    EXPECT_FALSE(wait(std::move(task)));

    useLanguage("pl");
    Fixture p;
    // In Polish only the tooltip is checked; it must still hold the whole name.
    auto polish = askTrust(p.home, "ssh-ed25519", "SHA256:abc", name);
    drain();
    EXPECT_EQ(topDialog(p.w.nav)->textLabel()->toolTip(), name);
    screenshot(p.w.window.get(), "trust_prompt_long_name_pl");
    darkTheme();
    screenshot(p.w.window.get(), "trust_prompt_long_name_dark_pl");
    // "Anuluj" is the Polish text of the Cancel button.
    ASSERT_TRUE(answer(p.w.nav, "Anuluj"));
    EXPECT_FALSE(wait(std::move(polish)));
    useLanguage("en");
}
