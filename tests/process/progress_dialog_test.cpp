// The progress dialog while a long command runs: what is on the screen, read from the screen
// itself, and a screenshot of it under the build folder. Runs on its own: every run's dialog
// opens in the middle of the same screen.
#include "tests/process/process_support.h"
#include "tests/support/test_files.h"
#include "tests/support/test_processes.h"
#include "tests/support/tool_run.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

struct ScreenState {
    bool found = false;
    std::wstring caption;
    std::wstring label;
    int filledPercent = -1; // the share of the bar drawn in the bar's colour, as seen on screen
};

// Reads the dialog without sending it a message: its thread is busy with the command.
ScreenState ReadProgressDialogFromScreen(const std::wstring& caption)
{
    ScreenState state;
    const HWND dialog = FindWindowW(L"#32770", caption.c_str());
    if (dialog == nullptr || !IsProgressDialog(dialog))
        return state;
    state.found = true;
    state.caption = WindowText(dialog);
    state.label = WindowText(FindWindowExW(dialog, nullptr, L"Static", nullptr));

    const HWND bar = GetDlgItem(dialog, 1001);
    RECT client = {};
    GetClientRect(bar, &client);
    POINT origin = {0, 0};
    ClientToScreen(bar, &origin);
    const int width = client.right;
    const int row = origin.y + client.bottom / 2;

    const HDC screen = GetDC(nullptr);
    const COLORREF filled = GetPixel(screen, origin.x + 1, row);
    int count = 0;
    for (int x = 0; x < width; ++x)
        if (GetPixel(screen, origin.x + x, row) == filled)
            ++count;
    ReleaseDC(nullptr, screen);
    state.filledPercent = width > 0 ? (count * 100 + width / 2) / width : -1;
    return state;
}

// Saves the X display's whole screen as a PNG with ImageMagick's import, started as a Unix
// program (Wine runs it, but hands back no handle to wait on: the finished file is waited for).
bool SaveScreenshot(const std::wstring& png)
{
    const std::wstring target = UnixPathOf(png);
    wchar_t display[64] = {};
    if (target.empty() || GetEnvironmentVariableW(L"DISPLAY", display, 64) == 0)
        return false;
    DeleteFileW(png.c_str());
    const std::wstring partial = png + L".part";
    const std::wstring script = L"import -display " + std::wstring(display) + L" -window root png:'" +
                                UnixPathOf(partial) + L"' && mv '" + UnixPathOf(partial) + L"' '" +
                                target + L"'";
    StartUnixProgram(L"Z:\\bin\\sh -c \"" + script + L"\"");
    return WaitFor([&] { return FileExists(png); }, 20000);
}

} // namespace

TEST(ProgressDialog, StaysOnScreenWithItsBarWhileALongCommandRuns)
{
    ToolWorkspace workspace(CurrentTestName());
    const std::wstring longProgram = CurrentTestName() + L"-long.exe";
    CopyFileOrFail(TestProgram(L"wait_program.exe"), workspace.folder() + longProgram);
    // Two children of the root; the long command is the second of four in the second product, so
    // the bar stands at ((0 + 1) * 100 / 2) / 4 + (1 * 100) / 2 = 62 while it runs.
    workspace.writeScript(Script(
        L"Acme Writer", Product(L"Add-ins", L"<NoSuchCommand/>") +
                            Product(L"Program", L"<NoSuchCommand/><LaunchExe CommandLine=\"" + longProgram +
                                                    L" 6000\" NeedWait=\"yes\"/><NoSuchCommand/><NoSuchCommand/>")));

    ScreenState seen;
    bool shot = false;
    const std::wstring png = BuildBinFolder() + L"..\\progress-dialog-during-command.png";
    std::thread watcher([&] {
        if (!WaitFor([&] { return ProcessRuns(longProgram); }, 60000))
            return;
        Sleep(1000); // the last repaint before the command reaches the screen
        seen = ReadProgressDialogFromScreen(L"Acme Writer Quorvex Tool");
        shot = SaveScreenshot(png);
    });
    const ToolResult result = workspace.run(L"", {IDYES, IDOK});
    watcher.join();

    EXPECT_EQ(result.unexpectedPrompts, 0);
    ASSERT_TRUE(seen.found);
    EXPECT_EQ(seen.caption, L"Acme Writer Quorvex Tool");
    EXPECT_EQ(seen.label, L"Removal in progress...");
    EXPECT_NEAR(seen.filledPercent, 62, 1);
    EXPECT_TRUE(shot) << "no screenshot at " << ToUtf8(png);
    ASSERT_EQ(result.prompts.size(), 2u);
    EXPECT_EQ(result.prompts[1].text, RemovalCompleteText(workspace));
}
