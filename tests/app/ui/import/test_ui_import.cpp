// The server import and the keys page under the offscreen platform, with HOME on a temporary folder: a real
// OpenSSH configuration (includes, wildcards, jump chains, key files made by ssh-keygen) imported from the
// "Add server" sheet into "hosts.json", PuTTY sessions through a stand-in "reg", and keys made by ssh-keygen
// and puttygen stored with the fingerprint ssh-keygen prints.
#include "app/core/device/hardware_key.h"
#include "app/core/import/import_source.h"
#include "app/core/secrets/secret_file_store.h"
#include "app/l10n/texts_common.h"
#include "app/l10n/texts_import.h"
#include "app/ui/hosts/host_list_add_sheet.h"
#include "app/ui/hosts/hosts_screen.h"
#include "app/ui/import/import_flow.h"
#include "app/ui/import/import_preview.h"
#include "app/ui/import/import_services.h"
#include "app/ui/import/keys_screen.h"
#include "app/ui/kit/host_form_widgets.h"

#include "app/core/base/spawn.h"
#include "app/ui/kit/dialog.h"
#include "tests/app/support/test_files.h"
#include "tests/app/support/test_ui_host_fixture.h"
#include "tests/app/ui/shown_lines.h"
#include "tests/support/coro_wait.h"
#include "tests/support/qt_print.h"
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QToolButton>
#include <QWindow>

using namespace hosttest;

namespace {

// Time limit for each external program run() starts; a program that runs over it fails the
// expectation below, and run() then returns whatever output it has read.
constexpr int waitLimitMs = 60000; // workers (file reads, key derivations) finish long before

// Starts the program with standard input on the null device, so a tool that would ask something
// reads end of input instead of waiting for the limit. Failures are recorded as non-fatal
// expectations with the program, its arguments and its error output, and the standard output is
// still returned as UTF-8, so the test goes on after a failed tool.
QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(waitLimitMs)) << program.toStdString();
    EXPECT_EQ(p.exitCode(), 0) << program.toStdString() << ' ' << args.join(' ').toStdString() << ": "
                               << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// "SHA256:..." as ssh-keygen -lf prints it for a public or private key file.
QString fingerprintOf(const QString& file) {
    // ssh-keygen prints "bits fingerprint comment (type)", so field 1 after splitting on spaces is
    // the fingerprint; with no output, value(1) gives an empty string rather than failing.
    return run("ssh-keygen", {"-lf", file}).split(' ').value(1);
}

// Sets the environment the import reads for the life of the test, and puts it back afterwards.
class Env {
  public:
    // Each old value is saved before it is overwritten; qgetenv gives a null array for a variable
    // that was not set, and the destructor uses that to unset it rather than leave it empty.
    Env(const QString& home, const QString& user) {
        for (const char* name : {"HOME", "USER"})
            saved_.push_back({name, qgetenv(name)});
        qputenv("HOME", home.toUtf8());
        qputenv("USER", user.toUtf8());
    }
    // Restores in the order saved: a variable that had no value is removed again; any other gets
    // its old value back.
    ~Env() {
        for (const auto& [name, value] : saved_)
            value.isNull() ? qunsetenv(name) : qputenv(name, value);
    }

  private:
    // Name and earlier value of each variable changed; a null value means it was not set.
    std::vector<std::pair<const char*, QByteArray>> saved_;
};

using nuvrel::test::waitFor;

// Keys through the window system to `window` (the one that has the keyboard), then Enter; none without one.
void typeInto(QWindow* window, const QString& text) {
    // Each character is one key click on the window, which delivers it to its focus widget.
    // QChar::toLatin1 gives 0 for characters outside Latin-1, so only Latin-1 text types as
    // written.
    if (!window) return;
    for (const QChar c : text)
        QTest::keyClick(window, c.toLatin1());
    QTest::keyClick(window, Qt::Key_Return);
}

// One line per saved host: name, user@address:port, login, and the name of its jump host.
QStringList savedGraph(const State& st) {
    const auto doc = st.hostsJson();
    std::map<std::string, std::string> names;
    for (const auto& h : doc)
        names[h["id"].get<std::string>()] = h["name"].get<std::string>();
    QStringList out;
    for (const auto& h : doc) {
        QString line =
            QString::fromStdString(h["name"].get<std::string>() + ' ' + h["user"].get<std::string>() + '@' +
                                   h["addresses"][0].get<std::string>());
        if (h["port"].get<int>() != 22) line += ':' + QString::number(h["port"].get<int>());
        line += ' ' + QString::fromStdString(h["auth"].get<std::string>());
        if (h.contains("jump") && h["jump"].is_string())
            line += " -> " + QString::fromStdString(names[h["jump"].get<std::string>()]);
        out << line;
    }
    return out;
}

// One hosts screen in a window over a fresh State. The screen is built first because the window is
// made around it. Import services, when given, are attached to the window before any import
// starts, so the flow uses them (the PuTTY reader program, the file picker) instead of its own.
struct Importing {
    State st;
    HostsScreen* screen = nullptr;
    std::unique_ptr<Window> w;
    explicit Importing(ImportServicesPtr services = {}) {
        screen = new HostsScreen(*st.state);
        w = std::make_unique<Window>(screen);
        if (services) provideImportServices(w->window.get(), std::move(services));
    }
    // The navigation widget that sheets, dialogs and messages are looked up on.
    QWidget* host() const { return w->nav; }

