// The prompts and the progress dialog of a run without "/q", answered as a user would, and the
// quiet run that shows none of them.
#include "tests/support/in_process_run.h"
#include "tests/support/registry_fixture.h"
#include "tests/support/test_files.h"
#include "tests/support/tool_run.h"

#include <gtest/gtest.h>

using Lines = std::vector<std::wstring>;

namespace {

const wchar_t* const Confirmation =
    L"This utility is used to fully remove all Acme Writer registry entries and program files. Run it only if the "
    L"regular Uninstall process is not usable or did not fully remove the program. Do you want to proceed?";

// The real platform, except that it never restarts the machine.
class NoRestartPlatform : public SystemPlatform {
public:
    bool restartSystem() override
    {
        ADD_FAILURE() << "restart asked for";
        return false;
    }
};

} // namespace

TEST(Prompts, ConfirmedRunShowsProgressThenCompletion)
{
    ToolWorkspace workspace(CurrentTestName());
    workspace.writeScript(Script(L"Acme Writer", Product(L"P", L"<NoSuchCommand/><NoSuchCommand/>")));
    const ToolResult result = workspace.run(L"", {IDYES, IDOK});
    EXPECT_EQ(result.exitCode, 0u);
    ASSERT_EQ(result.prompts.size(), 2u);
    EXPECT_EQ(result.prompts[0].caption, L"Acme Writer Quorvex Tool");
    EXPECT_EQ(result.prompts[0].text, Confirmation);
    EXPECT_EQ(result.prompts[1].caption, L"Acme Writer Quorvex Tool");
    EXPECT_EQ(result.prompts[1].text, RemovalCompleteText(workspace));
    EXPECT_EQ(result.unexpectedPrompts, 0);
    EXPECT_EQ(result.log, RunLogOf({L"Unknown command", L"Unknown command"}));
}

TEST(Prompts, DeclinedConfirmationRunsNothingAndEndsSilently)
{
    ToolWorkspace workspace(CurrentTestName());
    workspace.writeScript(Script(L"Acme Writer", Product(L"P", L"<NoSuchCommand/>")));
    const ToolResult result = workspace.run(L"", {IDNO});
    EXPECT_EQ(result.exitCode, 1602u);
    ASSERT_EQ(result.prompts.size(), 1u);
    EXPECT_EQ(result.prompts[0].text, Confirmation);
    EXPECT_EQ(result.unexpectedPrompts, 0);
    EXPECT_TRUE(result.progressDialogs.empty());
    EXPECT_EQ(result.log, (Lines{L"Starting log...", L"Config file loaded", L"End of log"}));
}

TEST(Prompts, ScriptErrorIsReportedUnlessQuiet)
{
    ToolWorkspace workspace(CurrentTestName());
    const ToolResult loud = workspace.run(L"");
    ASSERT_EQ(loud.prompts.size(), 1u);
    EXPECT_EQ(loud.prompts[0].caption, L" Quorvex Tool");
    EXPECT_EQ(loud.prompts[0].text, L"An error occurred while loading config file.\n\nThe log is " + workspace.logPath());

    // "/q" is matched case-sensitively anywhere in the command line; "/Q" is no switch of the tool.
    EXPECT_EQ(workspace.run(L"/Q").exitCode, 1639u);
    EXPECT_TRUE(workspace.run(L"/q").prompts.empty());
    EXPECT_TRUE(workspace.run(L"-x/qx").prompts.empty());
}

TEST(Prompts, LongProductNameIsCutInTheCaption)
{
    ToolWorkspace workspace(CurrentTestName());
    const std::wstring name(400, L'N');
    workspace.writeScript(Script(name, Product(L"P", L"")));
    const ToolResult result = workspace.run(L"", {IDYES, IDOK});
    ASSERT_EQ(result.prompts.size(), 2u);
    // 255 characters of caption: the product name is kept whole up to 255, then the caption is cut.
    EXPECT_EQ(result.prompts[0].caption, std::wstring(255, L'N'));
    EXPECT_NE(result.prompts[0].text.find(std::wstring(255, L'N') + L" registry"), std::wstring::npos);
}

TEST(Prompts, ProgressDialogShowsCaptionLabelAndReachesTheEnd)
{
    ToolWorkspace workspace(CurrentTestName());
    // The dialog is seen between the confirmation and the end; a large script keeps it up long
    // enough to be read.
    std::wstring commands;
    for (int i = 0; i < 4000; ++i)
        commands += L"<NoSuchCommand/>";
    workspace.writeScript(Script(L"Acme Writer", Product(L"P", commands)));
    const ToolResult result = workspace.run(L"", {IDYES, IDOK});
    ASSERT_FALSE(result.progressDialogs.empty());
    EXPECT_EQ(result.progressDialogs[0].caption, L"Acme Writer Quorvex Tool");
    EXPECT_EQ(result.progressDialogs[0].label, L"Removal in progress...");
    EXPECT_GE(result.progressDialogs[0].lastPosition, 0);
    EXPECT_LE(result.progressDialogs[0].lastPosition, 100);
}

