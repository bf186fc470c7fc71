// Widget tests of the home screen under the offscreen platform: a real "hosts.json" of 1,000 hosts read
// at start-up (stored order, search, opening a host by click and keyboard), the row texts, the host menu
// with the delete question, the empty state and the "Add server" sheet.
#include "app/ui/hosts/host_form_screen.h"
#include "app/ui/hosts/host_list.h"
#include "app/ui/hosts/host_list_add_sheet.h"
#include "app/ui/hosts/host_list_device_key.h"
#include "app/ui/hosts/hosts_screen.h"
#include "app/ui/import/import_services.h"
#include "app/ui/kit/host_form_widgets.h"
#include "app/ui/terminal/agent_help_screen.h"
#include "app/ui/terminal/terminal_tabs.h"

#include "app/core/base/spawn.h"
#include "app/ui/kit/dialog.h"
#include "app/ui/settings/diag_screen.h"
#include "app/ui/settings/settings_screen.h"
#include "tests/app/support/test_files.h"
#include "tests/app/support/test_ui_host_fixture.h"
#include "tests/app/ui/shown_lines.h"

#include <QAbstractScrollArea>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QToolButton>

using namespace hosttest;

namespace {

QStringList rowNames(const HostListModel* model) {
    QStringList out;
    for (int r = 0; r < model->rowCount(); ++r)
        out << model->index(r).data().toString();
    return out;
}

// The hosts of the terminal tabs that opening hosts made, in tab order; the tabs screen is closed again.
std::vector<HostPtr> closeTabs() {
    std::vector<HostPtr> hosts;
    if (auto* tabs = TerminalTabsScreen::current()) {
        for (const auto& tab : tabs->tabs())
            hosts.push_back(tab->target().host);
        if (tabs->tabs().size() == 1) tabs->closeTab(tabs->tabs().front());
        drain();
    }
    return hosts;
}

void clickRow(HostListView* list, int row, QPoint offset = {}) {
    list->scrollTo(list->model()->index(row, 0));
    const QRect rect = list->visualRect(list->model()->index(row, 0));
    const QPoint at = offset.isNull() ? rect.center() - QPoint(rect.width() / 4, 0) : rect.topLeft() + offset;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    drain();
}

struct Home {
    State st;
    std::unique_ptr<Window> w;
    HostsScreen* screen = nullptr;
    std::vector<HostPtr> opened;

    explicit Home(std::function<void(State&)> prepare = {}, const char* lang = "en") {
        useLanguage(lang);
        st.state->settings().diagAsked = true; // the diagnostics question has its own test
        if (prepare) prepare(st);
        screen = new HostsScreen(*st.state);
        QObject::connect(screen, &HostsScreen::openHost, [this](HostPtr h) { opened.push_back(h); });
        w = std::make_unique<Window>(screen);
    }
    QWidget* host() const { return w->nav; }
};

} // namespace

