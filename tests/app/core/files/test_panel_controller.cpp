// The panel's state without a view: listings that end out of order, the selection rules of plain, toggle
// and range clicks, double clicks matched by path, and the permissions dialog's twelve bits.
#include "fake_fs.h"

#include "app/core/files/panel_controller.h"
#include "platform/async/result.h"
#include "tests/support/coro_wait.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <map>

namespace {

using nuvrel::test::wait;

// Listings wait until the test lets them go, one path at a time, in any order.
class GatedFs : public FakeFs {
  public:
    GatedFs() : FakeFs(PathKind::posix) {}
    // Each call parks its listing behind a fresh gate filed under the path, so two listings of one
    // path wait separately. The entries are read only after the release, so nodes changed before
    // then show up in the result.
    QCoro::Task<std::vector<FsEntry>> list(QString path) override {
        auto gate = std::make_shared<Gate>();
        gates.emplace(path, gate);
        co_await *gate;
        co_return co_await FakeFs::list(path);
    }
    // One release frees one pending listing of the path. If none is pending, the test fails and
    // nothing is resolved.
    void release(const QString& path) {
        auto it = gates.find(path);
        ASSERT_NE(it, gates.end()) << path.toStdString();
        // The shared_ptr is copied before erasing, so the gate outlives its map entry while it is
        // resolved. The entry is gone before the listing resumes, so a listing started from that
        // continuation can add its own gate to the map.
        std::shared_ptr<Gate> gate = it->second;
        gates.erase(it);
        gate->resolve({});
    }
    using Gate = nuvrel::async::Result<nuvrel::async::Unit>;
    std::multimap<QString, std::shared_ptr<Gate>> gates;
};

// Runs queued events a fixed ten rounds, so a released listing's continuation reaches the
// controller before the checks.
void settle() {
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
}

// Keeps the controller's listing order, so comparisons also check the order.
QStringList names(const PanelController& c) {
    QStringList out;
    for (const FsEntry& e : c.entries())
        out << e.name;
    return out;
}

class PanelListing : public ::testing::Test {
  protected:
    void SetUp() override {
        fs->dir("slow");
        fs->dir("fast");
        fs->file("slow/old.txt", "x");
        fs->file("fast/new.txt", "y");
        fs->file("fast/other.txt", "z");
    }
    // Declared before c because c is built from fs, and members are constructed in declaration
    // order.
    std::shared_ptr<GatedFs> fs = std::make_shared<GatedFs>();
    PanelController c{fs};
};

// /fast is released first although opened second. When /slow ends later, its entries must be
// dropped, yet loading() only turns false once it has ended.
TEST_F(PanelListing, AnOlderListingEndingLastNeverReplacesTheNewerOne) {
    auto first = c.open(QStringLiteral("/slow"));
    auto second = c.open(QStringLiteral("/fast"));
    EXPECT_TRUE(c.loading());
    fs->release(QStringLiteral("/fast"));
    settle();
    EXPECT_EQ(c.path(), QStringLiteral("/fast"));
    EXPECT_EQ(names(c), (QStringList{"new.txt", "other.txt"}));
    // The first is still out there.
    EXPECT_TRUE(c.loading());
    fs->release(QStringLiteral("/slow"));
    settle();
    EXPECT_EQ(c.path(), QStringLiteral("/fast"));
    EXPECT_EQ(names(c), (QStringList{"new.txt", "other.txt"}));
    EXPECT_FALSE(c.loading());
}

// /missing has no node, so its listing fails after the newer open has already shown /fast.
TEST_F(PanelListing, AFailureOfAStaleOpenLeavesNoErrorBehind) {
    auto first = c.open(QStringLiteral("/missing"));
    auto second = c.open(QStringLiteral("/fast"));
    fs->release(QStringLiteral("/fast"));
    fs->release(QStringLiteral("/missing"));
    settle();
    EXPECT_FALSE(c.error());
    EXPECT_EQ(c.path(), QStringLiteral("/fast"));
}

// The refresh lists /fast again, which is why /fast is released a second time. The signal log
// records one success, the failure, then the refresh's success.
TEST_F(PanelListing, AFailedOpenKeepsTheFolderShownAndTheNextSuccessClearsTheError) {
    std::vector<bool> opened;
    QObject::connect(&c, &PanelController::opened, [&](bool ok) { opened.push_back(ok); });
    auto a = c.open(QStringLiteral("/fast"));
    fs->release(QStringLiteral("/fast"));
    settle();
    c.select(0);
    auto b = c.open(QStringLiteral("/missing"));
    fs->release(QStringLiteral("/missing"));
    settle();
    EXPECT_TRUE(c.error());
    EXPECT_EQ(c.path(), QStringLiteral("/fast"));
    EXPECT_EQ(c.selected().size(), 1);
    auto r = c.refresh();
    fs->release(QStringLiteral("/fast"));
    settle();
    EXPECT_FALSE(c.error());
    EXPECT_EQ(opened, (std::vector<bool>{true, false, true}));
}

// /fast is released twice because the refresh holds a gate of its own on that path.
TEST_F(PanelListing, RefreshWhileAnOpenIsOutstandingListsWhereItIsHeading) {
    auto a = c.open(QStringLiteral("/slow"));
    fs->release(QStringLiteral("/slow"));
    settle();
    auto b = c.open(QStringLiteral("/fast"));
    auto r = c.refresh(); // a finished job's refresh must not take the user back
    ASSERT_EQ(fs->gates.count(QStringLiteral("/fast")), 2u);
    fs->release(QStringLiteral("/fast"));
    fs->release(QStringLiteral("/fast"));
    settle();
    EXPECT_EQ(c.path(), QStringLiteral("/fast"));
}

TEST_F(PanelListing, RefreshKeepsTheSelectionOfWhatStillExistsAndAnotherFolderEmptiesIt) {
    auto a = c.open(QStringLiteral("/fast"));
    fs->release(QStringLiteral("/fast"));
    settle();
    c.selectAll();
    // Deleting the node before the refresh means the new listing lacks other.txt, so only new.txt
    // can stay selected.
    fs->nodes.erase(QStringLiteral("/fast/other.txt"));
    auto r = c.refresh();
    fs->release(QStringLiteral("/fast"));
    settle();
    EXPECT_EQ(c.selectedPaths(), (QStringList{"/fast/new.txt"}));
    auto o = c.open(QStringLiteral("/slow"));
    fs->release(QStringLiteral("/slow"));
    settle();
    EXPECT_TRUE(c.selected().isEmpty());
}

// The task returned by open still completes after its controller is destroyed, and the test holds
// it past the reset.
TEST_F(PanelListing, AListingThatEndsAfterTheControllerIsGoneTouchesNothing) {
    auto owned = std::make_unique<PanelController>(fs);
    auto pending = owned->open(QStringLiteral("/fast"));
    owned.reset();
    fs->release(QStringLiteral("/fast"));
    settle();
    EXPECT_TRUE(pending.isReady());
}

TEST_F(PanelListing, UpAtTheRootStaysAtTheRoot) {
    auto a = c.open(QStringLiteral("/"));
    fs->release(QStringLiteral("/"));
    settle();
    // up() at the root lists / again, so a second gate on / must be released.
    auto u = c.up();
    fs->release(QStringLiteral("/"));
    settle();
    EXPECT_EQ(c.path(), QStringLiteral("/"));
}

// Selection over a listing of five files a..e.
TEST(PanelSelection, PlainToggleAndRangeClicks) {
    auto fs = std::make_shared<FakeFs>(PathKind::posix);
    for (const char* n : {"a", "b", "c", "d", "e"})
        fs->file(QString::fromLatin1(n), "x");
    PanelController c(fs);
    wait(c.open(QStringLiteral("/")));
    // Names are joined with no separator, so a selection of c, d and e reads as "cde".
    auto selectedNames = [&] {
        QStringList out;
        for (const FsEntry& e : c.selection())
            out << e.name;
        return out.join(QString());
    };
    struct Click {
        int index;
        bool range, toggle;
        const char* selected;
        int anchor;
    };
    // In the last row, ctrl+shift from anchor 1 back to index 0 adds a and b to bcd, giving abcd.
    // The anchor stays 1, so a range reaches either way from it.
    const Click steps[] = {
        {2, true, false, "c", 2},    // shift without an anchor: the row alone, and it becomes the anchor
        {4, true, false, "cde", 2},  // shift: the range, the anchor stays
        {0, false, true, "acde", 0}, // ctrl: toggled in, the anchor moves
        {2, false, true, "ade", 2},  // ctrl: toggled out
        {1, false, false, "b", 1},   // plain: alone
        {3, true, true, "bcd", 1},   // ctrl+shift: the range added
        {0, true, true, "abcd", 1},
    };
    for (const Click& s : steps) {
        c.select(s.index, s.range, s.toggle);
        EXPECT_EQ(selectedNames(), QString::fromLatin1(s.selected)) << "click on " << s.index;
        EXPECT_EQ(c.anchor(), s.anchor) << "click on " << s.index;
    }
    c.selectAll();
    EXPECT_EQ(selectedNames(), QStringLiteral("abcde"));
}

TEST(PanelDoubleClick, MatchedByPathWithinTheInterval) {
    using namespace std::chrono_literals;
    // A fixed base time makes each press an exact offset. The pair at 0 and 399 ms doubles, while
    // /b at 600 and 1000 ms (400 apart) does not. 1000 and 1100 ms, 100 apart, do double.
    const auto t0 = DoubleClick::Clock::time_point(10s);
    struct Press {
        const char* path;
        std::chrono::milliseconds at;
        bool doubled;
    };
    const Press presses[] = {
        {"/a", 0ms, false},    {"/a", 399ms, true}, // a pair
        {"/a", 500ms, false},                       // the pair started afresh
        {"/b", 600ms, false},                       // another entry, even at the same row after a refresh
        {"/b", 1000ms, false},                      // too slow
        {"/b", 1100ms, true},
    };
    DoubleClick d;
    for (const Press& p : presses)
        EXPECT_EQ(d.press(QString::fromLatin1(p.path), t0 + p.at), p.doubled)
            << p.path << " at " << p.at.count();
}

TEST(PanelPermissions, KeepsTheTwelveBitsAndSendsNothingUnchanged) {
    struct Case {
        std::optional<uint32_t> mode;
        bool isDir;
        uint32_t start;
        const char* summary;
    };
    const Case cases[] = {
        {06755u, false, 06755u, "755  rwxr-xr-x"}, // set-id bits kept, nine shown
        {01777u, true, 01777u, "777  rwxrwxrwx"},  // sticky kept
        {std::nullopt, true, 0755u, "755  rwxr-xr-x"},
        {std::nullopt, false, 0644u, "644  rw-r--r--"},
        {0u, false, 0u, "000  ---------"},
    };
    for (const Case& c : cases) {
        // Only mode and isDir are set. An entry without a mode starts at 0755 as a folder or 0644
        // as a file.
        FsEntry e;
        e.mode = c.mode;
        e.isDir = c.isDir;
        PermissionEdit edit(e);
        EXPECT_EQ(edit.mode(), c.start);
        EXPECT_EQ(edit.summary(), QString::fromLatin1(c.summary));
        EXPECT_EQ(edit.change(), std::nullopt) << "nothing changed, nothing sent";
        // Flipping the same bit twice restores the start, and change() compares against the start,
        // so it reports nothing.
        edit.setBit(1, !edit.bit(1));
        edit.setBit(1, !edit.bit(1));
        EXPECT_EQ(edit.change(), std::nullopt) << "changed and changed back";
    }
    FsEntry setid;
    setid.mode = 06755u;
    PermissionEdit edit(setid);
    edit.setBit(0, false);  // others' execute
    edit.setBit(11, false); // not editable here: set-user-id stays
    // Clearing bit 0 takes 06755 to 06754, and bit 11 stays set. The summary still shows only the
    // low nine bits.
    EXPECT_EQ(edit.change(), 06754u);
    EXPECT_EQ(edit.summary(), QStringLiteral("754  rwxr-xr--"));
    EXPECT_EQ(formatMode(std::nullopt), QString());
}

} // namespace