    // Opens the "Add server" sheet and picks `action`; returns the checklist once it is shown.
    ImportPreview* start(const QString& action) {
        QTest::mouseClick(screen->addButton(), Qt::LeftButton);
        drain();
        auto* sheet = qobject_cast<AddServerSheet*>(topOverlay(host())->content());
        if (!sheet) return nullptr;
        sheet->findChild<hostform::Row*>(action)->click();
        drain();
        waitFor([&] { return qobject_cast<ImportPreview*>(w->nav->top()) != nullptr; });
        return qobject_cast<ImportPreview*>(w->nav->top());
    }
    // Waits for the overlay whose content is named "passphrasePrompt"; after a timeout it returns
    // whichever dialog is on top, or nullptr when there is no overlay or its content is no
    // kit::Dialog.
    kit::Dialog* passphraseDialog() {
        waitFor([&] {
            kit::Overlay* o = topOverlay(host());
            return o && o->content()->objectName() == "passphrasePrompt";
        });
        kit::Overlay* o = topOverlay(host());
        return o ? qobject_cast<kit::Dialog*>(o->content()) : nullptr;
    }
};

// One checklist entry as shown: its alias, its detail label (lines joined by newlines) and its
// checkbox state.
struct Row {
    QString alias, lines;
    bool checked, enabled;
};

// Entries come in the order findChildren returns the "server" frames; the tests index that as the
// checklist's order.
std::vector<Row> rows(ImportPreview* preview) {
    std::vector<Row> out;
    for (auto* r : preview->findChildren<QFrame*>("server")) {
        auto* box = r->findChild<QCheckBox*>("check");
        out.push_back({r->findChild<QLabel*>("alias")->text(), r->findChild<QLabel*>("lines")->text(),
                       box->isChecked(), box->isEnabled()});
    }
    return out;
}

// The button whose text carries the ticked count, for example "Import (3)", or plain "Import" when
// nothing is ticked.
QPushButton* importButton(ImportPreview* preview) {
    return preview->findChild<QPushButton*>("action");
}

} // namespace

// The Include at the top pulls in conf.d/10-app.conf but not notes.txt, which does not match
// *.conf, so "app" comes first and "ignored" is never offered. "Host *.corp" is a pattern: it is
// not offered itself but gives web.corp its user and jump. The checklist thus has four entries:
// app, bastion, web.corp and db.
TEST(ImportServers, OpenSshConfigIntoHostsThenEverythingAlreadySaved) {
    useLanguage("en");
    QTemporaryDir homeDir;
    const QString home = homeDir.path();
    Env env(home, "tester");
    const QString ssh = home + "/.ssh";
    QDir().mkpath(ssh);
    // id_bastion has an empty passphrase and id_web the passphrase "secret", so only web.corp's
    // key makes the import ask.
    run("ssh-keygen", {"-q", "-t", "ed25519", "-N", "", "-C", "bastion", "-f", ssh + "/id_bastion"});
    run("ssh-keygen", {"-q", "-t", "ed25519", "-N", "secret", "-C", "web", "-f", ssh + "/id_web"});
    testfiles::write(ssh + "/config", "Include conf.d/*.conf\n"
                                      "Host *.corp\n"
                                      "  User ops\n"
                                      "  ProxyJump bastion\n"
                                      "Host bastion\n"
                                      "  HostName bastion.example\n"
                                      "  IdentityFile ~/.ssh/id_bastion\n"
                                      "Host web.corp\n"
                                      "  IdentityFile ~/.ssh/id_web\n"
                                      "  LocalForward 8080 localhost:80\n"
                                      "Host db\n"
                                      "  HostName db.internal\n"
                                      "  ProxyJump \"bastion, web.corp\"\n");
    // jump1 and jump2 have no Host block of their own, so the import adds them as hosts named
    // after the address, with the default user.
    testfiles::write(ssh + "/conf.d/10-app.conf",
                     "Host app\n  HostName app.example\n  Port 2222\n  ProxyJump jump1,jump2\n");
    testfiles::write(ssh + "/conf.d/notes.txt", "Host ignored\n");

    Importing im;
    ImportPreview* preview = im.start("import-ssh");
    ASSERT_TRUE(preview);
    ASSERT_TRUE(preview->findChild<QLabel*>("keyNote"));
    const std::vector<Row> first = rows(preview);
    ASSERT_EQ(first.size(), 4u);
    EXPECT_EQ(first[0].alias, "app");
    // No User line, so the user comes from USER ("tester"); the port is shown because it is not
    // 22.
    EXPECT_EQ(first[0].lines, "tester@app.example:2222\nvia jump1,jump2");
    EXPECT_EQ(first[1].alias, "bastion");
    EXPECT_EQ(first[1].lines, "tester@bastion.example\n" + ssh + "/id_bastion");
    EXPECT_EQ(first[2].lines,
              "ops@web.corp\nvia bastion\n" + ssh + "/id_web\n-L 127.0.0.1:8080:localhost:80");
    EXPECT_EQ(first[3].lines, "tester@db.internal\nvia bastion, web.corp");
    for (const Row& r : first)
        EXPECT_TRUE(r.checked && r.enabled) << r.alias.toStdString();
    EXPECT_EQ(importButton(preview)->text(), "Import (4)");
    screenshot(im.w->window.get(), "import_checklist_en");

    // The bastion is not ticked, but the servers behind it bring its key along.
    preview->findChildren<QFrame*>("server")[1]->findChild<QCheckBox*>("check")->click();
    EXPECT_EQ(importButton(preview)->text(), "Import (3)");
    QTest::mouseClick(importButton(preview), Qt::LeftButton);
    drain();

    // The web key is encrypted: cancelling its passphrase leaves that server on password login.
    kit::Dialog* ask = im.passphraseDialog();
    ASSERT_TRUE(ask);
    EXPECT_EQ(ask->titleLabel()->text(), "Passphrase for id_web");
    ASSERT_TRUE(answer(im.host(), "Cancel"));
    // Six hosts: the three ticked ones (app, web.corp, db) plus jump1, jump2 and bastion, which
    // their jumps need even though bastion itself was unticked.
    ASSERT_TRUE(waitFor([&] { return messageText(im.host()) == "6 servers imported"; }))
        << messageText(im.host()).toStdString();

    // One key only: bastion's, saved because bastion was brought along; web's was refused at its
    // prompt.
    ASSERT_EQ(im.st.state->keys()->keys().size(), 1u);
    const ImportedKey bastionKey = im.st.state->keys()->keys().front();
    EXPECT_EQ(bastionKey.name, "id_bastion");
    EXPECT_EQ(bastionKey.fp, fingerprintOf(ssh + "/id_bastion"));
    // A chain is saved hop by hop: "jump1,jump2" makes app jump through jump2, which jumps through
    // jump1; db's "bastion, web.corp" makes db jump through web.corp, whose own jump is bastion.
    EXPECT_EQ(
        savedGraph(im.st),
        (QStringList{"app tester@app.example:2222 password -> jump2", "jump1 tester@jump1 password",
                     "jump2 tester@jump2 password -> jump1", "web.corp ops@web.corp password -> bastion",
                     "bastion tester@bastion.example key", "db tester@db.internal password -> web.corp"}));
    // Indexes follow the saved order above: 4 is bastion, which uses the key, and 3 is web.corp,
    // which keeps its one forward.
    EXPECT_EQ(im.st.state->hosts[4]->keyId, bastionKey.id);
    ASSERT_EQ(im.st.state->hosts[3]->forwards.size(), 1u);

    // A second import offers only what differs: web.corp was saved with a password, not its key, so it is
    // like the saved one and may be ticked; every other server is already saved and cannot be.
    const QByteArray before = im.st.hostsBytes();
    preview = im.start("import-ssh");
    ASSERT_TRUE(preview);
    for (const Row& r : rows(preview)) {
        if (r.alias == "web.corp") {
            EXPECT_TRUE(r.checked && r.enabled);
            EXPECT_TRUE(r.lines.endsWith("\nlike web.corp")) << r.lines.toStdString();
            continue;
        }
        EXPECT_FALSE(r.checked || r.enabled) << r.alias.toStdString();
        EXPECT_TRUE(r.lines.endsWith("\nAlready saved")) << r.lines.toStdString();
    }
    EXPECT_EQ(importButton(preview)->text(), "Import (1)");
    // Index 2 is web.corp, the only ticked entry; unticking it leaves the button without a count
    // and disabled.
    preview->findChildren<QFrame*>("server")[2]->findChild<QCheckBox*>("check")->click();
    EXPECT_EQ(importButton(preview)->text(), "Import");
    EXPECT_FALSE(importButton(preview)->isEnabled());
    screenshot(im.w->window.get(), "import_checklist_saved_en");
    // Index 0 (app) is disabled, so the click changes nothing and the button stays disabled.
    preview->findChildren<QFrame*>("server")[0]->findChild<QCheckBox*>("check")->click();
    EXPECT_FALSE(importButton(preview)->isEnabled());
    // Going back closes the checklist (depth returns to 1) without saving.
    preview->findChild<QToolButton*>("back")->click();
    drain();
    EXPECT_EQ(im.w->nav->depth(), 1);
    EXPECT_EQ(im.st.hostsBytes(), before);
}