TEST(HostList, AThousandHostsFromTheFileInStoredOrderWithSearchAndOpen) {
    // Written by hand as the file format says, in an order that is not sorted by any field.
    QTemporaryDir dir;
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    QStringList names;
    for (int i = 0; i < 1000; ++i) {
        const int n = (i * 389) % 1000; // a permutation of 0..999
        const QString name = QStringLiteral("%1-%2")
                                 .arg(n % 3 == 0   ? "web"
                                      : n % 3 == 1 ? "db"
                                                   : "Cache")
                                 .arg(n, 3, 10, QChar('0'));
        names << name;
        nlohmann::ordered_json h = {
            {"id", QStringLiteral("%1").arg(i, 16, 16, QChar('0')).toStdString()},
            {"name", name.toStdString()},
            {"addresses", {QStringLiteral("10.%1.%2.1").arg(n / 100).arg(n % 100).toStdString()}},
            {"port", n % 7 == 0 ? 2222 : 22},
            {"user", n % 2 ? "deploy" : "root"},
            {"auth", "password"},
            {"mode", n % 5 == 0 ? "agent" : "plain"},
            {"tmux", n % 4 == 0},
            {"fingerprint", nullptr},
            {"lastSessionId", nullptr},
            {"forwards", nlohmann::ordered_json::array()}};
        list.push_back(h);
    }
    {
        QFile f(dir.filePath("hosts.json"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::fromStdString(list.dump()));
    }
    // Without a secure-storage plug-in the device key seed goes to a secrets file beside it.
    auto state = nuvrel::test::wait(AppState::load(dir.path()));
    ASSERT_EQ(state->hosts.size(), 1000u);

    useLanguage("en");
    auto* screen = new HostsScreen(*state);
    std::vector<HostPtr> opened;
    auto pages = std::make_shared<AppServices>();
    pages->pages = [](AppState&, const TerminalTarget&, const AppServices&) { return new QWidget; };
    // A tap opens a terminal tab of that host.
    auto tabsOpened = [&] {
        for (const HostPtr& h : closeTabs())
            opened.push_back(h);
    };
    Window w(screen, {900, 700}, pages);
    HostListModel* model = screen->model();
    EXPECT_EQ(rowNames(model), names); // the stored order, never sorted
    EXPECT_TRUE(screen->list()->isVisible());
    EXPECT_FALSE(screen->emptyState()->isVisible());

    // Open: a click on the row (not on its menu handle) asks for that host's terminal.
    clickRow(screen->list(), 0);
    tabsOpened();
    EXPECT_TRUE(screen->isVisible()); // back on the list once the tab is closed
    clickRow(screen->list(), 999);
    tabsOpened();
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], state->hosts[0]);
    EXPECT_EQ(opened[1], state->hosts[999]);

    // Search: name, user and address, any letter case; the order stays.
    struct Case {
        const char* text;
        int count;
    };
    for (const Case c : {Case{"web-00", 4}, Case{"WEB-00", 4}, Case{"cache", 333}, Case{"10.9.99.", 1},
                         Case{"deploy", 500}, Case{"  db-999 ", 0}, Case{"db-997", 1}, Case{"", 1000}}) {
        SCOPED_TRACE(c.text);
        screen->search()->setText(c.text);
        drain();
        ASSERT_EQ(model->rowCount(), c.count);
        if (c.count == 0) {
            EXPECT_TRUE(screen->noMatch()->isVisible());
            EXPECT_EQ(screen->noMatch()->text(), "No server matches “db-999”");
        } else {
            EXPECT_TRUE(screen->list()->isVisible());
        }
        for (int r = 1; r < model->rowCount(); ++r) { // still in stored order
            const auto a = names.indexOf(model->index(r - 1).data().toString());
            const auto b = names.indexOf(model->index(r).data().toString());
            EXPECT_LT(a, b);
        }
    }

    // Opening from a filtered list opens the host shown, by click and by the keyboard.
    screen->search()->setText("cache-5");
    drain();
    opened.clear();
    clickRow(screen->list(), 3);
    tabsOpened();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], model->hostAt(3));
    EXPECT_TRUE(opened[0]->name.startsWith("Cache-5"));
    screen->list()->setFocus();
    screen->list()->setCurrentIndex(model->index(1, 0));
    QTest::keyClick(screen->list(), Qt::Key_Return);
    tabsOpened();
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[1], model->hostAt(1));

    // A double click opens one terminal, not two.
    opened.clear();
    const QRect rect = screen->list()->visualRect(model->index(0, 0));
    // As a platform delivers it: press, release, press, double click, release.
    QWidget* viewport = screen->list()->viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, rect.center());
    QTest::mousePress(viewport, Qt::LeftButton, {}, rect.center());
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(rect.center()),
                    viewport->mapToGlobal(QPointF(rect.center())), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(viewport, &dbl);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, rect.center());
    drain();
    tabsOpened();
    EXPECT_EQ(opened.size(), 1u);

    // The list scrolls past its last row, clear of the floating button.
    screen->search()->clear();
    drain();
    auto* bar = screen->list()->verticalScrollBar();
    EXPECT_EQ(bar->maximum(), 1000 * HostRowDelegate::rowHeight + HostListView::bottomSpace -
                                  screen->list()->viewport()->height());
}

// The one-time diagnostics question comes up by itself over the list: a click on a host that meets it
// (it came up just before) is not lost, the host opens once the question is answered, and only that one.
TEST(HostList, AClickThatMeetsTheDiagnosticsQuestionOpensItsHostOnceAnswered) {
    Home home([](State& st) {
        st.add("alpha")->mode = SessionMode::agent;
        st.add("beta");
        st.state->settings().diagAsked = false;
    });
    kit::Overlay* question = topOverlay(home.host());
    ASSERT_TRUE(question && question->content()->objectName() == "diagConsent");
    HostListView* list = home.screen->list();
    QWidget* window = home.w->window.get();
    const auto rowAt = [&](int row) {
        const QRect rect = list->visualRect(list->model()->index(row, 0));
        return list->viewport()->mapTo(window, rect.center() - QPoint(rect.width() / 4, 0));
    };
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, rowAt(0));
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, rowAt(1));
    drain();
    EXPECT_EQ(TerminalTabsScreen::current(), nullptr) << "nothing opens under the question";
    EXPECT_EQ(topOverlay(home.host()), question);

    ASSERT_TRUE(answer(home.host(), "Don't send"));
    ASSERT_TRUE(nuvrel::test::waitFor([] { return TerminalTabsScreen::current() != nullptr; }))
        << "waited for the tab of the host clicked";
    EXPECT_TRUE(home.st.state->settings().diagAsked);
    EXPECT_EQ(closeTabs(), (std::vector<HostPtr>{home.st.state->hosts[0]}));
}

