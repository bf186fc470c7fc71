// Widget tests of the host form under the offscreen platform: the field checks, what a save writes to
// "hosts.json" and the secret store, jump-host choices without loops, failed saves that leave nothing
// behind, the discard question, and the tunnel and template editors.
#include "app/core/base/json_file.h"
#include "app/core/hosts/terminal_themes.h"
#include "app/core/keys/key_pair.h"
#include "app/ui/hosts/host_form_fields.h"
#include "app/ui/hosts/host_form_screen.h"
#include "app/ui/hosts/host_form_template.h"
#include "app/ui/kit/host_form_widgets.h"
#include "app/ui/kit/mounted.h"
#include "app/ui/kit/wheel_guard.h"
#include "app/ui/terminal/host_form_tunnel.h"

#include "tests/app/support/test_ui_host_fixture.h"
#include "tests/app/support/test_window_input.h"
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QToolButton>
#include <QWheelEvent>
#include <array>
#include <functional>

using namespace hosttest;

namespace {

// Drives the host form through a small fixture: Form builds a State, lets a test prepare it before
// any widget exists, opens a Window on an empty RootScreen and pushes a HostFormScreen, setting a
// shared flag when the push's task ends, which is how tests learn the page closed. Its helpers
// find children by object name, type into fields, click named buttons and drain events, so each
// test reads as user actions followed by checks on the in-memory hosts, the hosts file's bytes or
// JSON, and the secret store's values. The edit helper runs the tunnel editor the same way,
// keeping its result and a done flag in a shared EditorRun. Saves finish on a worker, so tests
// that expect one wait with closesAfterSave.
class RootScreen : public kit::Screen {};

// A form pushed over a blank home route, as the host list pushes it.
struct Form {
    // Declared before the window and the form so it is destroyed after them: the form is built on
    // *st.state and must not outlive it.
    State st;
    std::unique_ptr<Window> w;
    // QPointer turns null once the form is deleted, so a page that has closed leaves no dangling
    // pointer behind.
    QPointer<HostFormScreen> form;
    // Shared with the coroutine started in open, which sets it even after this Form has moved on
    // to a newer flag.
    std::shared_ptr<bool> closedFlag = std::make_shared<bool>(false);
    bool closed() const { return *closedFlag; }
    // The save lands on a worker: the form closes once it has.
    bool closesAfterSave() const {
        // qWaitFor keeps processing events for up to 20 seconds and returns as soon as the flag is
        // set; false means the page stayed open, as after a refused save. The back-button tests
        // use it the same way.
        return QTest::qWaitFor([&] { return *closedFlag; }, 20000);
    }

    // A null host opens the form for a new server. prepare runs before the window and form are
    // built, so hosts and keys it adds are already in the state the form reads; the language is
    // set first so the English texts the tests expect are the ones shown.
    explicit Form(HostPtr host = nullptr, std::function<void(State&)> prepare = {}) {
        useLanguage("en");
        if (prepare) prepare(st);
        w = std::make_unique<Window>(new RootScreen);
        open(host);
    }
    void open(HostPtr host) {
        // Each page gets its own flag: a page that closes late must not mark the next one.
        closedFlag = std::make_shared<bool>(false);
        // The form reads the state and the host when it is built, so any preparation of either
        // must come before open.
        form = new HostFormScreen(*st.state, std::move(host));
        // The flag is passed as a coroutine parameter rather than captured, so it is copied into
        // the coroutine frame and outlives the temporary lambda; the push's task ends when the
        // page is popped, and its std::any result is dropped.
        [](QCoro::Task<std::any> t, std::shared_ptr<bool> closed) -> QCoro::Task<void> {
            co_await std::move(t);
            *closed = true;
        }(w->nav->pushAny(form), closedFlag);
        // Runs pending events so the pushed page is laid out and shown before the test looks up
        // its children.
        drain();
    }
    hostform::TextField* field(const char* name) const { return form->findChild<hostform::TextField*>(name); }
    QLineEdit* edit(const char* name) const { return field(name)->edit(); }
    // setText types nothing key by key, yet the form's checks follow it, as
    // AfterAFailedSaveTheChecksFollowTyping relies on.
    void set(const char* name, const QString& text) const { edit(name)->setText(text); }
    template <class T> T* child(const char* name) const { return form->findChild<T*>(name); }
    // ASSERT_TRUE inside a void helper returns only from the helper, not from the test; the
    // streamed name says which button was missing.
    void click(const char* buttonName) const {
        auto* b = form->findChild<QAbstractButton*>(buttonName);
        ASSERT_TRUE(b) << buttonName;
        QTest::mouseClick(b, Qt::LeftButton);
        drain();
    }
    void save() const { click("save"); }
    // Maps the method to its segment: password is button 0, deviceKey button 1, and any other
    // method, the key file, button 2.
    void chooseAuth(AuthMethod m) const {
        const int index = m == AuthMethod::password ? 0 : m == AuthMethod::deviceKey ? 1 : 2;
        QTest::mouseClick(child<hostform::Segments>("auth")->button(index), Qt::LeftButton);
        drain();
    }
    QString error(const char* name) const {
        // The key choice is a combo box with its own label named keyError rather than a TextField,
        // so "key" is looked up apart from the text fields.
        auto* label = std::string(name) == "key" ? child<QLabel>("keyError") : field(name)->errorLabel();
        // A hidden label yields an empty string, so tests compare with "" to mean no message;
        // isVisibleTo asks relative to the form, not the screen.
        return label->isVisibleTo(form) ? label->text() : QString();
    }
    QStringList comboTexts(const char* name) const {
        QStringList out;
        auto* combo = child<QComboBox>(name);
        for (int i = 0; i < combo->count(); ++i)
            out << combo->itemText(i);
        return out;
    }
    // The navigator is the widget that overlays and messages are looked up under by topOverlay,
    // answer and messageText.
    QWidget* host() const { return w->nav; }
};

// result stays null until the editor's task has ended; done tells a cancelled or still open editor
// from a finished one.
struct EditorRun {
    PortForwardPtr result;
    bool done = false;
};

// Returns at once while the editor is still open; the test drives it, drains, then reads done and
// result. The run is passed as a coroutine parameter for the same reason as the flag in
// Form::open.
std::shared_ptr<EditorRun> edit(QWidget* context, PortForwardPtr existing) {
    auto run = std::make_shared<EditorRun>();
    [](QCoro::Task<PortForwardPtr> t, std::shared_ptr<EditorRun> run) -> QCoro::Task<void> {
        run->result = co_await std::move(t);
        run->done = true;
    }(editTunnel(context, std::move(existing)), run);
    return run;
}

ImportedKey importKey(State& st, uint8_t seedByte, const QString& name) {
    // Only the first byte is seedByte and the rest are zero, so calls with different seed bytes
    // import different key pairs.
    const std::array<uint8_t, 32> seed{seedByte};
    // Waits for the key store's task, so the key is listed before the form opens.
    return nuvrel::test::wait(st.state->keys()->add(KeyPair::ed25519FromSeed(seed), name));
}

} // namespace

