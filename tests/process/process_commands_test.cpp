// CloseApp and KillApp against real windows and processes.
#include "tests/process/process_support.h"
#include "tests/support/test_files.h"
#include "tests/support/tool_run.h"

#include <gtest/gtest.h>

#include <utility>

using Lines = std::vector<std::wstring>;

TEST(CloseApp, FindsTheWindowByTitleOrClassAndClosesIt)
{
    const std::wstring name = CurrentTestName();
    struct Case {
        std::wstring attributes;
        std::wstring foundLine;
    } cases[] = {
        {L"WndTitle=\"" + name + L"-title\"", L"\tFound window (Class: \"-\", Title: \"" + name + L"-title\")"},
        {L"WndClassName=\"" + name + L"-class\"", L"\tFound window (Class: \"" + name + L"-class\", Title: \"-\")"},
        {L"WndClassName=\"" + name + L"-class\" WndTitle=\"" + name + L"-title\"",
         L"\tFound window (Class: \"" + name + L"-class\", Title: \"" + name + L"-title\")"},
    };
    ToolWorkspace workspace(name);
    for (const Case& c : cases) {
        TestProcess window = OpenTestWindow(name + L"-class", name + L"-title");
        const ToolResult result = RunQuiet(workspace, L"<CloseApp " + c.attributes + L"/>");
        EXPECT_EQ(result.log, RunLogOf({L"Command: CloseApp", c.foundLine, L"\tClose message posted"}));
        EXPECT_TRUE(window.endsWithin(5000));
    }
}

TEST(CloseApp, NothingWithoutAttributesOrWithoutAWindow)
{
    const std::wstring name = CurrentTestName();
    TestProcess window = OpenTestWindow(name + L"-class", name + L"-title");
    ToolWorkspace workspace(name);
    const ToolResult result = RunQuiet(workspace, L"<CloseApp/><CloseApp WndTitle=\"" + name + L"-other\"/>");
    EXPECT_EQ(result.log, RunLogOf({L"Command: CloseApp", L"Command: CloseApp"}));
    EXPECT_TRUE(window.running());
}

TEST(CloseApp, WindowThatIgnoresCloseIsKilledAfterTenSeconds)
{
    const std::wstring name = CurrentTestName();
    TestProcess window = OpenTestWindow(name + L"-class", name + L"-title", true);
    ToolWorkspace workspace(name);
    const ULONGLONG start = GetTickCount64();
    const ToolResult result = RunQuiet(workspace, L"<CloseApp WndTitle=\"" + name + L"-title\"/>");
    const ULONGLONG elapsed = GetTickCount64() - start;

    EXPECT_EQ(result.log, RunLogOf({L"Command: CloseApp", L"\tFound window (Class: \"-\", Title: \"" + name + L"-title\")",
                                    L"\tClose message posted", L"\tCannot close the application",
                                    L"\tApplication killed"}));
    // Ten seconds of waiting, and the kill right after them, with room for a loaded machine.
    EXPECT_GE(elapsed, 10000u);
    EXPECT_LT(elapsed, 20000u);
    EXPECT_TRUE(window.endsWithin(5000));
}

class KillApp : public testing::Test {
protected:
    void SetUp() override
    {
        name_ = CurrentTestName();
        exeName_ = name_ + L"-target.exe";
        root_ = L"C:\\quorvex-tests\\" + name_ + L"-programs\\";
        RemoveFolderTree(root_.substr(0, root_.size() - 1));
        for (const wchar_t* folder : {L"a", L"b"}) {
            CreateFolders(root_ + folder);
            CopyFileOrFail(TestProgram(L"wait_program.exe"), root_ + folder + L"\\" + exeName_);
        }
    }

    std::wstring pathIn(const wchar_t* folder) const { return root_ + folder + L"\\" + exeName_; }
    TestProcess startIn(const wchar_t* folder) const { return TestProcess(L"\"" + pathIn(folder) + L"\" 60000"); }

    std::wstring name_;
    std::wstring exeName_;
    std::wstring root_;
};

TEST_F(KillApp, ByFullPathEndsEveryInstanceOfThatFileOnly)
{
    TestProcess first = startIn(L"a");
    TestProcess second = startIn(L"a");
    TestProcess elsewhere = startIn(L"b");
    ToolWorkspace workspace(name_);
    // Letter case does not matter; ExeName is not used when ExeFullPath is given.
    std::wstring upper = pathIn(L"a");
    CharUpperW(&upper[0]);
    const ToolResult result =
        RunQuiet(workspace, L"<KillApp ExeFullPath=\"" + upper + L"\" ExeName=\"" + exeName_ + L"\"/>");

    const std::wstring killed = L"\tKilled process: \"" + upper + L"\"";
    EXPECT_EQ(result.log, RunLogOf({L"Command: KillApp", killed, killed}));
    EXPECT_TRUE(first.endsWithin(5000));
    EXPECT_TRUE(second.endsWithin(5000));
    EXPECT_TRUE(elsewhere.running());
}

TEST_F(KillApp, ByNameEndsEveryInstanceWhereverItLives)
{
    TestProcess first = startIn(L"a");
    TestProcess second = startIn(L"b");
    ToolWorkspace workspace(name_);
    const ToolResult result = RunQuiet(workspace, L"<KillApp ExeName=\"" + name_ + L"-TARGET.exe\"/>");

    const std::wstring killed = L"\tKilled process: \"" + name_ + L"-TARGET.exe\"";
    EXPECT_EQ(result.log, RunLogOf({L"Command: KillApp", killed, killed}));
    EXPECT_TRUE(first.endsWithin(5000));
    EXPECT_TRUE(second.endsWithin(5000));
}