// A saved host that shares only user@address:port with an imported server does not block it.
TEST(ImportServers, ANearMatchMayBeTickedAndNamesTheHostItIsLike) {
    useLanguage("en");
    QTemporaryDir homeDir;
    const QString home = homeDir.path();
    Env env(home, "tester");
    QDir().mkpath(home + "/.ssh");
    run("ssh-keygen", {"-q", "-t", "ed25519", "-N", "", "-f", home + "/.ssh/id_deploy"});
    testfiles::write(home + "/.ssh/config",
                     "Host plain\n  HostName shared.example\n"
                     "Host keyed\n  HostName shared.example\n"
                     "  IdentityFile ~/.ssh/id_deploy\n"
                     "Host jumped\n  HostName shared.example\n  ProxyJump gate.example\n");
    Importing im;
    // "office" has the same user, address and default port as all three entries in the
    // configuration.
    auto office = std::make_shared<Host>(QStringList{"shared.example"}, QStringLiteral("office"),
                                         QStringLiteral("tester"));
    office->auth = AuthMethod::password;
    // Waits for the save, so the checklist compares against a host that is stored.
    nuvrel::test::wait(im.st.state->upsert(office, std::nullopt));
    ImportPreview* preview = im.start("import-ssh");
    ASSERT_TRUE(preview);
    const std::vector<Row> r = rows(preview);
    ASSERT_EQ(r.size(), 3u);
    // "plain" matches office in every shown part (password login, no jump), so it counts as
    // already saved; "keyed" differs by its key and "jumped" by its jump, so both stay tickable.
    EXPECT_EQ(r[0].alias, "plain");
    EXPECT_FALSE(r[0].checked || r[0].enabled);
    EXPECT_TRUE(r[0].lines.endsWith("\nAlready saved")) << r[0].lines.toStdString();
    for (int i : {1, 2}) {
        EXPECT_TRUE(r[i].checked && r[i].enabled) << r[i].alias.toStdString();
        EXPECT_TRUE(r[i].lines.endsWith("\nlike office")) << r[i].lines.toStdString();
    }
    QTest::mouseClick(importButton(preview), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return messageText(im.host()) == "3 servers imported"; }))
        << messageText(im.host()).toStdString();
    // Three hosts are added: keyed, jumped and gate.example, made from jumped's ProxyJump; office
    // stays first because it was saved before.
    EXPECT_EQ(savedGraph(im.st),
              (QStringList{"office tester@shared.example password", "keyed tester@shared.example key",
                           "jumped tester@shared.example password -> gate.example",
                           "gate.example tester@gate.example password"}));
}