TEST(HostList, RowTexts) {
    struct Case {
        const char* what;
        std::function<void(Host&)> set;
        QString address, port, detail;
    };
    const Case cases[] = {
        {"port 22", [](Host&) {}, "root@10.0.0.1", "", ""},
        {"port 2222", [](Host& h) { h.port = 2222; }, "root@10.0.0.1", ":2222", ""},
        {"plain with tmux", [](Host& h) { h.tmux = true; }, "root@10.0.0.1", "", "tmux"},
        {"agent", [](Host& h) { h.mode = SessionMode::agent; }, "root@10.0.0.1", "", "persistent sessions"},
        {"agent with tmux", [](Host& h) { h.mode = SessionMode::agent, h.tmux = true; }, "root@10.0.0.1", "",
         "persistent sessions"},
        {"second address only shown first",
         [](Host& h) {
             h.addresses = {"a.example", "b.example"};
         },
         "root@a.example", "", ""},
        {"no address at all", [](Host& h) { h.addresses.clear(); }, "root@", "", ""},
    };
    Home home([&](State& st) {
        for (const auto& c : cases) {
            auto h = std::make_shared<Host>(QStringList{"10.0.0.1"}, QString::fromLatin1(c.what), "root");
            c.set(*h);
            nuvrel::test::wait(st.state->upsert(h));
        }
    });
    HostListModel* model = home.screen->model();
    ASSERT_EQ(model->rowCount(), static_cast<int>(std::size(cases)));
    for (int r = 0; r < model->rowCount(); ++r) {
        SCOPED_TRACE(cases[r].what);
        EXPECT_EQ(model->index(r).data(HostListModel::AddressRole).toString(), cases[r].address);
        EXPECT_EQ(model->index(r).data(HostListModel::PortRole).toString(), cases[r].port);
        EXPECT_EQ(model->index(r).data(HostListModel::DetailRole).toString(), cases[r].detail);
    }
    // Painting every row, the one without an address included, works at any width.
    for (int width : {900, 260}) {
        home.w->window->resize(width, 700);
        drain();
        EXPECT_FALSE(home.screen->list()->grab().isNull());
    }
}

TEST(HostList, MenuEditAndDeleteWithTheQuestion) {
    HostPtr plain, agent, behind;
    Home home([&](State& st) {
        plain = st.add("plain box");
        agent = st.add("agent & co");
        agent->mode = SessionMode::agent;
        behind = st.add("behind", "10.0.0.9", agent->id);
        nuvrel::test::wait(st.state->upsert(agent, QString("pw")));
    });
    // The menu opens from the row's handle; both kinds of host offer Edit and Delete, agent hosts their
    // sessions and a new session first.
    struct MenuCase {
        HostPtr host;
        QStringList texts;
        QStringList values;
    } menus_[] = {
        {plain, {"Edit", "Delete"}, {"edit", "delete"}},
        {agent, {"Sessions…", "New session", "Edit", "Delete"}, {"sessions", "new", "edit", "delete"}},
    };
    for (const MenuCase& c : menus_) {
        std::unique_ptr<QMenu> menu(home.screen->makeHostMenu(c.host, home.screen));
        QStringList texts, values;
        for (QAction* a : menu->actions())
            texts << a->text(), values << a->data().toString();
        EXPECT_EQ(texts, c.texts);
        EXPECT_EQ(values, c.values);
        EXPECT_EQ(values, HostsScreen::hostActions(*c.host));
    }
    QSignalSpy menus(home.screen->list(), &HostListView::menuRequested);
    const QRect rect = home.screen->list()->visualRect(home.screen->model()->index(0, 0));
    clickRow(home.screen->list(), 0,
             QPoint(rect.width() - HostRowDelegate::menuWidth / 2 - 4, rect.height() / 2));
    ASSERT_EQ(menus.size(), 1);
    EXPECT_EQ(menus[0][0].toInt(), 0);
    EXPECT_TRUE(home.opened.empty()); // the handle does not open the host
    for (auto* m : home.screen->findChildren<QMenu*>())
        m->close();
    drain();

    // Delete of a plain host: no revoke hint; a click outside answers no and nothing is deleted.
    spawn(home.screen->runHostAction(plain, "delete"));
    drain();
    kit::Overlay* o = topOverlay(home.host());
    ASSERT_TRUE(o);
    auto* dialog = qobject_cast<kit::Dialog*>(o->content());
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->titleLabel()->text(), "Delete plain box?");
    EXPECT_FALSE(dialog->textLabel()->isVisibleTo(dialog));
    QTest::mouseClick(o, Qt::LeftButton, {}, QPoint(3, 3));
    drain();
    EXPECT_EQ(topOverlay(home.host()), nullptr);
    EXPECT_EQ(home.st.state->hosts.size(), 3u);

    // Delete of an agent host: the revoke hint, the name as plain text; "Delete" removes it everywhere.
    spawn(home.screen->runHostAction(agent, "delete"));
    drain();
    dialog = qobject_cast<kit::Dialog*>(topOverlay(home.host())->content());
    EXPECT_EQ(dialog->titleLabel()->text(), "Delete agent & co?");
    EXPECT_EQ(dialog->titleLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(dialog->textLabel()->text(), "To revoke access on the server, run “nuvrel-ssh revoke”.");
    ASSERT_TRUE(answer(home.host(), "Delete"));
    // The list redraws once the hosts file has been written on its worker.
    ASSERT_TRUE(QTest::qWaitFor([&] { return home.screen->model()->rowCount() == 2; }, 20000));
    EXPECT_EQ(rowNames(home.screen->model()), (QStringList{"plain box", "behind"}));
    const auto json = home.st.hostsJson();
    ASSERT_EQ(json.size(), 2u);
    EXPECT_FALSE(json[1].contains("jump")); // the host that went through it now connects directly
    EXPECT_EQ(home.st.secrets->values.count("pw_" + agent->id), 0u);

    // Edit pushes the form on the host; closing it comes back to the list.
    spawn(home.screen->runHostAction(plain, "edit"));
    drain();
    auto* form = qobject_cast<HostFormScreen*>(home.w->nav->top());
    ASSERT_TRUE(form);
    EXPECT_EQ(form->findChild<hostform::TextField*>("name")->edit()->text(), "plain box");
    form->findChild<hostform::TextField*>("name")->edit()->setText("renamed");
    spawn(form->save());
    // The save lands on a worker; the form closes then.
    ASSERT_TRUE(QTest::qWaitFor([&] { return home.w->nav->top() == home.screen; }, 20000));
    EXPECT_EQ(home.screen->model()->index(0).data().toString(), "renamed"); // redrawn on the change
}