TEST_F(KillApp, FailedExpansionKillsNothing)
{
    TestProcess target = startIn(L"a");
    ToolWorkspace workspace(name_);
    // No install path is found for the product, so the full path cannot be expanded; the name
    // is not tried instead. An empty path matches no process either.
    const ToolResult result = RunQuiet(workspace, L"<KillApp ExeFullPath=\"?INSTALLPATH?" + exeName_ + L"\" ExeName=\"" +
                                                      exeName_ + L"\"/><KillApp ExeFullPath=\"\"/><KillApp/>");
    EXPECT_EQ(result.log, RunLogOf({L"Command: KillApp", L"Command: KillApp", L"Command: KillApp"}));
    EXPECT_TRUE(target.running());
}

TEST_F(KillApp, AProcessThatCannotBeAskedWhetherItIsCriticalIsLeftRunning)
{
    // It may be waited for and ended, but not asked anything.
    TestProcess guarded(L"\"" + pathIn(L"a") + L"\" 60000 deny-query");
    ASSERT_TRUE(WaitFor(
        [&] {
            const UniqueHandle opened(OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, guarded.processId()));
            return !opened && GetLastError() == ERROR_ACCESS_DENIED;
        },
        10000));
    const UniqueHandle terminable(OpenProcess(PROCESS_TERMINATE, FALSE, guarded.processId()));
    ASSERT_TRUE(terminable) << "the case needs a process that could be ended";
    // Another program of the same name in the same run: ended as usual.
    const std::wstring otherName = name_ + L"-other.exe";
    CopyFileOrFail(TestProgram(L"wait_program.exe"), root_ + L"b\\" + otherName);
    TestProcess other(L"\"" + root_ + L"b\\" + otherName + L"\" 60000");
    ToolWorkspace workspace(name_);
    const ToolResult result =
        RunQuiet(workspace, L"<KillApp ExeName=\"" + exeName_ + L"\"/><KillApp ExeName=\"" + otherName + L"\"/>");

    EXPECT_EQ(result.log, RunLogOf({L"Command: KillApp", L"Command: KillApp", L"\tKilled process: \"" + otherName + L"\""}));
    EXPECT_TRUE(other.endsWithin(5000));
    EXPECT_TRUE(guarded.running());
}

// The programs that started the tool (the one that waits for it, and the one that started that)
// are neither ended nor closed, whatever the script names: each is refused, the run is incomplete,
// and each caller gets the exit code. Another program of the same file that started nothing is
// ended: the callers are known by what they are, not by their name.
TEST(ToolCallers, AreNeverEndedOrClosedByKillAppOrCloseApp)
{
    const std::wstring name = CurrentTestName();
    ToolWorkspace workspace(name);
    const std::wstring outer = workspace.folder() + L"outer-caller.exe";
    const std::wstring inner = workspace.folder() + L"inner-caller.exe";
    const std::wstring other = workspace.folder() + L"other\\inner-caller.exe";
    CreateFolders(workspace.folder() + L"other");
    for (const std::wstring& program : {outer, inner, other})
        CopyFileOrFail(TestProgram(L"tool_caller.exe"), program);
    const std::wstring outerTitle = name + L"-outer";
    const std::wstring innerTitle = name + L"-inner";
    TestProcess unrelated(L"\"" + other + L"\" " + name + L"-other");
    workspace.writeScript(Script(L"Demo", Product(L"P", L"<KillApp ExeName=\"inner-caller.exe\"/>"
                                                        L"<KillApp ExeFullPath=\"" + outer + L"\"/>"
                                                        L"<CloseApp WndTitle=\"" + innerTitle + L"\"/>"
                                                        L"<CloseApp WndTitle=\"" + outerTitle + L"\"/>")));

    // The callers pass on this process's environment: the tool's log goes to the workspace.
    const std::wstring temp = workspace.tempFolder().substr(0, workspace.tempFolder().size() - 1);
    SetEnvironmentVariableW(L"TEMP", temp.c_str());
    SetEnvironmentVariableW(L"TMP", temp.c_str());
    TestProcess callers(L"\"" + outer + L"\" " + outerTitle + L" \"" + inner + L"\" " + innerTitle + L" \"" +
                        workspace.exePath() + L"\" /q");
    const bool ended = callers.endsWithin(60000);
    SetEnvironmentVariableW(L"TEMP", nullptr);
    SetEnvironmentVariableW(L"TMP", nullptr);
    ASSERT_TRUE(ended);

    EXPECT_EQ(callers.exitCode(), 1603u) << "the refusals make the run incomplete";
    EXPECT_EQ(ReadFileBytes(inner + L".exit"), "1603");
    EXPECT_EQ(ReadFileBytes(outer + L".exit"), "1603");
    Lines log = ReadLogLines(workspace.logPath());
    Lines expected = RunLogOf({L"Command: KillApp", L"\tKilled process: \"inner-caller.exe\"",
                               L"\tProcess that started the tool cannot be ended: \"inner-caller.exe\"",
                               L"Command: KillApp", L"\tProcess that started the tool cannot be ended: \"" + outer + L"\"",
                               L"Command: CloseApp", L"\tFound window (Class: \"-\", Title: \"" + innerTitle + L"\")",
                               L"\tWindow of the process that started the tool cannot be closed",
                               L"Command: CloseApp", L"\tFound window (Class: \"-\", Title: \"" + outerTitle + L"\")",
                               L"\tWindow of the process that started the tool cannot be closed"});
    // The two processes of that name come in no fixed order.
    if (log.size() > 5 && log[4] != expected[4])
        std::swap(log[4], log[5]);
    EXPECT_EQ(log, expected);
    EXPECT_TRUE(unrelated.endsWithin(5000));
}