// An import whose save fails leaves nothing behind in memory: the same servers are offered again as new.
TEST(ImportServers, AFailedSaveLeavesMemoryAsTheFileIs) {
    useLanguage("en");
    QTemporaryDir homeDir;
    Env env(homeDir.path(), "tester");
    testfiles::write(homeDir.path() + "/.ssh/config", "Host one\n  HostName one.example\n"
                                                      "Host two\n  HostName two.example\n");
    Importing im;
    // A folder with something in it cannot be replaced by the hosts file.
    ASSERT_TRUE(QDir().mkpath(im.st.hostsFile() + "/inside"));
    ImportPreview* preview = im.start("import-ssh");
    ASSERT_TRUE(preview);
    QTest::mouseClick(importButton(preview), Qt::LeftButton);
    // Any message counts; the next lines check it is not the success text and that no host stayed
    // in memory.
    ASSERT_TRUE(waitFor([&] { return !messageText(im.host()).isEmpty(); }));
    EXPECT_NE(messageText(im.host()), "2 servers imported");
    EXPECT_TRUE(im.st.state->hosts.empty());

    // With the folder gone the save can succeed, and both servers must be offered as new, showing
    // the failed import left nothing behind.
    ASSERT_TRUE(QDir(im.st.hostsFile()).removeRecursively());
    preview = im.start("import-ssh");
    ASSERT_TRUE(preview);
    for (const Row& r : rows(preview)) {
        EXPECT_TRUE(r.checked && r.enabled) << r.alias.toStdString();
        EXPECT_FALSE(r.lines.contains("Already saved")) << r.lines.toStdString();
    }
    QTest::mouseClick(importButton(preview), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return messageText(im.host()) == "2 servers imported"; }))
        << messageText(im.host()).toStdString();
    EXPECT_EQ(savedGraph(im.st),
              (QStringList{"one tester@one.example password", "two tester@two.example password"}));
}