// The ⋮ at the right end of a row opens its menu inside the window: leftwards from the handle, and upwards
// from a row at the bottom.
TEST(HostList, TheRowMenuOpensInsideTheWindow) {
    Home home([](State& st) {
        for (int i = 0; i < 12; ++i)
            st.add(QStringLiteral("server %1").arg(i))->mode = SessionMode::agent;
        nuvrel::test::wait(st.state->persist());
    });
    home.w->window->resize(520, 420);
    drain();
    HostListView* list = home.screen->list();
    const QRect inside(home.w->window->mapToGlobal(QPoint(0, 0)), home.w->window->size());
    for (int row : {0, 11}) {
        SCOPED_TRACE(row);
        list->scrollTo(list->model()->index(row, 0));
        drain();
        const QRect rect = list->visualRect(list->model()->index(row, 0));
        clickRow(list, row, QPoint(rect.width() - HostRowDelegate::menuWidth / 2 - 4, rect.height() / 2));
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        EXPECT_TRUE(inside.contains(menu->geometry()))
            << "menu " << menu->geometry().x() << "," << menu->geometry().y() << " " << menu->width() << "x"
            << menu->height() << " in window " << inside.width() << "x" << inside.height();
        menu->close();
        drain();
    }
    EXPECT_TRUE(home.opened.empty());
}

TEST(HostList, EmptyStateAndTheAddServerSheet) {
    Home home;
    EXPECT_TRUE(home.screen->emptyState()->isVisible());
    EXPECT_FALSE(home.screen->search()->isVisible());
    EXPECT_TRUE(home.screen->addButton()->isVisible());

    // The sheet offers what exists; dismissing it does nothing. PuTTY's sessions only where the registry
    // export program is (not on this system; a stand-in for it below).
    QTest::mouseClick(home.screen->addButton(), Qt::LeftButton);
    drain();
    auto* sheet = qobject_cast<AddServerSheet*>(topOverlay(home.host())->content());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->actions(), (std::vector<QString>{"paste", "link", "manual", "import-ssh", "help"}));
    QTest::keyClick(topOverlay(home.host()), Qt::Key_Escape);
    drain();
    EXPECT_EQ(home.w->nav->depth(), 1);
    QTemporaryDir bin;
    testfiles::write(bin.filePath("reg"), "#!/bin/sh\nexit 1\n", true);
    auto services = std::make_shared<ImportServices>();
    services->putty.program = bin.filePath("reg");
    provideImportServices(home.w->window.get(), services);
    QTest::mouseClick(home.screen->addButton(), Qt::LeftButton);
    drain();
    sheet = qobject_cast<AddServerSheet*>(topOverlay(home.host())->content());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->actions(),
              (std::vector<QString>{"paste", "link", "manual", "import-ssh", "import-putty", "help"}));
    QTest::keyClick(topOverlay(home.host()), Qt::Key_Escape);
    drain();
    EXPECT_EQ(home.w->nav->depth(), 1);

    // The agent's help page, from the empty state and from the sheet; its back button returns.
    auto* help = home.screen->emptyState()->findChild<QPushButton*>("agentHelp");
    ASSERT_TRUE(help && help->isVisible());
    EXPECT_TRUE(help->text().contains("How to install the agent on a server"));
    QTest::mouseClick(help, Qt::LeftButton);
    drain();
    ASSERT_TRUE(qobject_cast<AgentHelpScreen*>(home.w->nav->top()));
    QTest::mouseClick(home.w->nav->top()->findChild<QToolButton*>("back"), Qt::LeftButton);
    drain();
    EXPECT_EQ(home.w->nav->depth(), 1);
    QTest::mouseClick(home.screen->addButton(), Qt::LeftButton);
    drain();
    qobject_cast<AddServerSheet*>(topOverlay(home.host())->content())
        ->findChild<hostform::Row*>("help")
        ->click();
    drain();
    EXPECT_TRUE(qobject_cast<AgentHelpScreen*>(home.w->nav->top()));
    home.w->nav->pop();
    drain();

    // "Add manually" opens the form for a new server; saving it fills the list.
    QTest::mouseClick(home.screen->addButton(), Qt::LeftButton);
    drain();
    sheet = qobject_cast<AddServerSheet*>(topOverlay(home.host())->content());
    sheet->findChild<hostform::Row*>("manual")->click();
    drain();
    auto* form = qobject_cast<HostFormScreen*>(home.w->nav->top());
    ASSERT_TRUE(form);
    form->findChild<hostform::TextField*>("address")->edit()->setText("192.0.2.10");
    form->findChild<hostform::TextField*>("user")->edit()->setText("root");
    spawn(form->save());
    ASSERT_TRUE(QTest::qWaitFor([&] { return home.w->nav->depth() == 1; }, 20000)) << "saved and closed";
    drain();
    EXPECT_FALSE(home.screen->emptyState()->isVisible());
    EXPECT_EQ(rowNames(home.screen->model()), (QStringList{"192.0.2.10"}));
    clickRow(home.screen->list(), 0);
    ASSERT_EQ(home.opened.size(), 1u);
    EXPECT_EQ(home.opened[0]->addresses, (QStringList{"192.0.2.10"}));
}