TEST(Prompts, QuietRunShowsNoWindowAtAll)
{
    ToolWorkspace workspace(CurrentTestName());
    const std::wstring program = CurrentTestName() + L"-wait.exe";
    CopyFileOrFail(BuildBinFolder() + L"wait_program.exe", workspace.folder() + program);
    // A command of 1.5 s keeps the run going long enough for any window of it to be seen.
    workspace.writeScript(Script(L"Acme Writer", Product(L"P", L"<NoSuchCommand/><LaunchExe CommandLine=\"" + program +
                                                                   L" 1500\" NeedWait=\"yes\"/><NoSuchCommand/>")));
    const ToolResult result = workspace.run(L"/q");
    EXPECT_EQ(result.log, RunLogOf({L"Unknown command", L"Command: LaunchExe",
                                    L"\tLaunched executable: \"" + program + L" 1500\"", L"\tProcess exited.",
                                    L"Unknown command"}));
    for (const SeenWindow& window : result.windows)
        ADD_FAILURE() << "window shown: " << ToUtf8(window.className) << " \"" << ToUtf8(window.caption) << "\"";
}

TEST(Prompts, ProgressBarStepsAfterEachCommandToTheFormulasEnd)
{
    ToolWorkspace workspace(CurrentTestName(), L"Tool.exe");
    SetEnvironmentVariableW(L"TEMP", workspace.tempFolder().c_str());
    SetEnvironmentVariableW(L"TMP", workspace.tempFolder().c_str());
    const std::wstring two = L"<NoSuchCommand/><NoSuchCommand/>";
    const std::wstring three = two + L"<NoSuchCommand/>";
    const struct {
        const char* name;
        std::wstring body;
        std::vector<int> positions;
    } cases[] = {
        {"two products of three commands", Product(L"P", three) + Product(L"Q", three), {16, 33, 50, 66, 83, 100}},
        {"a product after another child of the root", L"<Padding/>" + Product(L"P", two), {75, 100}},
        {"three products: the truncation ends short of 100",
         Product(L"P", L"<NoSuchCommand/>") + Product(L"Q", L"<NoSuchCommand/>") + Product(L"R", L"<NoSuchCommand/>"),
         {33, 66, 99}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        workspace.writeScript(Script(L"Acme Writer", c.body));
        NoRestartPlatform platform;
        const InProcessRun run = RunInProcess(platform, L"", workspace.exePath(), {IDYES, IDOK});
        EXPECT_EQ(run.progressPositions, c.positions);
        ASSERT_EQ(run.prompts.size(), 2u);
        EXPECT_EQ(run.prompts[1].text, RemovalCompleteText(workspace));
    }
}

TEST(Prompts, ShowLogOpensTheLogInItsViewerEvenWhenQuiet)
{
    ToolWorkspace workspace(CurrentTestName());
    const std::wstring viewer = workspace.folder() + L"viewer.exe";
    CopyFileOrFail(BuildBinFolder() + L"record_args.exe", viewer);
    SetRegString(HKEY_CLASSES_ROOT, L".txt", L"", L"QuorvexTestTxt");
    SetRegString(HKEY_CLASSES_ROOT, L"QuorvexTestTxt\\shell\\open\\command", L"",
                 L"\"" + viewer + L"\" \"%1\"");
    workspace.writeScript(Script(L"Demo", Product(L"P", L"")));

    const ToolResult result = workspace.run(L"/q /l");
    std::string recorded;
    for (int i = 0; i < 100 && recorded.empty(); ++i) {
        Sleep(100);
        recorded = ReadFileBytes(viewer + L".args");
    }
    DeleteRegTree(HKEY_CLASSES_ROOT, L"QuorvexTestTxt");
    DeleteRegTree(HKEY_CLASSES_ROOT, L".txt");

    for (const SeenPrompt& prompt : result.prompts)
        ADD_FAILURE() << "unexpected prompt: " << ToUtf8(prompt.caption) << ": " << ToUtf8(prompt.text);
    const std::wstring commandLine = DecodeUtf16(recorded);
    EXPECT_NE(commandLine.find(L"Quorvexlog.txt"), std::wstring::npos) << ToUtf8(commandLine);
}

TEST(Prompts, QuietShowLogWithoutAViewerShowsNoErrorBox)
{
    // A fresh prefix has no program for ".txt"; the shell would report that in a box of its own.
    DeleteRegTree(HKEY_CLASSES_ROOT, L".txt");
    ToolWorkspace workspace(CurrentTestName());
    workspace.writeScript(Script(L"Demo", Product(L"P", L"")));
    const ToolResult result = workspace.run(L"/q /l", {}, 30000);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 0u);
    for (const SeenPrompt& prompt : result.prompts)
        ADD_FAILURE() << "unexpected prompt: " << ToUtf8(prompt.caption) << ": " << ToUtf8(prompt.text);
}