TEST(ImportServers, EveryFailureEndsInAMessage) {
    // One failure: the language, what to put in the temporary .ssh folder, and the message
    // expected.
    struct Case {
        const char* lang;
        std::function<void(const QString& ssh)> prepare;
        QString message; // %1: the configuration's path
    };
    // In order: no configuration file; a file whose byte the message calls not UTF-8; a folder
    // where the file should be; and a file with only a pattern host, which offers no server.
    const Case cases[] = {
        {"en", [](const QString&) {}, "%1 not found"},
        {"pl", [](const QString&) {}, "Nie znaleziono %1"},
        {"en", [](const QString& ssh) { testfiles::write(ssh + "/config", "Host a\n  HostName \xC3\n"); },
         "Cannot read %1: not UTF-8 text"},
        {"pl", [](const QString& ssh) { QDir().mkpath(ssh + "/config"); },
         "Nie można odczytać %1: to nie jest zwykły plik"},
        {"en", [](const QString& ssh) { testfiles::write(ssh + "/config", "Host *\n  User x\n"); },
         "No servers found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        useLanguage(c.lang);
        QTemporaryDir homeDir;
        Env env(homeDir.path(), "tester");
        // Each case starts with a fresh home, so nothing carries over from the previous case.
        c.prepare(homeDir.path() + "/.ssh");
        Importing im;
        QTest::mouseClick(im.screen->addButton(), Qt::LeftButton);
        drain();
        qobject_cast<AddServerSheet*>(topOverlay(im.host())->content())
            ->findChild<hostform::Row*>("import-ssh")
            ->click();
        // Example: with home /tmp/x, "%1 not found" becomes "/tmp/x/.ssh/config not found"; "No
        // servers found" has no %1 and is used as it is.
        const QString expected =
            c.message.contains("%1") ? c.message.arg(homeDir.path() + "/.ssh/config") : c.message;
        EXPECT_TRUE(waitFor([&] { return messageText(im.host()) == expected; }))
            << messageText(im.host()).toStdString();
        // Depth 1 shows that no checklist was pushed after the failure.
        EXPECT_EQ(im.w->nav->depth(), 1);
    }
    // Cases switch language, so English is set again for the tests that follow.
    useLanguage("en");
}

TEST(ImportServers, PuttySessionsThroughAStandInReg) {
    useLanguage("pl");
    QTemporaryDir dir;
    Env env(dir.path(), "tester");
    QStringEncoder encode(QStringEncoder::Utf16LE);
    // Three sessions: "Default Settings" with an empty host name and "serial" with the serial
    // protocol are not offered, so only "web prod" (its %20 shown as a space) is. Its host name
    // holds the user, its forwardings give one -L and one -D, and its proxy fields make a jump
    // host named ops@gate.
    const QString reg =
        "Windows Registry Editor Version 5.00\r\n\r\n"
        "[HKEY_CURRENT_USER\\Software\\SimonTatham\\PuTTY\\Sessions\\Default%20Settings]\r\n"
        "\"HostName\"=\"\"\r\n"
        "[HKEY_CURRENT_USER\\Software\\SimonTatham\\PuTTY\\Sessions\\web%20prod]\r\n"
        "\"HostName\"=\"admin@10.0.0.5\"\r\n\"PortForwardings\"=\"L8080=localhost:80,D1080\"\r\n"
        "\"ProxyMethod\"=dword:00000006\r\n\"ProxyHost\"=\"gate\"\r\n\"ProxyUsername\"=\"ops\"\r\n"
        "[HKEY_CURRENT_USER\\Software\\SimonTatham\\PuTTY\\Sessions\\serial]\r\n"
        "\"Protocol\"=\"serial\"\r\n\"HostName\"=\"COM1\"\r\n";
    // The export is written as UTF-16LE behind a two-byte prefix.
    testfiles::write(dir.path() + "/export.reg", QByteArray("\xFF\xFE", 2) + QByteArray(encode(reg)));
    // The "reg" script copies the prepared export to the path it gets as its third argument, so
    // the import reads that file as if the program had made it.
    testfiles::write(dir.path() + "/reg", "#!/bin/sh\ncp \"" + dir.path().toUtf8() + "/export.reg\" \"$3\"\n",
                     true);
    auto services = std::make_shared<ImportServices>();
    // Both services point into the temporary folder; the test later checks that the import's
    // temporary folder is empty again.
    services->putty.program = dir.path() + "/reg";
    services->putty.tempFolder = dir.path() + "/temp";
    QDir().mkpath(services->putty.tempFolder);

    Importing im(services);
    ImportPreview* preview = im.start("import-putty");
    ASSERT_TRUE(preview);
    const auto r = rows(preview);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].alias, "web prod");
    EXPECT_EQ(r[0].lines,
              "admin@10.0.0.5\nprzez ops@gate\n-L 127.0.0.1:8080:localhost:80\n-D 127.0.0.1:1080");
    screenshot(im.w->window.get(), "import_checklist_pl");
    QTest::mouseClick(importButton(preview), Qt::LeftButton);
    // Two hosts: "web prod" and the jump host ops@gate made from its proxy fields; Polish uses
    // "serwery" for 2.
    ASSERT_TRUE(waitFor([&] { return messageText(im.host()) == "Zaimportowano 2 serwery"; }))
        << messageText(im.host()).toStdString();
    EXPECT_EQ(savedGraph(im.st),
              (QStringList{"web prod admin@10.0.0.5 password -> ops@gate", "ops@gate ops@gate password"}));
    EXPECT_TRUE(QDir(services->putty.tempFolder).isEmpty());

    // A reg that cannot start says so: it is there, but not a program this system can run.
    testfiles::write(dir.path() + "/broken-reg",
                     QByteArray("\x7f"
                                "ELF\x01",
                                5),
                     true);
    services->putty.program = dir.path() + "/broken-reg";
    // No checklist follows a failure, so the flow is started by hand rather than through start(),
    // which would wait for one.
    QTest::mouseClick(im.screen->addButton(), Qt::LeftButton);
    drain();
    qobject_cast<AddServerSheet*>(topOverlay(im.host())->content())
        ->findChild<hostform::Row*>("import-putty")
        ->click();
    EXPECT_TRUE(waitFor([&] {
        // Only the start of the message is fixed; what follows the colon is not checked.
        return messageText(im.host()).startsWith("Nie można odczytać sesji PuTTY: program się nie uruchomił");
    })) << messageText(im.host()).toStdString();
    useLanguage("en");
}

// The keys page speaks of secure hardware only where the device key is in it; otherwise it names the store
// the device key's seed is in, as the device-key dialog does. Of imported keys it says where they are kept.
TEST(ImportKeys, KeysPageNamesWhereTheDeviceKeyIsKept) {
    // The sentence that should appear only when the device key is in hardware.
    const QString hardware = "it is created in secure hardware and never leaves it";
    const struct {
        const char* name;
        bool inHardware;
        bool fileStore;
        const char* says;
    } cases[] = {
        {"TPM key", true, false, "it is created in secure hardware and never leaves it"},
        {"TPM key, secrets file", true, true, "it is created in secure hardware and never leaves it"},
        {"software key, system storage", false, false,
         "its private key is kept in encrypted system storage (no secure hardware on this device)"},
        {"software key, secrets file", false, true,
         "its private key is kept in a file in the app's folder, not encrypted (no secure storage on this "
         "computer)"},
    };
    useLanguage("en");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        State st;
        // The default State already gives a software device key with system storage; any other
        // case builds the parts by hand.
        if (c.inHardware || c.fileStore) {
            AppState::Parts p;
            p.folder = st.dir.path();
            p.hostStore = std::make_unique<HostStore>(st.dir.filePath("hosts.json"));
            std::shared_ptr<SecretStore> secrets = st.secrets;
            // Imported keys use the same store as the device key's secret, so the page's words on
            // imported keys follow that store.
            if (c.fileStore) secrets = std::make_shared<FileSecretStore>(st.dir.filePath("secrets.json"));
            p.secrets = secrets;
            // The hardware key gets a fixed public key, the TPM storage kind and an empty signer;
            // the test only reads the page's text.
            if (c.inHardware)
                p.deviceKey = std::make_shared<HardwareKey>(QByteArray(1, '\x04') + QByteArray(64, '\x01'),
                                                            KeyStorage::tpm, HardwareKey::Signer{});
            else
                p.deviceKey = std::make_shared<Ed25519Key>(Ed25519Key::fromSeed(QByteArray(32, '\x07')));
            p.settings = std::make_unique<AppSettings>(st.dir.filePath("settings.json"));
            p.keys = std::make_unique<KeyStore>(st.dir.filePath("keys.json"), *secrets);
            st.state = std::make_unique<AppState>(std::move(p));
        }
        auto* keys = new KeysScreen(*st.state);
        Window w(new kit::Screen);
        w.nav->open(keys);
        drain();
        auto* about = keys->findChild<QLabel*>("keyFileText");
        ASSERT_NE(about, nullptr);
        EXPECT_TRUE(about->text().contains(QString::fromUtf8(c.says))) << about->text().toStdString();
        // The hardware sentence shows exactly when the device key is in hardware, never otherwise.
        EXPECT_EQ(about->text().contains(hardware), c.inHardware) << about->text().toStdString();
        // Imported keys are where the secrets are; a plain file keeps a passphrase key encrypted.
        EXPECT_EQ(about->text().contains("the app keeps it in its secure storage"), !c.fileStore)
            << about->text().toStdString();
        EXPECT_EQ(about->text().contains("a key with a passphrase stays encrypted with it"), c.fileStore)
            << about->text().toStdString();
    }
}