TEST(HostFormChecks, EachBadFieldNamesItsFaultAndNothingIsSaved) {
    struct Case {
        const char* what;
        QString addr, port, user;
        AuthMethod auth = AuthMethod::password;
        bool withKey = false;
        QString addrError, portError, userError, keyError;
    };
    const QString enterAddress = QStringLiteral("Enter an address");
    const QString portRange = QStringLiteral("Port 1–65535");
    const QString enterUser = QStringLiteral("Enter a user");
    const QString noKey = QStringLiteral("No imported key");
    // Each row gives the typed address, port and user, the login method and the expected messages;
    // an empty message means none shows. The port rows cover zero, one above the range, trailing
    // letters, empty, a sign, a fraction and a number too large for an int.
    const Case cases[] = {
        {"empty form", "", "22", "", AuthMethod::password, false, enterAddress, "", enterUser, ""},
        {"blank address", "   ", "22", "root", AuthMethod::password, false, enterAddress, "", "", ""},
        {"only commas", " , ,", "22", "root", AuthMethod::password, false, enterAddress, "", "", ""},
        {"port 0", "h", "0", "root", AuthMethod::password, false, "", portRange, "", ""},
        {"port 65536", "h", "65536", "root", AuthMethod::password, false, "", portRange, "", ""},
        {"port 22x", "h", "22x", "root", AuthMethod::password, false, "", portRange, "", ""},
        {"port empty", "h", "", "root", AuthMethod::password, false, "", portRange, "", ""},
        {"port -22", "h", "-22", "root", AuthMethod::password, false, "", portRange, "", ""},
        {"port 2.5", "h", "2.5", "root", AuthMethod::password, false, "", portRange, "", ""},
        {"port huge", "h", "99999999999", "root", AuthMethod::password, false, "", portRange, "", ""},
        {"blank user", "h", "22", "  ", AuthMethod::password, false, "", "", enterUser, ""},
        {"key file without keys", "h", "22", "root", AuthMethod::key, false, "", "", "", noKey},
        {"key file, none chosen", "h", "22", "root", AuthMethod::key, true, "", "", "", noKey},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case gets a fresh Form and state, so no case sees another's keys or files. withKey
        // tells "no keys imported" from "keys imported but none chosen"; both must give the same
        // message.
        Form f(nullptr, [&](State& st) {
            if (c.withKey) importKey(st, 1, "laptop");
        });
        f.set("address", c.addr);
        f.set("port", c.port);
        f.set("user", c.user);
        f.chooseAuth(c.auth);
        // Before a failed save no message shows.
        EXPECT_EQ(f.error("address"), "");
        f.save();
        EXPECT_EQ(f.error("address"), c.addrError);
        EXPECT_EQ(f.error("port"), c.portError);
        EXPECT_EQ(f.error("user"), c.userError);
        EXPECT_EQ(f.error("key"), c.keyError);
        EXPECT_FALSE(f.closed());
        // Nothing is written on a refused save: the hosts list stays empty and the hosts file is
        // never created.
        EXPECT_TRUE(f.st.state->hosts.empty());
        EXPECT_FALSE(QFile::exists(f.st.hostsFile()));
    }
}

TEST(HostFormChecks, AfterAFailedSaveTheChecksFollowTyping) {
    Form f;
    f.set("address", "h");
    f.set("user", "root");
    f.set("port", "65535");
    EXPECT_TRUE(f.error("port").isEmpty());
    f.set("port", "70000");
    EXPECT_TRUE(f.error("port").isEmpty()); // not before a save
    f.save();
    EXPECT_EQ(f.error("port"), "Port 1–65535");
    // After the failed save each change is checked at once: mending the port clears its message,
    // and emptying the user shows one without another save.
    f.set("port", "65535");
    EXPECT_EQ(f.error("port"), "");
    f.set("user", "");
    EXPECT_EQ(f.error("user"), "Enter a user");
}

// A refused save takes the user to the first field that needs them; the error lines never push the fields
// below them around.
TEST(HostFormChecks, BadAddressIsRefusedFocusedAndNothingMoves) {
    Form f;
    auto* user = f.edit("user");
    // Position of the user field before any error, in form coordinates, to compare with its
    // position once the address error shows.
    const int userTop = user->mapTo(f.form, QPoint()).y();
    f.set("address", "good.example, bad host!");
    f.set("user", "u");
    f.save();
    // The message quotes only the entry that fails; the well-formed first entry is not mentioned.
    EXPECT_EQ(f.error("address"), "“bad host!” is not a server name or IP address");
    EXPECT_FALSE(f.closed());
    EXPECT_TRUE(f.st.hostsJson().empty());
    EXPECT_EQ(QApplication::focusWidget(), f.edit("address"));
    EXPECT_EQ(user->mapTo(f.form, QPoint()).y(), userTop) << "the error line was reserved";
    // A bracketed IPv6 address and an IPv4 address are both accepted, and the message clears as
    // soon as the text changes.
    f.set("address", "[fe80::1], 10.0.0.5");
    EXPECT_EQ(f.error("address"), "");
    // With the address now fine and the user empty, the refused save must move the focus to the
    // user field instead.
    f.set("user", "");
    f.set("address", "h");
    f.save();
    EXPECT_EQ(QApplication::focusWidget(), f.edit("user"));
}

