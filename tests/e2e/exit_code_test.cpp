// The exit code of real runs, read on the Windows side (a Unix exit status keeps only the low
// byte). The codes that need a held file are in the restart tests, 1641 and -1 in the start-up
// tests.
#include "tests/support/test_files.h"
#include "tests/support/tool_run.h"

#include <gtest/gtest.h>

TEST(ExitCode, EachOutcomeWithAndWithoutQuiet)
{
    const std::wstring usable = Script(L"Demo", Product(L"P", L"<NoSuchCommand/>"));
    const std::wstring notARemovalScript = L"<Uninstaller><Product ProductName=\"P\"/></Uninstaller>";
    struct Case {
        const char* name;
        std::wstring script; // empty: no script beside the tool
        std::wstring switches;
        std::vector<int> answers;
        DWORD expected;
    };
    const Case cases[] = {
        {"ran, quiet", usable, L"/q", {}, 0},
        {"ran, confirmed", usable, L"", {IDYES, IDOK}, 0},
        {"confirmation declined", usable, L"", {IDNO}, 0},
        {"no script, quiet", L"", L"/q", {}, 1},
        {"no script", L"", L"", {IDOK}, 1},
        {"not a removal script, quiet", notARemovalScript, L"/q", {}, 1},
        {"not a removal script", notARemovalScript, L"", {IDOK}, 1},
        // A preview changes nothing: 0 even where a run would wait for a restart, 1 when unusable.
        {"preview, quiet", usable, L"/preview /q", {}, 0},
        {"preview, declined", usable, L"/preview", {IDNO}, 0},
        {"preview, no script, quiet", L"", L"/preview /q", {}, 1},
        {"preview, not a removal script", notARemovalScript, L"/preview", {IDOK}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ToolWorkspace workspace(CurrentTestName());
        if (!c.script.empty())
            workspace.writeScript(c.script);
        const ToolResult result = workspace.run(c.switches, c.answers);
        EXPECT_FALSE(result.timedOut);
        EXPECT_EQ(result.exitCode, c.expected);
        EXPECT_EQ(result.prompts.size(), c.answers.size());
        EXPECT_EQ(result.unexpectedPrompts, 0);
    }
}