TEST(ImportKeys, SshKeygenAndPuttygenKeysOnTheKeysPage) {
    // The PuTTY key files are made with puttygen, so without it the test cannot run.
    if (QStandardPaths::findExecutable("puttygen").isEmpty()) GTEST_SKIP() << "no puttygen";
    QTemporaryDir dir;
    const QString d = dir.path();
    run("ssh-keygen", {"-q", "-t", "rsa", "-b", "2048", "-N", "", "-f", d + "/id_rsa"});
    run("ssh-keygen", {"-q", "-t", "ecdsa", "-N", "", "-f", d + "/id_ecdsa"});
    // puttygen reads passphrases from files: "empty" gives no passphrase and "pass" gives
    // "hunter2".
    testfiles::write(d + "/empty", "");
    testfiles::write(d + "/pass", "hunter2\n");
    // work.ppk is a version 2 file without a passphrase; legacy.PPK is a version 3 file with one
    // and an upper-case extension.
    run("puttygen", {"-q", "-t", "ed25519", "-o", d + "/work.ppk", "--new-passphrase", d + "/empty",
                     "--ppk-param", "version=2"});
    run("puttygen", {"-q", "-t", "ecdsa", "-b", "384", "-o", d + "/legacy.PPK", "--new-passphrase",
                     d + "/pass", "--ppk-param", "version=3"});
    // Each .ppk's public key is written out in OpenSSH form, so ssh-keygen can print the
    // fingerprint it should be stored with.
    for (const char* name : {"work.ppk", "legacy.PPK"})
        run("puttygen",
            {d + '/' + name, "--old-passphrase", d + (QString(name) == "work.ppk" ? "/empty" : "/pass"), "-O",
             "public-openssh", "-o", d + '/' + name + ".pub"});

    // A fresh State for each language, so each round stores exactly four keys.
    for (const char* lang : {"en", "pl"}) {
        SCOPED_TRACE(lang);
        useLanguage(lang);
        State st;
        auto* keys = new KeysScreen(*st.state);
        Window w(new kit::Screen);
        w.nav->open(keys);
        drain();
        // The import's answer, once it has one.
        using Answer = std::shared_ptr<std::optional<std::optional<ImportedKey>>>;
        // The coroutine takes its arguments by value and writes into the shared slot, which stays
        // alive however long the import runs after this lambda returns.
        auto import = [&](const QString& file) {
            auto got = std::make_shared<std::optional<std::optional<ImportedKey>>>();
            spawn([](QWidget* c, AppState& s, QString p, Answer out) -> QCoro::Task<void> {
                *out = co_await importKeyFromPath(c, s, p);
            }(keys, *st.state, file, got));
            return got;
        };
        // Plain keys import without a question.
        for (const char* f : {"id_rsa", "id_ecdsa", "work.ppk"}) {
            Answer got = import(d + '/' + f);
            ASSERT_TRUE(waitFor([&] { return got->has_value(); }));
            ASSERT_TRUE(got->value().has_value()) << f;
        }
        // The v3 file asks; a wrong passphrase asks again with the error line.
        Answer got = import(d + "/legacy.PPK");
        // Waits for the prompt, types the text and presses Return; returns false when no overlay
        // showed, so the ASSERT stops the test.
        auto passphrase = [&](const QString& text) {
            EXPECT_TRUE(waitFor([&] {
                kit::Overlay* o = topOverlay(w.nav);
                return o && o->content()->objectName() == "passphrasePrompt";
            }));
            kit::Overlay* o = topOverlay(w.nav);
            if (!o) return false;
            auto* field = o->content()->findChild<QLineEdit*>("passphrase");
            field->setText(text);
            QTest::keyClick(field, Qt::Key_Return);
            drain();
            return true;
        };
        ASSERT_TRUE(passphrase("wrong"));
        ASSERT_TRUE(waitFor([&] {
            kit::Overlay* o = topOverlay(w.nav);
            return o && o->content()->findChild<QLabel*>("wrongPassphrase");
        }));
        ASSERT_TRUE(passphrase("hunter2"));
        ASSERT_TRUE(waitFor([&] { return got->has_value(); }));
        ASSERT_TRUE(got->value().has_value());

        // Four keys, in the order they were imported.
        const auto& stored = st.state->keys()->keys();
        ASSERT_EQ(stored.size(), 4u);
        QStringList names, fps, expectedFps;
        for (const auto& k : stored) {
            names << k.name;
            fps << k.fp;
        }
        for (const char* f : {"id_rsa", "id_ecdsa", "work.ppk.pub", "legacy.PPK.pub"})
            expectedFps << fingerprintOf(d + '/' + f);
        // The lower-case ".ppk" is dropped from the name, while "legacy.PPK" keeps its upper-case
        // extension.
        EXPECT_EQ(names, (QStringList{"id_rsa", "id_ecdsa", "work", "legacy.PPK"}));
        // Each stored fingerprint must equal what ssh-keygen prints for the same key, from the
        // OpenSSH export for the .ppk files.
        EXPECT_EQ(fps, expectedFps);
        drain();
        const auto rowsShown = keys->findChildren<QFrame*>("key");
        ASSERT_EQ(rowsShown.size(), 4);
        // A row's detail is the key type, a newline and the fingerprint.
        EXPECT_EQ(rowsShown[2]->findChild<QLabel*>("detail")->text(), stored[2].type + '\n' + stored[2].fp);
        w.window->resize(720, 640);
        drain();
        screenshot(w.window.get(), QStringLiteral("keys_screen_%1").arg(lang));

        // A row's ⋮ at the right edge of a narrow window opens its menu inside the window.
        w.window->resize(420, 640);
        drain();
        QTest::mouseClick(rowsShown[0]->findChild<QToolButton*>("keyMenu"), Qt::LeftButton);
        drain();
        auto* opened = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(opened, nullptr);
        // The window's rectangle in global coordinates, to compare with the menu's geometry.
        const QRect inside(w.window->mapToGlobal(QPoint(0, 0)), w.window->size());
        EXPECT_TRUE(inside.contains(opened->geometry()))
            << "menu " << opened->geometry().x() << "+" << opened->width() << " in a window to "
            << inside.right();
        opened->close();
        drain();
        w.window->resize(720, 640);
        drain();

        // Copy gives an authorized_keys line with the key's name.
        QMenu* menu = keys->makeKeyMenu(stored[0], keys);
        menu->actions()[0]->trigger();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), stored[0].pub + " id_rsa");
        const QStringList pub = run("ssh-keygen", {"-y", "-f", d + "/id_rsa"}).split(' ');
        // ssh-keygen -y prints "type base64 comment"; only the first two fields must match, since
        // the comment may differ.
        EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith(pub.value(0) + ' ' + pub.value(1) + ' '));
        delete menu;

        // A key whose secret went missing gets it back from the same file.
        const QString secret = KeyStore::secretPrefix + stored[1].id;
        // The secret is removed by hand, leaving the entry without it.
        st.secrets->values.erase(secret);
        Answer re = import(d + "/id_ecdsa");
        ASSERT_TRUE(waitFor([&] { return re->has_value(); }));
        // Still four entries: importing the same file again restores the secret under the same id
        // instead of adding a key.
        EXPECT_EQ(st.state->keys()->keys().size(), 4u);
        EXPECT_TRUE(st.secrets->values.count(secret));

        // Delete asks first, then removes the entry and its secret.
        const ImportedKey victim = stored[0];
        menu = keys->makeKeyMenu(victim, keys);
        menu->actions()[1]->trigger();
        drain();
        // Delete asks first; the entry goes only after the confirm button is pressed.
        ASSERT_TRUE(answer(w.nav, CommonTexts().commonDelete()));
        ASSERT_TRUE(waitFor([&] { return st.state->keys()->keys().size() == 3u; }));
        delete menu;
        EXPECT_FALSE(st.secrets->values.count(KeyStore::secretPrefix + victim.id));
        // The page redraws once the key list has been written on its worker.
        EXPECT_TRUE(waitFor([&] { return keys->findChildren<QFrame*>("key").size() == 3; }));
    }
    useLanguage("en");
}