// A refused field is marked, not only told: its border is drawn in the theme's error colour, focused or not,
// in the light and the dark look, while a field that is fine keeps its own; the mark goes with the error.
TEST(HostFormChecks, ARefusedFieldIsMarkedInTheErrorColour) {
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        Form f;
        // The dark look is switched on after the form exists, so its border colours have to follow
        // the change.
        if (dark) darkTheme();
        const QColor error = kit::errorColor(dark ? kit::Brightness::dark : kit::Brightness::light);
        // The colour of the field's left border as drawn, halfway down.
        const auto border = [&](QWidget* field) {
            // Grabs the window's pixels under the field's rectangle; converting to RGB32 lets
            // pixelColor read plain opaque colours.
            const QImage picture =
                f.w->window->grab(QRect(field->mapTo(f.w->window.get(), QPoint(0, 0)), field->size()))
                    .toImage()
                    .convertToFormat(QImage::Format_RGB32);
            // Column 0 at mid height falls on the left border, away from the text and the rounded
            // corners.
            return picture.pixelColor(0, picture.height() / 2);
        };
        // Sums the absolute channel differences and accepts under 40, for anti-aliasing:
        // (200,50,50) against (210,45,60) sums 10+5+10=25, so near.
        const auto near = [](const QColor& a, const QColor& b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                       std::abs(a.blue() - b.blue()) <
                   40;
        };
        f.set("address", "h");
        f.set("port", "70000");
        // Choosing key file with no key imported refuses the key choice too; the valid address is
        // the field that must stay unmarked.
        f.chooseAuth(AuthMethod::key);
        f.save();
        ASSERT_EQ(f.error("port"), "Port 1–65535");
        ASSERT_EQ(f.error("user"), "Enter a user");
        ASSERT_FALSE(f.error("key").isEmpty());
        for (const char* name : {"port", "user"}) {
            EXPECT_TRUE(near(border(f.edit(name)), error))
                << name << " drawn in " << border(f.edit(name)).name().toStdString();
        }
        EXPECT_TRUE(near(border(f.child<QComboBox>("key")), error)) << "the key's choice";
        EXPECT_FALSE(near(border(f.edit("address")), error)) << "a field that is fine";
        screenshot(f.w->window.get(), QStringLiteral("host_form_refused_%1").arg(dark ? "dark" : "light"));
        f.set("port", "22");
        // Lets the repaint after the mend happen before the border is grabbed again.
        drain();
        EXPECT_FALSE(near(border(f.edit("port")), error)) << "mended";
        useLanguage("en");
    }
}

// At the window's default size the form's own Save button can be reached whole at the end of the form.
TEST(HostForm, TheBottomSaveButtonIsWhollyVisibleAtTheDefaultSize) {
    Form f;
    f.w->window->resize(1100, 720);
    drain();
    auto* area = f.form->findChild<QScrollArea*>();
    // Scrolls to the very end, where the Save button sits.
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    drain();
    auto* save = f.child<QAbstractButton>("save");
    ASSERT_TRUE(save && save->isVisible());
    // Maps the button's origin into the viewport so its rectangle can be compared with the
    // viewport's own; a partly cut off button fails the check.
    const QRect shown(save->mapTo(area->viewport(), QPoint()), save->size());
    EXPECT_TRUE(area->viewport()->rect().contains(shown))
        << shown.y() << "+" << shown.height() << " in " << area->viewport()->height();
}

TEST(HostFormChecks, PortAndAddressReading) {
    // parsePort trims surrounding whitespace, newline included, and accepts a leading plus, but
    // refuses 0 and a space inside the digits. parseAddresses splits on commas, trims each entry
    // and drops the empty ones.
    EXPECT_EQ(parsePort("65535"), 65535);
    EXPECT_EQ(parsePort(" +22 "), 22);
    EXPECT_EQ(parsePort("1"), 1);
    EXPECT_EQ(parsePort("0"), std::nullopt);
    EXPECT_EQ(parsePort("22\n"), 22);
    EXPECT_EQ(parsePort("2 2"), std::nullopt);
    EXPECT_EQ(parseAddresses("10.0.0.5 , , 10.0.0.6"), (QStringList{"10.0.0.5", "10.0.0.6"}));
    EXPECT_EQ(parseAddresses(" , "), QStringList());
}

TEST(HostForm, NewServerWithAddressAndUserSavesTheDefaults) {
    Form f;
    f.set("address", "10.0.0.5");
    f.set("user", " root ");
    f.save();
    ASSERT_TRUE(f.closesAfterSave());
    ASSERT_EQ(f.st.state->hosts.size(), 1u);
    const auto json = f.st.hostsJson();
    ASSERT_EQ(json.size(), 1u);
    auto h = json[0];
    // The id is 16 characters long; it is erased before the comparison so the rest can be checked
    // as exact text.
    EXPECT_EQ(h["id"].get<std::string>().size(), 16u);
    h.erase("id");
    // The name falls back to the address, the user is trimmed, the port is 22 and the login method
    // password; the exact dump also fixes the key order.
    EXPECT_EQ(h.dump(),
              R"({"name":"10.0.0.5","addresses":["10.0.0.5"],"port":22,"user":"root","auth":"password",)"
              R"("mode":"plain","tmux":false,"fingerprint":null,"lastSessionId":null,"forwards":[]})");
    EXPECT_TRUE(f.st.secrets->values.empty()); // no password typed, none stored
}

TEST(HostForm, AddThenEditThenRemoveRoundTripsThroughTheFiles) {
    Form f;
    // Add: two addresses with blanks, a port, a password.
    f.set("name", "  web  ");
    f.set("address", "10.0.0.5 , , 10.0.0.6");
    f.set("port", "2222");
    f.set("user", "deploy");
    f.set("password", "s3cret pw");
    f.save();
    ASSERT_TRUE(f.closesAfterSave());
    ASSERT_EQ(f.st.state->hosts.size(), 1u);
    HostPtr host = f.st.state->hosts[0];
    const QString id = host->id;
    EXPECT_EQ(host->name, "web");
    EXPECT_EQ(host->addresses, (QStringList{"10.0.0.5", "10.0.0.6"}));
    // The secret is stored under "pw_" followed by the host's id.
    EXPECT_EQ(f.st.secrets->values["pw_" + id], "s3cret pw");
    EXPECT_FALSE(f.st.hostsBytes().contains("s3cret")); // the password never reaches the hosts file
    EXPECT_EQ(f.st.hostsJson()[0]["port"], 2222);

    // Edit: the form starts from the record; an empty password keeps the stored one.
    f.open(host);
    // The stored addresses are joined back with ", ", so the blank entries typed earlier are gone
    // for good.
    EXPECT_EQ(f.edit("address")->text(), "10.0.0.5, 10.0.0.6");
    EXPECT_EQ(f.edit("password")->text(), "");
    EXPECT_EQ(f.field("password")->noteLabel()->text(), "Leave empty to keep");
    f.set("port", "22");
    f.chooseAuth(AuthMethod::deviceKey);
    // Device key with the agent switch on is written as auth "deviceKey" and mode "agent".
    QTest::mouseClick(f.child<hostform::SwitchRow>("agent")->box(), Qt::LeftButton);
    f.save();
    ASSERT_TRUE(f.closesAfterSave());
    ASSERT_EQ(f.st.state->hosts.size(), 1u);
    EXPECT_EQ(f.st.state->hosts[0], host); // the very record, edited in place
    auto json = f.st.hostsJson()[0];
    EXPECT_EQ(json["id"], id.toStdString());
    EXPECT_EQ(json["port"], 22);
    EXPECT_EQ(json["auth"], "deviceKey");
    EXPECT_EQ(json["mode"], "agent");
    // The password field was left empty, so the stored secret is the one from the first save.
    EXPECT_EQ(f.st.secrets->values["pw_" + id], "s3cret pw");

    // A typed password replaces the stored one, whatever the login method.
    f.open(host);
    f.set("password", "new one");
    f.save();
    ASSERT_TRUE(f.closesAfterSave());
    EXPECT_EQ(f.st.secrets->values["pw_" + id], "new one");

    // Remove goes through the state (the host list's Delete): file and secret are gone.
    nuvrel::test::wait(f.st.state->remove(host));
    EXPECT_EQ(f.st.hostsJson().size(), 0u);
    EXPECT_EQ(f.st.secrets->values.count("pw_" + id), 0u);
}

