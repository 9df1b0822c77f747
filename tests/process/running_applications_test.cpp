// CheckAppRunning against real top-level windows of the applications' main-window classes. These
// classes are global to the machine, so this program runs on its own.
#include "tests/process/process_support.h"
#include "tests/support/tool_run.h"

#include <gtest/gtest.h>

using Lines = std::vector<std::wstring>;

namespace {

const std::wstring Header =
    L"One or more components cannot be removed.\nBefore proceeding, please close the following application(s):\n";

std::wstring Check(const std::wstring& flags)
{
    return L"<CheckAppRunning " + flags + L"/>";
}

} // namespace

TEST(RunningApplications, ListsEachRunningApplicationOnceInTableOrder)
{
    const std::wstring title = CurrentTestName();
    // Two PowerPoint classes and two WordPerfect classes: each application is still listed once.
    TestProcess wordPerfect(OpenTestWindow(L"WordPerfect.12.00", title));
    TestProcess wordPerfectOld(OpenTestWindow(L"WordPerfect.9.32", title));
    TestProcess powerPoint(OpenTestWindow(L"PP10FrameClass", title));
    TestProcess powerPointOld(OpenTestWindow(L"PP97FrameClass", title));
    TestProcess word(OpenTestWindow(L"OpusApp", title));

    ToolWorkspace workspace(CurrentTestName());
    workspace.writeScript(Script(
        L"Acme Writer",
        Product(L"P", Check(L"Word=\"yes\" Excel=\"yes\" PowerPoint=\"YES\" Outlook=\"yes\" InternetExplorer=\"yes\" "
                            L"WordPerfect=\"yes\"") +
                          L"<NoSuchCommand/>")));
    // Retry once Word is closed, then once PowerPoint is closed, then go on.
    const ToolResult result =
        workspace.run(L"", {IDYES, IDRETRY, IDRETRY, IDIGNORE, IDOK}, 120000, [&](std::size_t index, const SeenPrompt&) {
            if (index == 1)
                word.kill();
            if (index == 2) {
                powerPoint.kill();
                powerPointOld.kill();
            }
        });

    ASSERT_EQ(result.prompts.size(), 5u);
    EXPECT_EQ(result.prompts[1].caption, L"Acme Writer Quorvex Tool");
    EXPECT_EQ(result.prompts[1].text, Header + L"Microsoft Word\nMicrosoft PowerPoint\nCorel WordPerfect\n");
    EXPECT_EQ(result.prompts[2].text, Header + L"Microsoft PowerPoint\nCorel WordPerfect\n");
    EXPECT_EQ(result.prompts[3].text, Header + L"Corel WordPerfect\n");
    EXPECT_EQ(result.prompts[4].text, RemovalCompleteText(workspace));
    EXPECT_EQ(result.unexpectedPrompts, 0);
    EXPECT_EQ(result.log, (Lines{L"Starting log...", L"Config file loaded", L"Product: \"P\"", L"Command: CheckAppRunning",
                                 L"Unknown command", L"End of log"}));
}

TEST(RunningApplications, AbortSkipsTheRestOfTheProductOnly)
{
    TestProcess word(OpenTestWindow(L"OpusApp", CurrentTestName()));
    ToolWorkspace workspace(CurrentTestName());
    const std::wstring missingDll = workspace.folder() + L"no-such-folder\\x.dll";
    struct Case {
        const char* name;
        std::wstring before; // a product before the one that is skipped
        Lines beforeLines;
        DWORD exitCode;
    } cases[] = {
        // The skipped product leaves the removal incomplete: the user cancelled part of it.
        {"only skipped", L"", {}, 1602},
        // A failure before it outranks the skip.
        {"failed, then skipped", Product(L"Zero", L"<UnregisterDll DllPath=\"" + missingDll + L"\"/>"),
         {L"Product: \"Zero\"", L"Command: UnregisterDll", L"\tDll cannot be unregistered: \"" + missingDll + L"\""}, 1603},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        workspace.writeScript(Script(L"Acme Writer", c.before + Product(L"First", Check(L"Word=\"yes\"") + L"<NoSuchCommand/>") +
                                                         Product(L"Second", L"<NoSuchCommand/>")));
        const ToolResult result = workspace.run(L"", {IDYES, IDABORT, IDOK});

        ASSERT_EQ(result.prompts.size(), 3u);
        EXPECT_EQ(result.prompts[1].text, Header + L"Microsoft Word\n");
        EXPECT_EQ(result.prompts[2].text, RemovalIncompleteText(workspace));
        EXPECT_EQ(result.exitCode, c.exitCode);
        Lines expected{L"Starting log...", L"Config file loaded"};
        expected.insert(expected.end(), c.beforeLines.begin(), c.beforeLines.end());
        expected.insert(expected.end(), {L"Product: \"First\"", L"Command: CheckAppRunning", L"\tAbort button pressed",
                                         L"Product: \"Second\"", L"Unknown command", L"End of log"});
        EXPECT_EQ(result.log, expected);
    }
}

TEST(RunningApplications, NoPromptUnlessASelectedApplicationRuns)
{
    TestProcess word(OpenTestWindow(L"OpusApp", CurrentTestName()));
    ToolWorkspace workspace(CurrentTestName());
    // Word runs but is not selected (a flag other than "yes" does not select it); Excel is selected
    // but not running.
    workspace.writeScript(Script(L"Acme Writer", Product(L"P", Check(L"Word=\"true\" Excel=\"yes\"") + Check(L"") +
                                                                   L"<NoSuchCommand/>")));
    const ToolResult result = workspace.run(L"", {IDYES, IDOK});

    ASSERT_EQ(result.prompts.size(), 2u);
    EXPECT_EQ(result.prompts[1].text, RemovalCompleteText(workspace));
    EXPECT_EQ(result.log, (Lines{L"Starting log...", L"Config file loaded", L"Product: \"P\"", L"Command: CheckAppRunning",
                                 L"Command: CheckAppRunning", L"Unknown command", L"End of log"}));
}

TEST(RunningApplications, QuietRunNeverAsks)
{
    TestProcess word(OpenTestWindow(L"OpusApp", CurrentTestName()));
    ToolWorkspace workspace(CurrentTestName());
    workspace.writeScript(Script(L"Acme Writer", Product(L"P", Check(L"Word=\"yes\"") + L"<NoSuchCommand/>")));
    const ToolResult result = workspace.run(L"/q", {}, 20000);

    EXPECT_FALSE(result.timedOut);
    EXPECT_TRUE(result.prompts.empty());
    EXPECT_EQ(result.log, (Lines{L"Starting log...", L"Config file loaded", L"Product: \"P\"", L"Command: CheckAppRunning",
                                 L"Unknown command", L"End of log"}));
}