TEST(ImportKeys, HostFormImportsAKeyFileAndChoosesIt) {
    useLanguage("en");
    QTemporaryDir dir;
    run("ssh-keygen", {"-q", "-t", "ed25519", "-N", "", "-f", dir.path() + "/id_deploy"});
    auto services = std::make_shared<ImportServices>();
    QStringList offered{dir.path() + "/id_deploy"};
    // The picker service returns the key's path at once, so no real file dialog opens.
    services->pickFiles = [&offered](QWidget*, QString) -> QCoro::Task<QStringList> { co_return offered; };
    Importing im(services);
    QTest::mouseClick(im.screen->addButton(), Qt::LeftButton);
    drain();
    qobject_cast<AddServerSheet*>(topOverlay(im.host())->content())
        ->findChild<hostform::Row*>("manual")
        ->click();
    drain();
    auto* importKey = im.w->nav->top()->findChild<QToolButton*>("importKey");
    ASSERT_TRUE(importKey);
    EXPECT_EQ(importKey->toolTip(), "Import key file");
    importKey->click();
    drain();
    // The import first asks how to pick the key; "Choose file" leads to the picker.
    ASSERT_TRUE(answer(im.host(), "Choose file"));
    ASSERT_TRUE(waitFor([&] { return messageText(im.host()) == "Key id_deploy imported"; }))
        << messageText(im.host()).toStdString();
    auto* combo = im.w->nav->top()->findChild<QComboBox*>("key");
    // The form's key list holds only the new key, and it is already chosen.
    ASSERT_EQ(combo->count(), 1);
    EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_EQ(combo->currentData().toString(), im.st.state->keys()->keys().front().id);
}