TEST(HostForm, JumpChoicesNeverLeadBackToTheHost) {
    State st;
    auto a = st.add("a");
    // st.add takes a name, an address and the id of the host to jump through.
    auto b = st.add("b", "h", a->id); // b -> a
    auto c = st.add("c", "h", b->id); // c -> b -> a
    auto d = st.add("d");             // direct
    auto e = st.add("e", "h", d->id); // e -> d
    // A chain of seven leading to a: longer than the five hops that jumpChain reports.
    HostPtr next = a;
    std::vector<HostPtr> longChain;
    for (int i = 0; i < 7; ++i)
        longChain.push_back(next = st.add(QStringLiteral("l%1").arg(i), "h", next->id));
    // The x and y loop never reaches a, so both stay candidates for a, and looking through it must
    // still end.
    auto loop1 = st.add("x"); // x -> y -> x: a loop that does not pass through a
    auto loop2 = st.add("y", "h", loop1->id);
    loop1->jumpHostId = loop2->id;

    auto names = [](const std::vector<HostPtr>& v) {
        QStringList out;
        for (auto& h : v)
            out << h->name;
        return out;
    };
    // For a, b, c and every l host are left out, since each leads back to a.
    EXPECT_EQ(names(jumpCandidates(*st.state, a.get())), (QStringList{"d", "e", "x", "y"}));
    const QStringList chain{"l0", "l1", "l2", "l3", "l4", "l5", "l6"};
    // For b only c leads back, so a and the chain to a stay; b itself is never a choice.
    EXPECT_EQ(names(jumpCandidates(*st.state, b.get())),
              QStringList({"a", "d", "e"}) + chain + QStringList({"x", "y"}));
    EXPECT_EQ(names(jumpCandidates(*st.state, d.get())).contains("e"), false);
    // A new server has no chain to close, so every host is offered.
    EXPECT_EQ(jumpCandidates(*st.state, nullptr).size(), st.state->hosts.size()); // a new server: every host

    // The drop-down shows "Directly" and the same choices; the current jump host is chosen.
    useLanguage("en");
    Window w(new RootScreen);
    auto* form = new HostFormScreen(*st.state, c);
    // Opened directly rather than through Form, since this check needs no closing flag.
    w.nav->open(form);
    drain();
    auto* combo = form->findChild<QComboBox*>("jump");
    QStringList shown;
    for (int i = 0; i < combo->count(); ++i)
        shown << combo->itemText(i);
    // "Directly" comes first, followed by c's candidates: every host but c itself.
    EXPECT_EQ(shown, QStringList({"Directly", "a", "b", "d", "e"}) + chain + QStringList({"x", "y"}));
    EXPECT_EQ(combo->currentText(), "b");
}

TEST(HostForm, AMissingJumpHostShowsDirectlyAndIsWrittenBack) {
    Form f(nullptr, [](State& st) {
        auto h = st.add("h");
        // An id that matches no host in the state.
        h->jumpHostId = QStringLiteral("0123456789abcdef");
    });
    HostPtr host = f.st.state->hosts[0];
    f.open(host);
    // An unknown jump host is shown as "Directly", yet the save writes the id back unchanged, so
    // an unrelated edit never drops it.
    EXPECT_EQ(f.child<QComboBox>("jump")->currentText(), "Directly");
    f.set("name", "renamed");
    f.save();
    ASSERT_TRUE(f.closesAfterSave());
    EXPECT_EQ(f.st.hostsJson()[0]["jump"], "0123456789abcdef");
}