// The empty state's texts wrap into lines of about one length at every width of the window: no last line
// holds a word or two alone (before, a lone "client." at the usual window widths).
TEST(HostList, TheEmptyStatesTextsWrapIntoEvenLines) {
    for (const char* lang : {"en", "pl"}) {
        SCOPED_TRACE(lang);
        Home home({}, lang);
        int wrapped = 0;
        for (int width = 360; width <= 1200; width += 30) {
            SCOPED_TRACE(width);
            home.w->window->resize(width, 700);
            drain();
            for (auto* label : home.screen->emptyState()->findChildren<QLabel*>()) {
                if (!label->isVisible() || label->text().isEmpty()) continue;
                const std::vector<int> lines = shownLineWidths(label);
                ASSERT_FALSE(lines.empty()) << label->text().toStdString();
                if (lines.size() < 2) continue;
                ++wrapped;
                const int widest = *std::max_element(lines.begin(), lines.end());
                EXPECT_GE(lines.back() * 5, widest * 2)
                    << label->text().toStdString() << ": the last of " << lines.size() << " lines is "
                    << lines.back() << " of " << widest << " pixels";
            }
        }
        EXPECT_GT(wrapped, 0);
    }
    useLanguage("en");
}

// Every row of the "Add server" sheet is as high as the others, with or without a second line or a button
// beside its text, in both languages and at the desktop's font as well as at large text, and each shows
// the whole height of its texts. (Uneven rows were seen under another desktop's fonts; not here.)
TEST(HostList, TheAddServerSheetsRowsAreOfOneHeight) {
    const QFont desktop = QApplication::font();
    QFont large = desktop;
    if (desktop.pointSizeF() > 0) // a desktop set to large text
        large.setPointSizeF(desktop.pointSizeF() * 2.5);
    else
        large.setPixelSize(desktop.pixelSize() * 5 / 2);
    for (const char* lang : {"en", "pl"})
        for (const bool big : {false, true}) {
            const QFont& font = big ? large : desktop;
            SCOPED_TRACE(std::string(lang) + " at " + font.toString().toStdString());
            QApplication::setFont(font);
            Home home(
                [](State& st) {
                    st.add("web")->mode = SessionMode::agent; // "Send servers" and the browsers' row too
                    nuvrel::test::wait(st.state->persist());
                },
                lang);
            QTest::mouseClick(home.screen->addButton(), Qt::LeftButton);
            drain();
            auto* sheet = qobject_cast<AddServerSheet*>(topOverlay(home.host())->content());
            ASSERT_TRUE(sheet);
            std::map<int, QStringList> heights;
            for (const QString& action : sheet->actions()) {
                auto* row = sheet->findChild<hostform::Row*>(action);
                ASSERT_TRUE(row && row->isVisible()) << action.toStdString();
                heights[row->height()] << action;
                for (QLabel* text : {row->titleLabel(), row->subtitleLabel()}) {
                    if (!text->isVisible()) continue;
                    EXPECT_GE(text->height(), text->sizeHint().height()) << action.toStdString() << " is cut";
                }
            }
            EXPECT_EQ(heights.size(), 1u) << [&] {
                std::string out;
                for (const auto& [h, actions] : heights)
                    out += std::to_string(h) + ": " + actions.join(", ").toStdString() + "; ";
                return out;
            }();
            EXPECT_GE(sheet->actions().size(), 6u);
            screenshot(home.w->window.get(),
                       QStringLiteral("hosts_add_sheet_%1_%2").arg(big ? "large" : "desktop", lang));
        }
    QApplication::setFont(desktop);
    useLanguage("en");
}

TEST(HostList, DeviceKeyDialogCopiesTheKeyLine) {
    Home home;
    auto* button = home.screen->findChild<QAbstractButton*>("deviceKey");
    ASSERT_TRUE(button);
    EXPECT_EQ(button->toolTip(), "Device public key");
    QTest::mouseClick(button, Qt::LeftButton);
    drain();
    auto* dialog = qobject_cast<DeviceKeyDialog*>(topOverlay(home.host())->content());
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->keyLine().startsWith("ssh-ed25519 "));
    EXPECT_TRUE(dialog->keyLine().endsWith(" nuvrel-ssh-windows"));
    EXPECT_EQ(dialog->findChild<QLabel*>("deviceKeyStorage")->text(),
              "Private key: encrypted system storage (no secure hardware on this device)");
    ASSERT_TRUE(answer(home.host(), "Copy"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), home.st.state->devicePublicKey());
    EXPECT_EQ(topOverlay(home.host()), nullptr);
    EXPECT_EQ(messageText(home.host()), "Copied");
}

