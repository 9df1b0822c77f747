// The progress dialog answers while a command waits for a program: a message sent with a short
// time-out during the wait gets its answer, so Windows never marks the tool "Not responding".
#include "tests/process/process_support.h"
#include "tests/support/message_boxes.h"
#include "tests/support/test_files.h"
#include "tests/support/tool_run.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <thread>

namespace {

struct DialogProbe {
    bool found = false;
    std::wstring caption; // as answered to WM_GETTEXT; empty when no answer came in time
    bool positionAnswered = false;
    DWORD_PTR position = 0;
};

// Finds the progress dialog with this caption and, a moment after it appears (the wait has begun
// by then), reads its caption and its bar's position, each with a 1-second time-out.
DialogProbe ProbeDuringWait(const std::wstring& caption)
{
    DialogProbe probe;
    HWND dialog = nullptr;
    probe.found = WaitFor(
        [&] {
            dialog = FindWindowW(L"#32770", caption.c_str());
            return dialog != nullptr && IsProgressDialog(dialog);
        },
        30000);
    if (!probe.found)
        return probe;
    Sleep(1500);
    wchar_t text[256] = {};
    DWORD_PTR copied = 0;
    if (SendMessageTimeoutW(dialog, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(text), SMTO_NORMAL, 1000, &copied))
        probe.caption = text;
    probe.positionAnswered = SendMessageTimeoutW(GetDlgItem(dialog, 1001), PBM_GETPOS, 0, 0, SMTO_NORMAL, 1000,
                                                 &probe.position) != 0;
    return probe;
}

} // namespace

TEST(ResponsiveDialog, AnswersWhileACommandWaitsForAProgram)
{
    const std::wstring name = CurrentTestName();
    ToolWorkspace workspace(name);
    const std::wstring waiter = name + L"-wait.exe";
    CopyFileOrFail(TestProgram(L"wait_program.exe"), workspace.folder() + waiter);
    const std::wstring slowServer = workspace.folder() + name + L"-slow.dll";
    CopyFileOrFail(TestProgram(L"test_server.dll"), slowServer);
    const std::wstring windowClass = name + L"-class";
    const TestProcess stubborn = OpenTestWindow(windowClass, name + L"-title", true);

    struct Case {
        const char* name;
        std::wstring command; // waits 5 seconds or more
    };
    const Case cases[] = {
        {"LaunchExe with NeedWait", L"<LaunchExe CommandLine=\"" + waiter + L" 5000\" NeedWait=\"yes\"/>"},
        {"UnregisterDll", L"<UnregisterDll DllPath=\"" + slowServer + L"\"/>"},
        {"CloseApp on a window that will not close", L"<CloseApp WndClassName=\"" + windowClass + L"\"/>"},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring product = name + std::to_wstring(index++);
        // The waiting command comes first, so the bar stands at 0 until it ends and at 50 after.
        workspace.writeScript(Script(product, Product(L"P", c.command + L"<NoSuchCommand/>")));
        DialogProbe probe;
        std::thread prober([&] { probe = ProbeDuringWait(product + L" Quorvex Tool"); });
        const ToolResult result = workspace.run(L"", {IDYES, IDOK});
        prober.join();

        ASSERT_TRUE(probe.found);
        EXPECT_EQ(probe.caption, product + L" Quorvex Tool");
        EXPECT_TRUE(probe.positionAnswered);
        EXPECT_EQ(probe.position, 0u) << "the probe came after the wait";
        EXPECT_EQ(result.unexpectedPrompts, 0);
        ASSERT_EQ(result.prompts.size(), 2u);
        EXPECT_EQ(result.prompts[1].text, RemovalCompleteText(workspace));
    }
}