TEST(HostForm, AFailedSaveShowsItsErrorAndLeavesNothingHalfSaved) {
    struct Case {
        const char* what;
        bool existing;
        std::function<void(State&)> breakIt;
        QString message; // empty: any text
    };
    // Two ways to fail, each for a new and an existing host: a refused secret write with a known
    // message, and a directory in place of hosts.json, whose error text is left open.
    const Case cases[] = {
        {"new host, secret store fails", false, [](State& st) { st.secrets->failWrites = "store is locked"; },
         "store is locked"},
        {"existing host, secret store fails", true,
         [](State& st) { st.secrets->failWrites = "store is locked"; }, "store is locked"},
        {"new host, hosts file cannot be written", false,
         [](State& st) {
             QFile::remove(st.hostsFile());
             QDir(st.dir.path()).mkdir("hosts.json");
         },
         ""},
        {"existing host, hosts file cannot be written", true,
         [](State& st) {
             QFile::remove(st.hostsFile());
             QDir(st.dir.path()).mkdir("hosts.json");
         },
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Form f(nullptr, [](State& st) {
            auto h = st.add("old", "10.0.0.1");
            // The host starts saved with a password, so a failure must keep both the record and
            // its secret.
            nuvrel::test::wait(st.state->upsert(h, QString("old pw")));
        });
        HostPtr old = f.st.state->hosts[0];
        // Snapshot of the record's JSON, to show the in-memory record is not half changed.
        const QString oldJson = QString::fromStdString(old->toJson().dump());
        if (c.existing) f.open(old);
        // Broken after the form has opened and before anything is typed.
        c.breakIt(f.st);
        const QByteArray fileBefore = f.st.hostsBytes();
        f.set("name", "changed");
        f.set("address", "10.9.9.9");
        f.set("user", "someone");
        f.set("password", "new pw");
        f.save();

        // The hosts file is written on a worker: its failure shows once the write has come back.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !messageText(f.host()).isEmpty(); }, 20000));
        EXPECT_FALSE(f.closed()); // the page stays with what was typed
        EXPECT_EQ(f.edit("name")->text(), "changed");
        const QString shown = messageText(f.host());
        if (c.message.isEmpty())
            EXPECT_FALSE(shown.isEmpty());
        else
            EXPECT_EQ(shown, c.message);
        ASSERT_EQ(f.st.state->hosts.size(), 1u);
        // Same record pointer, same JSON, same file bytes and only the old secret: the new
        // password was neither added nor written over the old one.
        EXPECT_EQ(f.st.state->hosts[0], old);
        EXPECT_EQ(QString::fromStdString(old->toJson().dump()), oldJson);
        EXPECT_EQ(f.st.hostsBytes(), fileBefore);
        EXPECT_EQ(f.st.secrets->values.size(), 1u);
        EXPECT_EQ(f.st.secrets->values["pw_" + old->id], "old pw");

        // Once the store works again the same page saves.
        f.st.secrets->failWrites.reset();
        QDir(f.st.dir.path()).rmdir("hosts.json");
        f.save();
        EXPECT_TRUE(f.closesAfterSave());
        // A new host is added beside "old", while an existing one is edited in place.
        EXPECT_EQ(f.st.state->hosts.size(), c.existing ? 1u : 2u);
        EXPECT_EQ(f.st.hostsJson().size(), c.existing ? 1u : 2u);
    }
}

// The window and the state go (the application ends) while a failed save of a new server waits for the
// disk: the save ends there, and puts nothing back into the state that went.
TEST(HostForm, AFailedSaveEndsQuietlyWhenTheStateWentMeanwhile) {
    Form f;
    f.set("address", "10.0.0.5");
    f.set("user", "root");
    f.set("password", "pw");
    // A non-empty directory at the hosts file's path, so the save's write cannot put a file there.
    ASSERT_TRUE(QDir(f.st.dir.path()).mkpath("hosts.json/inside")); // the rename over it fails
    auto* save = f.child<QAbstractButton>("save");
    ASSERT_TRUE(save);
    // Clicked directly rather than through f.save, which would drain events and let the save
    // finish before the window and state go.
    QTest::mouseClick(save, Qt::LeftButton); // the save starts; its file write waits on a worker
    // The window goes first, then the state, while the file write is still pending.
    f.w.reset();
    f.st.state.reset();
    // A write of the same file asked for later lands later, and its caller resumes after the first one's.
    EXPECT_THROW(nuvrel::test::wait(writeJsonAtomic(f.st.hostsFile(), {})), std::exception);
    // Runs what is left of the first save after the state has gone.
    drain();
    EXPECT_TRUE(QFileInfo(f.st.hostsFile()).isDir()) << "what was there stays";
}

TEST(HostForm, LeavingAsksOnlyWhenSomethingChanged) {
    Form f(nullptr, [](State& st) {
        auto h = st.add("pinned");
        // A pinned key fingerprint, saved with the host so "forget" has something to remove.
        h->fingerprint = QStringLiteral("SHA256:abcdefghijklmnopqrstuvwxyz0123456789ABCDEFG");
        nuvrel::test::wait(st.state->persist());
    });
    HostPtr host = f.st.state->hosts[0];

    // Unchanged: closes at once.
    f.open(host);
    f.click("back");
    EXPECT_TRUE(f.closesAfterSave());

    // A character typed and deleted again counts as unchanged.
    f.open(host);
    // Real key presses: the form judges change by the values, so a character typed and deleted
    // again is no change.
    f.edit("name")->setFocus();
    QTest::keyClick(f.edit("name"), Qt::Key_X);
    QTest::keyClick(f.edit("name"), Qt::Key_Backspace);
    f.click("back");
    EXPECT_TRUE(f.closesAfterSave());
    EXPECT_EQ(topOverlay(f.host()), nullptr);

    // A change asks; "Keep editing" keeps the page, "Discard" leaves the record untouched.
    f.open(host);
    f.set("user", "admin");
    f.click("back");
    ASSERT_NE(topOverlay(f.host()), nullptr);
    EXPECT_TRUE(buttonWithText(topOverlay(f.host()), "Keep editing"));
    // answer presses the button with that text on the top overlay and says whether one was found.
    EXPECT_TRUE(answer(f.host(), "Keep editing"));
    EXPECT_FALSE(f.closed());
    QTest::keyClick(f.form, Qt::Key_Escape); // the same question from the keyboard
    drain();
    EXPECT_TRUE(answer(f.host(), "Discard"));
    EXPECT_TRUE(f.closesAfterSave());
    // The discarded user change never reached the record, which still has the user it was added
    // with.
    EXPECT_EQ(host->user, "root");

    // "Forget" is a change too; discarding it keeps the pinned key in the record and the file.
    f.open(host);
    auto* trusted = f.child<QWidget>("trustedKey");
    EXPECT_TRUE(trusted->isVisibleTo(f.form));
    f.click("forget");
    // Forgetting only hides the pinned key on the page; the record keeps it until a save.
    EXPECT_FALSE(trusted->isVisibleTo(f.form));
    EXPECT_TRUE(host->fingerprint.has_value());
    f.click("back");
    EXPECT_TRUE(answer(f.host(), "Discard"));
    EXPECT_TRUE(host->fingerprint.has_value());

    // Saved, it is gone from both.
    f.open(host);
    f.click("forget");
    f.save();
    ASSERT_TRUE(f.closesAfterSave());
    EXPECT_FALSE(host->fingerprint.has_value());
    EXPECT_TRUE(f.st.hostsJson()[0]["fingerprint"].is_null());
}

TEST(HostForm, KeyFileChoiceAndSwitchingBackToPassword) {
    ImportedKey k1, k2;
    Form f(nullptr, [&](State& st) {
        k1 = importKey(st, 1, "laptop");
        k2 = importKey(st, 2, "work");
        auto h = st.add("k");
        h->auth = AuthMethod::key;
        h->keyId = k2.id;
        nuvrel::test::wait(st.state->persist());
    });
    HostPtr host = f.st.state->hosts[0];
    f.open(host);
    // Each key is listed as its name and key type, in the order imported.
    EXPECT_EQ(f.comboTexts("key"), (QStringList{"laptop (ssh-ed25519)", "work (ssh-ed25519)"}));
    // The record's keyId selects the work key.
    EXPECT_EQ(f.child<QComboBox>("key")->currentText(), "work (ssh-ed25519)");
    EXPECT_FALSE(f.field("password")->isVisibleTo(f.form));

    // Back to password: the earlier key id stays in the record.
    f.chooseAuth(AuthMethod::password);
    EXPECT_TRUE(f.field("password")->isVisibleTo(f.form));
    f.save();
    ASSERT_TRUE(f.closesAfterSave());
    EXPECT_EQ(host->auth, AuthMethod::password);
    // Switching to password changes only the login method; the chosen key id is kept for a later
    // switch back.
    EXPECT_EQ(host->keyId, k2.id);

    // Picking a key and saving stores its id.
    f.open(host);
    f.chooseAuth(AuthMethod::key);
    auto* combo = f.child<QComboBox>("key");
    combo->setCurrentIndex(0);
    // setCurrentIndex does not emit activated, which Qt sends only on user choice, so the test
    // emits it to act as the user.
    emit combo->activated(0);
    f.save();
    ASSERT_TRUE(f.closesAfterSave());
    EXPECT_EQ(host->keyId, k1.id);
    EXPECT_EQ(f.st.hostsJson()[0]["keyId"], k1.id.toStdString());

    // A key deleted after it was chosen shows as no value and fails the check.
    nuvrel::test::wait(f.st.state->keys()->remove(k1));
    host->auth = AuthMethod::key;
    f.open(host);
    // A key id that no longer matches any key leaves the combo with no current item, and the save
    // is refused.
    EXPECT_EQ(f.child<QComboBox>("key")->currentIndex(), -1);
    f.save();
    EXPECT_EQ(f.error("key"), "No imported key");
    EXPECT_FALSE(f.closed());
}

TEST(HostForm, TmuxHidesWhileAgentIsOnAndKeepsItsValue) {
    Form f;
    auto* agent = f.child<hostform::SwitchRow>("agent")->box();
    auto* tmux = f.child<hostform::SwitchRow>("tmux");
    auto* templates = f.child<QWidget>("templates");
    EXPECT_TRUE(tmux->isVisibleTo(f.form));
    // Session templates show only while the agent is on.
    EXPECT_FALSE(templates->isVisibleTo(f.form));
    // tmux is switched on first, so its value is the one hidden and then kept.
    QTest::mouseClick(tmux->box(), Qt::LeftButton);
    QTest::mouseClick(agent, Qt::LeftButton);
    EXPECT_FALSE(tmux->isVisibleTo(f.form));
    EXPECT_TRUE(templates->isVisibleTo(f.form));
    QTest::mouseClick(agent, Qt::LeftButton);
    EXPECT_TRUE(tmux->isVisibleTo(f.form));
    EXPECT_TRUE(tmux->box()->isChecked());
    // Agent on again before the save, so tmux is saved while hidden and still written as true.
    QTest::mouseClick(agent, Qt::LeftButton); // saved while hidden, the value stays
    f.set("address", "h");
    f.set("user", "u");
    f.save();
    ASSERT_TRUE(f.closesAfterSave());
    EXPECT_EQ(f.st.hostsJson()[0]["mode"], "agent");
    EXPECT_EQ(f.st.hostsJson()[0]["tmux"], true);
}

TEST(HostForm, ThemeChoices) {
    Form f(nullptr, [](State& st) {
        auto h = st.add("t");
        // A theme id that no theme has.
        h->terminalTheme = QStringLiteral("no-such-theme");
        nuvrel::test::wait(st.state->persist());
    });
    HostPtr host = f.st.state->hosts[0];
    f.open(host);
    const QStringList themes = f.comboTexts("theme");
    // Every known theme plus the "As in Settings" entry at index 0.
    ASSERT_EQ(themes.size(), static_cast<int>(terminalThemes().size()) + 1);
    EXPECT_EQ(themes.first(), "As in Settings");
    EXPECT_EQ(themes[1], "Default");
    // An unknown theme id selects "As in Settings", and saving it leaves terminalTheme out of the
    // file.
    EXPECT_EQ(f.child<QComboBox>("theme")->currentIndex(), 0);
    f.set("name", "t2");
    f.save();
    ASSERT_TRUE(f.closesAfterSave());
    EXPECT_FALSE(f.st.hostsJson()[0].contains("terminalTheme"));

    f.open(host);
    auto* combo = f.child<QComboBox>("theme");
    // Combo index 2 is terminalThemes()[1], since the list is shifted by the first entry.
    combo->setCurrentIndex(2);
    emit combo->activated(2);
    f.save();
    ASSERT_TRUE(f.closesAfterSave());
    EXPECT_EQ(f.st.hostsJson()[0]["terminalTheme"], terminalThemes()[1].first.toStdString());
}

// Scrolling the form with the wheel over its choices must scroll the form and change none of them.
TEST(HostForm, TheWheelScrollsTheFormAndChangesNoChoice) {
    // The guard is installed on the application before the form is built, as it is for the running
    // program.
    kit::installWheelGuard(*qApp);
    Form f(nullptr, [](State& st) {
        st.add("a");
        st.add("b");
    });
    // Small enough that the form needs its scroll bar.
    f.w->window->resize(700, 360);
    f.open(f.st.state->hosts[0]);
    f.chooseAuth(AuthMethod::key);
    // No control has the focus, so the wheel must scroll the form over every choice.
    if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
    auto* bar = f.form->findChild<QScrollArea*>()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the window is small enough for the form to scroll";
    std::vector<QWidget*> controls;
    for (auto* c : f.form->findChildren<QComboBox*>())
        controls.push_back(c);
    for (auto* c : f.form->findChildren<QAbstractSpinBox*>())
        controls.push_back(c);
    ASSERT_GE(controls.size(), 3u);
    // A combo counts as changed when its index or text changes, a spin box when its text does.
    const auto valueOf = [](QWidget* w) {
        if (auto* c = qobject_cast<QComboBox*>(w))
            return QString::number(c->currentIndex()) + c->currentText();
        return static_cast<QAbstractSpinBox*>(w)->text();
    };
    for (QWidget* w : controls) {
        if (!w->isVisibleTo(f.form)) continue;
        SCOPED_TRACE(w->objectName().toStdString());
        f.form->findChild<QScrollArea*>()->ensureWidgetVisible(w);
        const QString before = valueOf(w);
        for (int delta : {-120, -120, 120, -120}) {
            const int scrolled = bar->value();
            const QPointF at(w->width() / 2.0, w->height() / 2.0);
            // sendEvent hands the turn straight to the control, bypassing the window system; the
            // next test covers turns that come through it.
            QWheelEvent wheel(at, w->mapToGlobal(at), {}, {0, delta}, Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(w, &wheel);
            EXPECT_EQ(valueOf(w), before);
            // A downward turn must scroll unless the form is already at its end; upward turns only
            // check that no value moved.
            if (delta < 0 && scrolled < bar->maximum()) {
                EXPECT_GT(bar->value(), scrolled) << "the form scrolls";
            }
        }
    }
}

// The same with wheel turns that come through the window system, where Qt gives a wheel-focus control the
// focus before any filter sees the turn: the form scrolls over every choice until the user focuses one by
// Tab or click, and again once a click elsewhere took the focus away.
TEST(HostForm, RealWheelTurnsScrollTheFormUntilAChoiceIsFocused) {
    kit::installWheelGuard(*qApp);
    Form f(nullptr, [](State& st) {
        st.add("a");
        st.add("b");
        st.add("c");
        importKey(st, 1, QStringLiteral("one"));
        importKey(st, 2, QStringLiteral("two"));
    });
    f.w->window->resize(700, 360);
    f.open(f.st.state->hosts[0]);
    f.chooseAuth(AuthMethod::key);
    auto* area = f.form->findChild<QScrollArea*>();
    QScrollBar* bar = area->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the window is small enough for the form to scroll";
    // The controls whose value a wheel turn changes; three are expected here.
    const std::vector<QWidget*> controls = input::wheelValueControls(f.form);
    ASSERT_EQ(controls.size(), 3u) << "key, jump host and colours";
    // Turns the wheel over the control and reports whether the page scrolled, draining events
    // between steps.
    const auto turnOver = [&](QWidget* w) { return input::wheelScrollsPage(area, w, [] { drain(); }); };
    for (QWidget* w : controls) {
        SCOPED_TRACE(w->objectName().toStdString());
        const QString before = input::valueText(w);
        if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
        EXPECT_TRUE(turnOver(w)) << "the form scrolls";
        EXPECT_FALSE(w->hasFocus());
        EXPECT_EQ(input::valueText(w), before);

        // Tabbed to, the choice takes the wheel.
        area->ensureWidgetVisible(w);
        drain();
        w->setFocus(Qt::TabFocusReason);
        input::turnWheel(w, -120);
        // A turn at the end of a list may change nothing, so the other direction is tried: at the
        // last item, down stays put but up moves.
        if (input::valueText(w) == before) input::turnWheel(w, 120);
        EXPECT_NE(input::valueText(w), before) << "a focused choice moves";

        // A click into another field takes the focus away: the form scrolls again.
        const QString moved = input::valueText(w);
        area->ensureWidgetVisible(f.edit("user"));
        drain();
        // A real click into the user field takes the focus from the choice.
        QTest::mouseClick(f.edit("user"), Qt::LeftButton);
        ASSERT_TRUE(f.edit("user")->hasFocus());
        EXPECT_TRUE(turnOver(w));
        EXPECT_EQ(input::valueText(w), moved);
    }
}

TEST(HostForm, ForwardsAreAddedEditedInPlaceAndRemoved) {
    Form f(nullptr, [](State& st) {
        auto h = st.add("f");
        auto a = std::make_shared<PortForward>();
        a->l = 8080, a->h = "db", a->r = 5432;
        auto b = std::make_shared<PortForward>();
        // A dynamic forward that is not started on its own shows the "Started by hand" line under
        // its title.
        b->kind = ForwardKind::dynamic, b->l = 1080, b->autoStart = false;
        h->forwards = {a, b};
        nuvrel::test::wait(st.state->persist());
    });
    HostPtr host = f.st.state->hosts[0];
    const PortForwardPtr second = host->forwards[1];
    f.open(host);
    auto rows = [&] {
        QStringList out;
        for (auto* r : f.form->findChildren<hostform::Row*>("forwardRow"))
            if (r->isVisibleTo(f.form) || !r->isHidden())
                out << r->titleLabel()->text() +
                           (r->subtitleLabel()->isHidden() ? "" : " / " + r->subtitleLabel()->text());
        return out;
    };
    EXPECT_EQ(rows(), (QStringList{"-L 127.0.0.1:8080:db:5432", "-D 127.0.0.1:1080 / Started by hand"}));

    // Editing the first row replaces that entry; the other keeps its record.
    f.child<hostform::Section>("tunnels")->setExpanded(true);
    f.form->findChildren<hostform::Row*>("forwardRow")[0]->click();
    drain();
    auto* editor = qobject_cast<TunnelEditor*>(topOverlay(f.host())->content());
    ASSERT_TRUE(editor);
    editor->listenPort()->edit()->setText("9090");
    ASSERT_TRUE(answer(f.host(), "Save"));
    // fields() holds the form's unsaved values: the edited entry was replaced in place and the
    // second is still the very same object.
    ASSERT_EQ(f.form->fields().forwards.size(), 2u);
    EXPECT_EQ(f.form->fields().forwards[0]->l, 9090);
    EXPECT_EQ(f.form->fields().forwards[1], second);

    // Add one, remove the SOCKS one, save.
    f.click("addTunnel");
    editor = qobject_cast<TunnelEditor*>(topOverlay(f.host())->content());
    ASSERT_TRUE(editor);
    editor->listenPort()->edit()->setText("9000");
    // Kind button 1 makes a remote forward, as the "k":"remote" in the saved JSON shows.
    QTest::mouseClick(editor->kindChoice()->button(1), Qt::LeftButton);
    editor->targetPort()->edit()->setText("3000");
    ASSERT_TRUE(answer(f.host(), "Save"));
    // The second remove button belongs to the SOCKS forward, now second in the list.
    f.form->findChildren<QToolButton*>("removeForward")[1]->click();
    drain();
    f.save();
    ASSERT_TRUE(f.closesAfterSave());
    // Fields at their defaults are left out, so the local forward carries no "k".
    EXPECT_EQ(f.st.hostsJson()[0]["forwards"].dump(),
              R"([{"l":9090,"h":"db","r":5432},{"l":9000,"h":"localhost","r":3000,"k":"remote"}])");
}

TEST(HostForm, TemplatesAreEditedWithTheSessionNameRule) {
    // Names of letters, digits, dot, underscore and hyphen that do not start with a hyphen; digits
    // alone are refused but digits with a letter pass, and 33 characters is one too many.
    for (const char* name : {"web", "web_1", "0123456789a", "a.b-c", "W"})
        EXPECT_TRUE(isValidSessionName(name)) << name;
    for (const char* name : {"", "0123456789", "-web", "a b", "abcdefghijklmnopqrstuvwxyz0123456", "web\n"})
        EXPECT_FALSE(isValidSessionName(name)) << name;

    Form f;
    f.set("address", "h");
    f.set("user", "u");
    // The agent switch is turned on so the templates section and its add button show.
    QTest::mouseClick(f.child<hostform::SwitchRow>("agent")->box(), Qt::LeftButton);
    f.click("addTemplate");
    auto* editor = qobject_cast<TemplateEditor*>(topOverlay(f.host())->content());
    ASSERT_TRUE(editor);
    editor->nameField()->edit()->setText("0123456789");
    // "Save" is pressed, but the all-digit name is refused and the editor stays open.
    ASSERT_TRUE(answer(f.host(), "Save"));
    EXPECT_EQ(editor->nameField()->errorLabel()->text(), "Up to 32 characters: letters, digits, . _ -");
    editor->nameField()->edit()->setText("web");
    editor->dirField()->edit()->setText("~/web");
    // A blank command is left out of the saved template.
    editor->cmdField()->edit()->setText("  ");
    ASSERT_TRUE(answer(f.host(), "Save"));
    ASSERT_EQ(f.form->fields().templates.size(), 1u);
    f.save();
    ASSERT_TRUE(f.closesAfterSave());
    EXPECT_EQ(f.st.hostsJson()[0]["templates"].dump(), R"([{"name":"web","dir":"~/web"}])");
}

TEST(TunnelEditorChecks, TableOfFieldsAndResults) {
    struct Case {
        const char* what;
        PortForward start; // used when hasStart
        bool hasStart;
        int kind;
        QString listen, host, port;
        QString listenError, hostError, portError;
        QString result; // the forward's text form, empty when the dialog stays
    };
    // Listening ports below 1024 are refused, while targets may use the full range.
    const QString listenRange = QStringLiteral("Port 1024–65535");
    const QString portRange = QStringLiteral("Port 1–65535");
    const Case cases[] = {
        {"listen 80", {}, false, 0, "80", "db", "5432", listenRange, "", "", ""},
        {"listen 1024", {}, false, 0, "1024", "db", "5432", "", "", "", "-L 127.0.0.1:1024:db:5432"},
        {"listen 65535 remote",
         {},
         false,
         1,
         "65535",
         "localhost",
         "3000",
         "",
         "",
         "",
         "-R localhost:65535:localhost:3000"},
        {"all three wrong", {}, false, 0, "x", " ", "0", listenRange, "Enter an address", portRange, ""},
        {"SOCKS ignores the target", {}, false, 2, "1080", "", "bad", "", "", "", "-D 127.0.0.1:1080"},
    };
    useLanguage("en");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Window w(new RootScreen);
        // No existing forward: the editor starts empty, with the target host preset to localhost.
        auto run = edit(w.nav, nullptr);
        drain();
        auto* editor = qobject_cast<TunnelEditor*>(topOverlay(w.nav)->content());
        ASSERT_TRUE(editor);
        EXPECT_TRUE(editor->listenPort()->edit()->hasFocus());
        EXPECT_EQ(editor->targetHost()->edit()->text(), "localhost");
        // Kind 0 gives a local forward (-L), 1 a remote one (-R) and 2 SOCKS (-D).
        QTest::mouseClick(editor->kindChoice()->button(c.kind), Qt::LeftButton);
        editor->listenPort()->edit()->setText(c.listen);
        editor->targetHost()->edit()->setText(c.host);
        editor->targetPort()->edit()->setText(c.port);
        editor->save(); // the editor is deleted later when it closes
        auto err = [&](hostform::TextField* f) {
            return f->errorLabel()->isHidden() ? QString() : f->errorLabel()->text();
        };
        EXPECT_EQ(err(editor->listenPort()), c.listenError);
        EXPECT_EQ(err(editor->targetHost()), c.hostError);
        EXPECT_EQ(err(editor->targetPort()), c.portError);
        drain();
        // The run is done only when the case expects a result; a refused save keeps the editor
        // open and its task running.
        EXPECT_EQ(run->done, !c.result.isEmpty());
        if (run->done) {
            ASSERT_TRUE(run->result);
            EXPECT_EQ(run->result->toString(), c.result);
            // A new forward starts on its own unless changed.
            EXPECT_TRUE(run->result->autoStart);
            if (run->result->kind == ForwardKind::dynamic) {
                // A SOCKS forward has no target, so whatever host was typed is dropped.
                EXPECT_EQ(run->result->h, "");
            }
        }
    }
}

TEST(TunnelEditorChecks, ExistingForwardAndAllInterfacesConfirmation) {
    useLanguage("en");
    Window w(new RootScreen);
    auto existing = std::make_shared<PortForward>();
    // A forward with no target host and target port 0.
    existing->l = 5000, existing->h = "", existing->r = 0;
    const std::string before = existing->toJson().dump();
    auto run = edit(w.nav, existing);
    drain();
    auto* editor = qobject_cast<TunnelEditor*>(topOverlay(w.nav)->content());
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->targetPort()->edit()->text(), ""); // target port 0 starts empty
    EXPECT_EQ(editor->targetHost()->edit()->text(), "localhost");

    // Cancelling the warning leaves the switch off; "OK" turns it on and shows the warning.
    QTest::mouseClick(editor->allInterfaces(), Qt::LeftButton);
    drain();
    // The switch stays off while the confirmation is open; only "OK" turns it on.
    EXPECT_FALSE(editor->allInterfaces()->isChecked());
    ASSERT_TRUE(answer(w.nav, "Cancel"));
    EXPECT_FALSE(editor->allInterfaces()->isChecked());
    EXPECT_FALSE(editor->warning()->isVisibleTo(editor));
    QTest::mouseClick(editor->allInterfaces(), Qt::LeftButton);
    drain();
    ASSERT_TRUE(answer(w.nav, "OK"));
    EXPECT_TRUE(editor->allInterfaces()->isChecked());
    EXPECT_TRUE(editor->warning()->isVisibleTo(editor));

    editor->targetPort()->edit()->setText("80");
    editor->save();
    drain();
    ASSERT_TRUE(run->done);
    EXPECT_EQ(run->result->toString(), "-L 0.0.0.0:5000:localhost:80");
    // The editor returns a new forward and never changes the one it was given.
    EXPECT_NE(run->result, existing);
    EXPECT_EQ(existing->toJson().dump(), before); // the edited forward itself is untouched
}