// The key is shown whole in any window and at any text size: its text lies inside the dialog, no line of
// it is cut at the right or at the bottom (where it does not fit, it scrolls to its end), and selecting it
// with the keyboard copies the key line as it is.
TEST(HostList, DeviceKeyDialogShowsTheWholeKey) {
    const QFont desktop = QApplication::font();
    QFont large = desktop;
    if (desktop.pointSizeF() > 0)
        large.setPointSizeF(desktop.pointSizeF() * 2.5);
    else
        large.setPixelSize(desktop.pixelSize() * 5 / 2);
    for (const bool big : {false, true})
        for (const QSize size : {QSize(1280, 800), QSize(640, 600), QSize(420, 700), QSize(360, 320)}) {
            SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()) +
                         (big ? " large" : " desktop"));
            QApplication::setFont(big ? large : desktop);
            Home home;
            home.w->window->resize(size);
            drain();
            QTest::mouseClick(home.screen->findChild<QAbstractButton*>("deviceKey"), Qt::LeftButton);
            drain();
            kit::Overlay* overlay = topOverlay(home.host());
            ASSERT_TRUE(overlay);
            auto* key = overlay->findChild<QWidget*>("deviceKeyLine");
            ASSERT_TRUE(key);
            QWidget* window = home.w->window.get();
            auto* scroller = qobject_cast<QAbstractScrollArea*>(key);
            QWidget* text = scroller ? scroller->viewport() : key;
            const QRect panel(overlay->panel()->mapTo(window, QPoint(0, 0)), overlay->panel()->size());
            // Clear of a frame the text area may share its outer pixels with.
            const QRect shown = QRect(text->mapTo(window, QPoint(0, 0)), text->size()).adjusted(2, 2, -2, -2);
            EXPECT_TRUE(window->rect().contains(panel));
            EXPECT_TRUE(panel.contains(shown))
                << "text at " << shown.x() << "," << shown.y() << " " << shown.width() << "x"
                << shown.height() << " in a dialog at " << panel.x() << "," << panel.y() << " "
                << panel.width() << "x" << panel.height();
            // Ink along an edge of what shows of the text: a line runs on past it.
            const auto cutAt = [&] {
                const QImage picture = window->grab(shown).toImage().convertToFormat(QImage::Format_RGB32);
                const QColor ground = picture.pixelColor(picture.width() / 2, 0);
                const auto inked = [&](int x, int y) {
                    const QColor c = picture.pixelColor(x, y);
                    return std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green()) +
                               std::abs(c.blue() - ground.blue()) >
                           120;
                };
                QStringList edges;
                for (int y = 0; y < picture.height(); ++y)
                    if (inked(picture.width() - 1, y)) {
                        edges << "right";
                        break;
                    }
                for (int x = 0; x < picture.width(); ++x)
                    if (inked(x, picture.height() - 1)) {
                        edges << "bottom";
                        break;
                    }
                return edges.join(' ').toStdString();
            };
            const bool scrolls = scroller && scroller->verticalScrollBar()->isVisible();
            const std::string cut = cutAt();
            EXPECT_EQ(scrolls && cut == "bottom" ? "" : cut, "") << "the room is less than the text";
            screenshot(window, QStringLiteral("device_key_%1x%2_%3")
                                   .arg(size.width())
                                   .arg(size.height())
                                   .arg(big ? "large" : "desktop"));
            QTest::mouseClick(text, Qt::LeftButton, {}, QPoint(4, 4));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_End, Qt::ControlModifier);
            drain();
            EXPECT_EQ(cutAt(), "") << "scrolled to the end";
            if (scrolls)
                screenshot(window, QStringLiteral("device_key_end_%1x%2_%3")
                                       .arg(size.width())
                                       .arg(size.height())
                                       .arg(big ? "large" : "desktop"));
            QGuiApplication::clipboard()->clear();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::ControlModifier);
            EXPECT_EQ(QGuiApplication::clipboard()->text(), home.st.state->devicePublicKey());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            drain();
            EXPECT_EQ(topOverlay(home.host()), nullptr);
        }
    QApplication::setFont(desktop);
}