// The key import started as the keys page does, up to the file dialog it opens (nullptr when none shows).
QFileDialog* openKeyFileDialog(Importing& im) {
    // No picker service is attached to the window, so the import opens the application's file
    // dialog.
    spawn([](QWidget* c, AppState& s) -> QCoro::Task<void> {
        co_await pickAndImportKey(c, s);
    }(im.host(), *im.st.state));
    drain();
    if (!answer(im.host(), "Choose file")) return nullptr;
    QFileDialog* dialog = nullptr;
    // Searches the top-level widgets until a visible QFileDialog shows; after a timeout the last
    // widget tried may be no dialog or a hidden one, which the check below turns into nullptr.
    waitFor([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if ((dialog = qobject_cast<QFileDialog*>(w)) && dialog->isVisible()) return true;
        return false;
    });
    return dialog && dialog->isVisible() ? dialog : nullptr;
}

// The keys page's "Import key file" through the application's own file dialog: the path typed into its
// name field and Enter pressed, as a user does.
TEST(ImportKeys, TheRealFileDialogImportsTheChosenFile) {
    useLanguage("en");
    QTemporaryDir dir;
    run("ssh-keygen", {"-q", "-t", "ed25519", "-N", "", "-f", dir.path() + "/id_dialog"});
    Importing im;
    im.w->window->activateWindow();
    QFileDialog* dialog = openKeyFileDialog(im);
    ASSERT_TRUE(dialog);
    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_TRUE(name);
    name->setFocus();
    // The full path typed into the name field; Enter accepts the dialog with it.
    QTest::keyClicks(name, dir.path() + "/id_dialog");
    QTest::keyClick(name, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return messageText(im.host()) == "Key id_dialog imported"; }))
        << messageText(im.host()).toStdString();
    ASSERT_EQ(im.st.state->keys()->keys().size(), 1u);
    EXPECT_EQ(im.st.state->keys()->keys().front().name, "id_dialog");
}

// A key with a passphrase chosen in the real file dialog: once the dialog is gone the window is the active
// one again, so the passphrase typed at the keyboard lands in the field that shows the focus. In a narrow
// window the dialog's title wraps, but never inside the file's name.
TEST(ImportKeys, AfterTheFileDialogTheWindowTakesThePassphraseTyped) {
    useLanguage("en");
    QTemporaryDir dir;
    const QString file = dir.path() + "/walk-through-enc";
    run("ssh-keygen", {"-q", "-t", "ed25519", "-N", "open sesame", "-f", file});
    Importing im;
    QWidget* window = im.w->window.get();
    // A narrow window, so the dialog's title has to wrap.
    window->resize(330, 600);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QFileDialog* dialog = openKeyFileDialog(im);
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog)) << "the dialog is in front while it is open";
    // The keys go to whichever window has the focus, which the check above showed to be the file
    // dialog.
    typeInto(QGuiApplication::focusWindow(), file);
    kit::Dialog* ask = im.passphraseDialog();
    ASSERT_TRUE(ask);
    auto* field = ask->findChild<QLineEdit*>("passphrase");
    ASSERT_TRUE(field);
    // Once the dialog closes, the main window must be active again with the passphrase field
    // focused, or the passphrase typed below would go elsewhere.
    EXPECT_EQ(QApplication::activeWindow(), window);
    EXPECT_EQ(QGuiApplication::focusWindow(), window->windowHandle());
    EXPECT_TRUE(field->hasFocus());
    QLabel* title = ask->titleLabel();
    const std::vector<int> lines = shownLineWidths(title);
    ASSERT_FALSE(lines.empty());
    // The last line shown must be at least as wide as the file name, less 4 pixels, so the name
    // sits on one line and is not broken.
    EXPECT_GE(lines.back(), title->fontMetrics().horizontalAdvance("walk-through-enc") - 4)
        << "the name is broken: " << title->text().toStdString();
    screenshot(window, "passphrase_after_file_dialog");
    // "open sesame" is the passphrase given to ssh-keygen above; it is typed at the focused window
    // as a user would.
    typeInto(QGuiApplication::focusWindow(), "open sesame");
    ASSERT_TRUE(waitFor([&] { return messageText(im.host()) == "Key walk-through-enc imported"; }))
        << messageText(im.host()).toStdString();
}

TEST(ImportTexts, CountsWithTheirPluralForms) {
    struct Case {
        int n;
        const char* en;
        const char* pl;
    };
    // English has its own text for 0 and adds "s" from 2 on. Polish uses "serwer" for 1 only,
    // "serwery" when the last digit is 2 to 4 except 12 to 14, and "serwerów" for the rest: 22
    // gives "serwery", while 12, 14 and 111 give "serwerów".
    const Case cases[] = {
        {0, "No new servers", "Brak nowych serwerów"},
        {1, "1 server imported", "Zaimportowano 1 serwer"},
        {2, "2 servers imported", "Zaimportowano 2 serwery"},
        {4, "4 servers imported", "Zaimportowano 4 serwery"},
        {5, "5 servers imported", "Zaimportowano 5 serwerów"},
        {12, "12 servers imported", "Zaimportowano 12 serwerów"},
        {14, "14 servers imported", "Zaimportowano 14 serwerów"},
        {22, "22 servers imported", "Zaimportowano 22 serwery"},
        {111, "111 servers imported", "Zaimportowano 111 serwerów"},
    };
    // Both languages are checked for each count, switching before each call.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        useLanguage("en");
        EXPECT_EQ(ImportTexts().importCount(c.n), c.en);
        useLanguage("pl");
        EXPECT_EQ(ImportTexts().importCount(c.n), c.pl);
    }
    useLanguage("en");
}