TEST(HostFormScreenshots, EnglishAndPolish) {
    for (const char* lang : {"en", "pl"}) {
        SCOPED_TRACE(lang);
        Form f(nullptr, [](State& st) {
            auto bastion = st.add("bastion", "203.0.113.7");
            auto h = st.add("web-prod", "10.0.0.5");
            h->port = 2222;
            h->jumpHostId = bastion->id;
            h->fingerprint = QStringLiteral("SHA256:q3Jt0v9w8bU3oXx0b1VbGm3E3nGc2s4mT0f7m1HkQ6Q");
            auto fw = std::make_shared<PortForward>();
            fw->l = 8080, fw->h = "db", fw->r = 5432;
            auto socks = std::make_shared<PortForward>();
            socks->kind = ForwardKind::dynamic, socks->l = 1080, socks->autoStart = false;
            h->forwards = {fw, socks};
            nuvrel::test::wait(st.state->persist());
        });
        // Set after the Form, whose constructor picks English, so this pass's language applies.
        useLanguage(lang);
        // hosts[1] is web-prod, which jumps through the bastion and carries both forwards.
        f.open(f.st.state->hosts[1]);
        f.child<hostform::Section>("tunnels")->setExpanded(true);
        // Tall enough for the whole form, the expanded tunnels included.
        f.w->window->resize(760, 1350);
        drain();
        screenshot(f.w->window.get(), QStringLiteral("host_form_edit_%1").arg(lang));

        f.open(nullptr);
        f.set("address", "bad host!");
        f.save(); // the messages under the fields
        drain();
        screenshot(f.w->window.get(), QStringLiteral("host_form_new_%1").arg(lang));
        darkTheme();
        screenshot(f.w->window.get(), QStringLiteral("host_form_new_dark_%1").arg(lang));
        // The language is set again after the dark look, before the tunnel editor is opened.
        useLanguage(lang);
        f.click("addTunnel");
        screenshot(f.w->window.get(), QStringLiteral("tunnel_editor_%1").arg(lang));
        // Back to English for whatever runs next.
        useLanguage("en");
    }
}