// Files that start-up could not read in full: the home screen says which, what was left out (how many,
// by name where an entry still has one) and where the copy is, and keeps saying it through other
// messages and screens until the user closes it; the diagnostics screen says it still after that.
TEST(HostList, DamagedFilesNoticeStaysUntilDismissedAndIsKeptInTheDiagnostics) {
    for (const char* lang : {"en", "pl"}) {
        SCOPED_TRACE(lang);
        QTemporaryDir dir;
        const auto write = [&](const char* name, const QByteArray& bytes) {
            QFile f(dir.filePath(name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        };
        const QByteArray good =
            R"({"id":"a","name":"kept","addresses":["x"],"port":22,"user":"u","auth":"password","mode":"plain"})";
        const QByteArray web =
            R"({"id":"b","name":"web-prod","addresses":["x"],"port":"22","user":"u","auth":"password","mode":"plain"})";
        write("hosts.json", "[" + good + "," + web + R"(,{"id":"c","addresses":[]}])");
        write("keys.json", "{not json");
        auto state = nuvrel::test::wait(AppState::load(dir.path()));
        state->settings().diagAsked = true;
        ASSERT_EQ(state->hosts.size(), 1u);
        QString hostsCopy, keysCopy;
        for (const SetAsideFile& f : state->setAsideFiles()) {
            (f.file.endsWith("hosts.json") ? hostsCopy : keysCopy) = QDir::toNativeSeparators(f.aside);
            if (f.file.endsWith("hosts.json")) {
                EXPECT_EQ(f.skippedNames, QStringList{"web-prod"});
            }
        }
        ASSERT_FALSE(hostsCopy.isEmpty());
        ASSERT_FALSE(keysCopy.isEmpty());

        useLanguage(lang);
        auto* screen = new HostsScreen(*state);
        Window w(screen, {900, 600});
        QWidget* notice = screen->setAsideNotice();
        ASSERT_TRUE(notice->isVisible());
        const QString text = screen->setAsideText()->text();
        const bool en = std::string(lang) == "en";
        EXPECT_TRUE(text.contains(en ? "Left out 2 unreadable entries of “hosts.json”"
                                     : "Pominięto 2 nieczytelne wpisy pliku „hosts.json”"))
            << text.toStdString();
        EXPECT_TRUE(text.contains(en ? "Left out: “web-prod”." : "Pominięto: „web-prod”."))
            << text.toStdString();
        EXPECT_TRUE(text.contains(hostsCopy)) << text.toStdString();
        EXPECT_TRUE(text.contains(keysCopy)) << text.toStdString();
        EXPECT_TRUE(text.contains("keys.json"));
        screenshot(w.window.get(), QStringLiteral("hosts_damaged_%1").arg(lang));
        darkTheme();
        screenshot(w.window.get(), QStringLiteral("hosts_damaged_dark_%1").arg(lang));
        useLanguage(lang);

        // Another message, another screen and back: still there.
        QTest::mouseClick(screen->findChild<QAbstractButton*>("deviceKey"), Qt::LeftButton);
        drain();
        ASSERT_TRUE(answer(w.nav, en ? "Copy" : "Kopiuj"));
        EXPECT_TRUE(notice->isVisible());
        EXPECT_EQ(screen->setAsideText()->text(), text);
        QTest::mouseClick(screen->settingsButton(), Qt::LeftButton);
        drain();
        ASSERT_NE(qobject_cast<SettingsScreen*>(w.nav->top()), nullptr);
        w.nav->pop();
        drain();
        EXPECT_TRUE(notice->isVisible());

        // Closed by the user: gone for this run, also when the list is drawn again.
        QTest::mouseClick(screen->setAsideDismiss(), Qt::LeftButton);
        drain();
        EXPECT_FALSE(notice->isVisible());
        nuvrel::test::wait(state->persist());
        drain();
        EXPECT_FALSE(notice->isVisible());

        // The diagnostics screen still tells.
        auto* diag = new DiagScreen(*state);
        w.nav->open(diag);
        drain();
        ASSERT_TRUE(diag->setAsideText()->isVisible());
        EXPECT_EQ(diag->setAsideText()->text(), text);
        screenshot(w.window.get(), QStringLiteral("diag_damaged_%1").arg(lang));
        darkTheme();
        screenshot(w.window.get(), QStringLiteral("diag_damaged_dark_%1").arg(lang));
        w.nav->pop();
        drain();
    }
    useLanguage("en");
}

// A store file cut short (a full disk, a copy that stopped) or broken inside one entry gives back every
// entry whose own text is whole; the notice says how many were left out, by name where the rest of an entry
// still has one, and where the original is.
TEST(HostList, ACutOrBrokenFileGivesBackEveryWholeEntry) {
    const auto host = [](const char* name) {
        return QByteArray(R"({"id":")") + name + R"(","name":")" + name +
               R"(","addresses":["10.0.0.1"],"port":22,"user":"u","auth":"password","mode":"plain",)" +
               R"("forwards":[],"templates":[{"name":"t","dir":"/srv"}]})";
    };
    const auto key = [](const char* name) {
        return QByteArray(R"({"id":")") + name + R"(","name":")" + name +
               R"(","type":"ssh-ed25519","pub":"AAAA","fp":"SHA256:x"})";
    };
    const auto snippet = [](const char* name) {
        return QByteArray(R"({"name":")") + name + R"(","command":"echo [a, {b}] \"c\""})";
    };
    const auto list = [](std::initializer_list<QByteArray> items) {
        QByteArray out = "[";
        for (const QByteArray& i : items)
            out += (out.size() > 1 ? "," : "") + i;
        return out + "]";
    };
    const QByteArray sixHosts =
        list({host("alpha"), host("bravo"), host("charlie"), host("delta"), host("echo"), host("foxtrot")});
    const QByteArray threeKeys = list({key("work"), key("home"), key("old")});
    const QByteArray snippets = list({snippet("disk"), snippet("top"), snippet("logs")});
    const struct {
        const char* name;
        const char* file;
        QByteArray bytes;
        QStringList kept;
        int skipped;
        QStringList names;
        bool cut;
    } cases[] = {
        // Inside the fourth of six entries, in its list of addresses.
        {"hosts cut in the 4th",
         "hosts.json",
         sixHosts.left(sixHosts.indexOf("delta") + 30),
         {"alpha", "bravo", "charlie"},
         1,
         {"delta"},
         true},
        // Right after a whole entry: nothing is known to be lost, but the rest may be.
        {"hosts cut after the 2nd",
         "hosts.json",
         sixHosts.left(sixHosts.indexOf(",{\"id\":\"charlie")),
         {"alpha", "bravo"},
         0,
         {},
         true},
        // One entry broken inside, the others whole.
        {"hosts broken in the 2nd",
         "hosts.json",
         QByteArray(sixHosts).replace(
             R"("port":22,"user":"u","auth":"password","mode":"plain","forwards":[],"templates":[{"name":"t","dir":"/srv"}]},{"id":"charlie")",
             R"("port":22 22,"user":"u","auth":"password","mode":"plain","forwards":[],"templates":[{"name":"t","dir":"/srv"}]},{"id":"charlie")"),
         {"alpha", "charlie", "delta", "echo", "foxtrot"},
         1,
         {"bravo"},
         false},
        {"keys cut in the 2nd",
         "keys.json",
         threeKeys.left(threeKeys.indexOf("home") + 20),
         {"work"},
         1,
         {"home"},
         true},
        {"snippets cut in the 3rd",
         "snippets.json",
         snippets.left(snippets.indexOf("logs") + 22),
         {"disk", "top"},
         1,
         {"logs"},
         true},
        // Settings are read key by key: language, theme and font size as kept.
        {"settings cut in a key",
         "settings.json",
         R"({"themeMode":"dark","language":"pl","fontSize":15,"keepAw)",
         {"pl", "dark", "15"},
         1,
         {},
         true},
        {"settings broken in a key",
         "settings.json",
         R"({"themeMode":"dark","language":pl,"fontSize":15})",
         {"system", "dark", "15"},
         1,
         {"language"},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        testfiles::write(dir.filePath(c.file), c.bytes);
        auto state = nuvrel::test::wait(AppState::load(dir.path()));
        QStringList kept;
        const QString file = c.file;
        if (file == "hosts.json")
            for (const HostPtr& h : state->hosts)
                kept << h->name;
        else if (file == "keys.json")
            for (const ImportedKey& k : state->keys()->keys())
                kept << k.name;
        else if (file == "settings.json")
            kept << state->settings().language << themeModeName(state->settings().themeMode)
                 << QString::number(state->settings().fontSize);
        else
            for (const Snippet& s : state->snippets)
                kept << s.name;
        EXPECT_EQ(kept, c.kept);
        ASSERT_EQ(state->setAsideFiles().size(), 1u);
        const SetAsideFile& aside = state->setAsideFiles()[0];
        EXPECT_EQ(QFileInfo(aside.file).fileName(), file);
        EXPECT_EQ(aside.skipped, c.skipped);
        EXPECT_EQ(aside.skippedNames, c.names);
        EXPECT_EQ(aside.cut, c.cut);
        QFile copy(aside.aside);
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        EXPECT_EQ(copy.readAll(), c.bytes) << "the original is kept as it was";
    }

    // What the home screen says of the six servers cut in the fourth.
    QTemporaryDir dir;
    testfiles::write(dir.filePath("hosts.json"), cases[0].bytes);
    auto state = nuvrel::test::wait(AppState::load(dir.path()));
    state->settings().diagAsked = true;
    const QString copy = QDir::toNativeSeparators(state->setAsideFiles().at(0).aside);
    for (const char* lang : {"en", "pl"}) {
        SCOPED_TRACE(lang);
        useLanguage(lang);
        auto* screen = new HostsScreen(*state);
        Window w(screen, {900, 600});
        ASSERT_TRUE(screen->setAsideNotice()->isVisible());
        const QString text = screen->setAsideText()->text();
        const bool en = std::string(lang) == "en";
        for (const QString& part :
             {en ? QString(
                       "“hosts.json” ends in the middle: 1 entry could not be read, and any that followed it "
                       "are missing.")
                 : QString("Plik „hosts.json” urywa się w połowie: nie udało się odczytać 1 wpisu"),
              en ? QString("3 entries before that were kept, and the original file as “%1”.").arg(copy)
                 : QString("Zachowano 3 wcześniejsze wpisy, a oryginalny plik jako „%1”.").arg(copy),
              en ? QString("Left out: “delta”.") : QString("Pominięto: „delta”.")})
            EXPECT_TRUE(text.contains(part)) << text.toStdString() << "\nwithout: " << part.toStdString();
        screenshot(w.window.get(), QStringLiteral("hosts_cut_%1").arg(lang));
    }
    useLanguage("en");
}

