// The host program's start-up over a stand-in engine, each start a process of its own: the hand-off to a
// running instance, the order of the start-up, the engine window hidden until the engine's first frame,
// its channels' task queues, a font change, the close, and the exit codes.
#include "runner/win32/engine_window.h"
#include "runner/win32/runner_main.h"
#include "runner/window_task_queue.h"
#include "tests/runner/win32/win32_test_support.h"

#include <gtest/gtest.h>

#include <objbase.h>
#include <shobjidl.h>

#include <thread>

namespace nuvrel::win32::test {

namespace {

// Both keys are deleted before each start, so the log can show when the child writes them.
const std::wstring protocolKey = L"Software\\Classes\\nuvrel";
const std::wstring idKey = L"Software\\Classes\\AppUserModelId\\Brendlow.NuvrelSSH";
// Private message posted to the view's window to make it draw; only StandInView::procedure handles
// it.
constexpr UINT frameMessage = WM_APP + 7;

// Every note goes here, and childRunner writes it out after runnerMain returns, so the file's
// order is the order of events through the start-up.
std::vector<std::string> logged;

void note(const std::string& line) {
    logged.push_back(line);
}

// "none" when this thread has no COM apartment, "sta" for either single-threaded kind, letting the
// log show COM set up and torn down.
std::string apartment() {
    APTTYPE type{};
    APTTYPEQUALIFIER qualifier{};
    const HRESULT h = CoGetApartmentType(&type, &qualifier);
    if (h == CO_E_NOTINITIALIZED) return "none";
    return FAILED(h) ? "unknown" : type == APTTYPE_MAINSTA || type == APTTYPE_STA ? "sta" : "other";
}

// "not kept" when shell32 answers E_NOTIMPL, "unset" on any other failure; the string read back is
// freed with CoTaskMemFree.
std::string explicitId() {
    PWSTR id = nullptr;
    const HRESULT got = GetCurrentProcessExplicitAppUserModelID(&id);
    if (got == E_NOTIMPL) return "not kept";
    if (got != S_OK) return "unset";
    const std::string text = utf8(id);
    CoTaskMemFree(id);
    return text;
}

// The engine's view: a window of its own that draws its "frame" when asked to redraw.
class StandInView final : public EngineView {
  public:
    // Without a window view_ stays null, so nativeWindow gives nullptr, which is the "no-view"
    // scenario.
    explicit StandInView(bool withWindow) {
        if (!withWindow) return;
        WNDCLASSW wc{};
        wc.lpfnWndProc = procedure;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"STAND_IN_ENGINE_VIEW";
        RegisterClassW(&wc);
        // A child window, parked until the engine window takes it.
        view_ = CreateWindowExW(0, wc.lpszClassName, L"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, HWND_MESSAGE,
                                nullptr, wc.hInstance, nullptr);
        // Stores this in the window's user data for procedure; the destructor destroys the window,
        // so the pointer never outlives the object.
        SetWindowLongPtrW(view_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    // The note lets the log show the view released before COM is torn down, and in the no-view
    // failure too.
    ~StandInView() override {
        note("view released");
        if (view_) DestroyWindow(view_);
    }

    HWND nativeWindow() const override { return view_; }
    std::optional<LRESULT> handleTopLevelMessage(HWND, UINT message, WPARAM, LPARAM) override {
        if (message == WM_CLOSE) note("engine saw close");
        return std::nullopt;
    }
    void installPlugins() override { note("plugins"); }
    // Records the top-level window and whether the view is already its child; the expected
    // "before" means the channel is installed before the view is attached.
    void installHardwareKeyChannel(HWND topLevel) override {
        top_ = topLevel;
        note(std::string("hwkey channel on the window ") +
             (GetParent(view_) == topLevel ? "after" : "before") + " attaching");
    }
    // The worker is joined, so the task is queued before this returns; its note proves the queue
    // runs it on the window thread.
    void installPushChannel(HWND topLevel) override {
        note(std::string("push channel") + (topLevel == top_ ? "" : " on another window"));
        // A worker's answer comes back on the window thread through the push queue's message.
        const DWORD windowThread = GetCurrentThreadId();
        std::thread([windowThread] {
            runner::WindowTaskQueue::push().post([windowThread] {
                note(GetCurrentThreadId() == windowThread ? "push task on the window thread"
                                                          : "push task elsewhere");
            });
        }).join();
    }
    void shutdownPushChannel() override { note("push shut down"); }
    // Stored until drawFrame runs; runnerMain's callback is expected to make the hidden window
    // visible.
    void onNextFrame(std::function<void()> callback) override { frame_ = std::move(callback); }
    // Posts rather than drawing at once, so the frame arrives through the message loop.
    void forceRedraw() override { PostMessageW(view_, frameMessage, 0, 0); }
    void reloadSystemFonts() override { note("fonts reloaded"); }

  private:
    // User data is null until the constructor sets it, so earlier messages fall through to
    // DefWindowProcW.
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
        auto* self = reinterpret_cast<StandInView*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (self && message == frameMessage) {
            self->drawFrame();
            return 0;
        }
        return DefWindowProcW(window, message, wparam, lparam);
    }

    // Logs visibility before and after the frame callback and whether the view fills the top
    // window's client area, then posts a font change and a close so the loop reaches its end.
    void drawFrame() {
        RECT client{};
        GetClientRect(view_, &client);
        RECT top{};
        GetClientRect(top_, &top);
        note(std::string("frame: window ") + (IsWindowVisible(top_) ? "visible" : "hidden") + ", view " +
             (GetParent(view_) == top_ && EqualRect(&client, &top) ? "over the client area" : "elsewhere"));
        if (frame_) frame_();
        note(std::string("after the frame: window ") + (IsWindowVisible(top_) ? "visible" : "hidden"));
        // A font installed meanwhile, then the user closes the window.
        PostMessageW(top_, WM_FONTCHANGE, 0, 0);
        PostMessageW(top_, WM_CLOSE, 0, 0);
    }

    HWND view_ = nullptr;
    HWND top_ = nullptr;
    std::function<void()> frame_;
};

// Each scenario gets its own folder and log; the child receives the scenario, the log path, then
// the extras, and the log comes back as lines.
std::vector<std::string> runStart(const std::wstring& scenario, const std::vector<std::wstring>& extra,
                                  std::optional<DWORD>& code) {
    const std::wstring out = freshFolder(L"runner-" + scenario) + L"\\log.txt";
    std::vector<std::wstring> arguments = {L"--child", L"runner", scenario, out};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    code = runChild(arguments);
    return lines(readFile(out));
}

} // namespace

// Returns 2 unless both the scenario and the log path are given.
int childRunner(const std::vector<std::wstring>& arguments) {
    if (arguments.size() < 2) return 2;
    const std::wstring scenario = arguments[0];
    RunnerParts parts;
    // Notes whether the protocol key exists when asked; "absent" in the expected log means the
    // hand-off is checked before registration. Only "handed-over" claims another instance took the
    // launch.
    parts.handedToRunningInstance = [&] {
        note("hand-off asked: protocol " + std::string(keyExists(protocolKey) ? "registered" : "absent"));
        return scenario == L"handed-over";
    };
    parts.createView = [&](int width, int height,
                           const EngineProject& project) -> std::unique_ptr<EngineView> {
        // Built from the requested size, so "empty" is logged if either side is zero.
        RECT client{0, 0, width, height};
        note("engine started: protocol " + std::string(keyExists(protocolKey) ? "registered" : "absent") +
             ", com " + apartment() + ", id " + explicitId() +
             (keyExists(idKey) ? " described" : " not described"));
        note("project: " + utf8(project.assetsPath + L" " + project.icuDataPath + L" " + project.modulePath));
        std::string args = "arguments:";
        for (const std::string& a : project.entrypointArguments)
            args += " " + a;
        note(args);
        note(std::string("view size ") +
             (client.right > 0 && client.bottom > 0 ? "the client area" : "empty"));
        // "no-engine" gives no view at all, "no-view" a view without a window; both must make
        // runnerMain return 1.
        if (scenario == L"no-engine") return nullptr;
        return std::make_unique<StandInView>(scenario != L"no-view");
    };
    // COM is "none" after a normal close but still "sta" after a failed start, as the exit-code
    // cases expect.
    const int code = runnerMain(parts);
    note("com after the loop: " + apartment());
    std::string text;
    for (const std::string& line : logged)
        text += line + "\n";
    writeFile(arguments[1], text);
    return code;
}

TEST(RunnerMain, StartsInOrderShowsTheWindowAtTheFirstFrameAndEndsWithZeroWhenClosed) {
    deleteTree(protocolKey);
    deleteTree(idKey);
    std::optional<DWORD> code;
    const std::vector<std::string> log = runStart(L"normal", {L"nuvrel://pair?c=1"}, code);
    EXPECT_EQ(code, std::optional<DWORD>(0));
    // Wine differs from Windows: its shell32 answers E_NOTIMPL for the process's explicit id.
    const std::string id = explicitId() == "not kept" ? "not kept" : "Brendlow.NuvrelSSH";
    const std::vector<std::string> expected = {
        "hand-off asked: protocol absent",
        "engine started: protocol registered, com sta, id " + id + " described",
        "project: data\\assets data\\icudtl.dat data\\app.so",
    };
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(log[0], expected[0]);
    EXPECT_EQ(log[1], expected[1]);
    EXPECT_EQ(log[2], expected[2]);
    // The log path differs per run, so only the fixed prefix and the URL at the end are checked.
    EXPECT_TRUE(log[3].starts_with("arguments: --child runner normal ") &&
                log[3].ends_with(" nuvrel://pair?c=1"))
        << log[3];
    const std::vector<std::string> rest(log.begin() + 4, log.end());
    EXPECT_EQ(rest, (std::vector<std::string>{
                        "view size the client area",
                        "plugins",
                        "hwkey channel on the window before attaching",
                        "push channel",
                        "push task on the window thread",
                        "frame: window hidden, view over the client area",
                        "after the frame: window visible",
                        "fonts reloaded",
                        "engine saw close",
                        "push shut down",
                        "view released",
                        "com after the loop: none",
                    }));
}

// A hand-off exits 0 before registering anything; a failed engine or view exits 1 after the
// protocol has been written.
TEST(RunnerMain, ExitCodes) {
    const struct {
        const wchar_t* scenario;
        DWORD code;
        bool registered; // the protocol's values were written
        std::vector<std::string> tail;
    } cases[] = {
        // Another instance took the launch: nothing else happens.
        {L"handed-over", 0, false, {"hand-off asked: protocol absent", "com after the loop: none"}},
        // The engine does not start, or starts without a view: the window fails to open.
        {L"no-engine", 1, true, {"view size the client area", "com after the loop: sta"}},
        {L"no-view", 1, true, {"view size the client area", "view released", "com after the loop: sta"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(utf8(c.scenario));
        deleteTree(protocolKey);
        std::optional<DWORD> code;
        const std::vector<std::string> log = runStart(c.scenario, {}, code);
        EXPECT_EQ(code, std::optional<DWORD>(c.code));
        EXPECT_EQ(keyExists(protocolKey), c.registered);
        ASSERT_GE(log.size(), c.tail.size());
        // Only each run's last lines are compared; the full order is checked by the first test.
        EXPECT_EQ(std::vector<std::string>(log.end() - c.tail.size(), log.end()), c.tail);
    }
}

} // namespace nuvrel::win32::test