TEST(HostListScreenshots, EnglishAndPolish) {
    for (const char* lang : {"en", "pl"}) {
        SCOPED_TRACE(lang);
        Home home(
            [](State& st) {
                auto a = st.add("web-prod", "203.0.113.10");
                a->mode = SessionMode::agent;
                auto b = st.add("database", "10.0.0.12");
                b->port = 2222;
                b->tmux = true;
                b->user = "postgres";
                auto c = st.add("a server with a rather long name that does not fit",
                                "very-long-host-name.internal.example.com");
                c->port = 40022;
                st.add("backup", "backup.example.org");
                nuvrel::test::wait(st.state->persist());
            },
            lang);
        home.w->window->resize(900, 600);
        drain();
        screenshot(home.w->window.get(), QStringLiteral("hosts_list_%1").arg(lang));
        darkTheme();
        screenshot(home.w->window.get(), QStringLiteral("hosts_list_dark_%1").arg(lang));
        useLanguage(lang);
        home.w->window->resize(420, 600);
        drain();
        screenshot(home.w->window.get(), QStringLiteral("hosts_list_narrow_%1").arg(lang));
        QTest::mouseClick(home.screen->addButton(), Qt::LeftButton);
        drain();
        screenshot(home.w->window.get(), QStringLiteral("hosts_add_sheet_%1").arg(lang));

        Home empty({}, lang);
        screenshot(empty.w->window.get(), QStringLiteral("hosts_empty_%1").arg(lang));
    }
    useLanguage("en");
}
