// The exit code of real runs, read on the Windows side (a Unix exit status keeps only the low
// byte), and the switches that decide what a run does. The codes that need a held file are in the
// restart tests, 1641 and -1 in the start-up tests, 1602 for a skipped product in the
// running-application tests.
#include "tests/support/registry_fixture.h"
#include "tests/support/test_files.h"
#include "tests/support/tool_run.h"

#include "base/handles.h"

#include <gtest/gtest.h>

namespace {

bool BackupFolderIn(const std::wstring& folder)
{
    WIN32_FIND_DATAW entry;
    const UniqueFindHandle found(FindFirstFileW((folder + L"Quorvex backup*").c_str(), &entry));
    return static_cast<bool>(found);
}

} // namespace

TEST(ExitCode, EachOutcomeWithAndWithoutQuiet)
{
    const std::wstring usable = Script(L"Demo", Product(L"P", L"<NoSuchCommand/>"));
    const std::wstring notARemovalScript = L"<Uninstaller><Product ProductName=\"P\"/></Uninstaller>";
    const std::wstring missingFile = L"C:\\quorvex-tests\\" + CurrentTestName() + L"\\no-such-folder\\file.dat";
    // Nothing there is no failure; a refusal and a failure are.
    const std::wstring nothingThere = Script(L"Demo", Product(L"P", L"<DeleteFile Path=\"" + missingFile + L"\"/>"));
    const std::wstring refused = Script(L"Demo", Product(L"P", L"<DeleteRegKey KeyPath=\"HKEY_CURRENT_USER\\Software\"/>"));
    const std::wstring failed = Script(L"Demo", Product(L"P", L"<UnregisterDll DllPath=\"" + missingFile + L"\"/>"));
    struct Case {
        const char* name;
        std::wstring script; // empty: no script beside the tool
        std::wstring switches;
        std::vector<int> answers;
        DWORD expected;
        bool incompleteMessage = false; // the closing message says the removal is incomplete
    };
    const Case cases[] = {
        {"ran, quiet", usable, L"/q", {}, 0},
        {"ran, confirmed", usable, L"", {IDYES, IDOK}, 0},
        {"confirmation declined", usable, L"", {IDNO}, 1602},
        {"nothing there, quiet", nothingThere, L"/q", {}, 0},
        {"refused, quiet", refused, L"/q", {}, 1603},
        {"refused", refused, L"", {IDYES, IDOK}, 1603, true},
        {"failed, quiet", failed, L"/q", {}, 1603},
        {"failed", failed, L"", {IDYES, IDOK}, 1603, true},
        {"no script, quiet", L"", L"/q", {}, 1},
        {"no script", L"", L"", {IDOK}, 1},
        {"not a removal script, quiet", notARemovalScript, L"/q", {}, 1},
        {"not a removal script", notARemovalScript, L"", {IDOK}, 1},
        // A preview changes nothing: 0 even where a run would fail or wait for a restart.
        {"preview, quiet", usable, L"/preview /q", {}, 0},
        {"preview of a refusal, quiet", refused, L"/preview /q", {}, 0},
        {"preview, declined", usable, L"/preview", {IDNO}, 1602},
        {"preview, no script, quiet", L"", L"/preview /q", {}, 1},
        {"preview, not a removal script", notARemovalScript, L"/preview", {IDOK}, 1},
        {"unknown switch, quiet", usable, L"/x /q", {}, 1639},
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
        if (c.incompleteMessage && result.prompts.size() == 2) {
            EXPECT_EQ(result.prompts[1].text, RemovalIncompleteText(workspace));
        }
    }
    EXPECT_TRUE(RegKeyExists(HKEY_CURRENT_USER, L"Software"));
}

// The tool's own switches are whole arguments, "/" or "-" and the name in any case; anything else
// that looks like a switch changes nothing and ends with 1639 (the installer's "invalid command
// line"). "/q" and "/l" count wherever they appear, in that spelling only.
TEST(Switches, EachSpellingDoesWhatItSaysAndAnUnknownOneChangesNothing)
{
    ToolWorkspace workspace(CurrentTestName());
    const std::wstring target = workspace.folder() + L"target.dat";
    const std::wstring value = L"Software\\QuorvexTests\\" + CurrentTestName();
    workspace.writeScript(Script(L"Demo", Product(L"P", L"<DeleteFile Path=\"" + target + L"\"/>"
                                                        L"<DeleteRegKey KeyPath=\"HKEY_CURRENT_USER\\" + value + L"\"/>")));
    enum class Effect { Nothing, Removed, BackedUp };
    struct Case {
        std::wstring switches;
        DWORD expected;
        Effect effect;
        bool logWritten;
    };
    const Case cases[] = {
        {L"/Preview /q", 0, Effect::Nothing, true},
        {L"/PREVIEW /q", 0, Effect::Nothing, true},
        {L"-preview /q", 0, Effect::Nothing, true},
        {L"/q -PrEvIeW", 0, Effect::Nothing, true},
        {L"/Check /q", 0, Effect::Nothing, true},
        {L"-check /q", 0, Effect::Nothing, true},
        {L"/preveiw /q", 1639, Effect::Nothing, false},
        {L"/previews /q", 1639, Effect::Nothing, false},
        {L"/bakup /q", 1639, Effect::Nothing, false},
        {L"-q", 1639, Effect::Nothing, false},
        {L"/q /x", 1639, Effect::Nothing, false},
        {L"/q --", 1639, Effect::Nothing, false},
        {L"/q -Backup", 0, Effect::BackedUp, true},
        {L"/q /BACKUP", 0, Effect::BackedUp, true},
        {L"/q", 0, Effect::Removed, true},
        {L"-x/qx", 0, Effect::Removed, true}, // "/q" inside another argument counts
        {L"/q plain words", 0, Effect::Removed, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.switches));
        WriteFileBytes(target, "target");
        CreateRegKey(HKEY_CURRENT_USER, value);
        DeleteFileW(workspace.logPath().c_str());
        RemoveFolderTree(workspace.tempFolder().substr(0, workspace.tempFolder().size() - 1));
        CreateFolders(workspace.tempFolder());
        const ToolResult result = workspace.run(c.switches);
        EXPECT_EQ(result.exitCode, c.expected);
        EXPECT_TRUE(result.prompts.empty());
        EXPECT_EQ(result.logExists, c.logWritten);
        EXPECT_EQ(FileExists(target), c.effect == Effect::Nothing);
        EXPECT_EQ(RegKeyExists(HKEY_CURRENT_USER, value), c.effect == Effect::Nothing);
        EXPECT_EQ(BackupFolderIn(workspace.tempFolder()), c.effect == Effect::BackedUp);
    }
    DeleteRegTree(HKEY_CURRENT_USER, value);
}

// The help and an unknown switch's message go to the console of whoever started the tool (here
// its standard output, a file); with no console the help is a box, and with "/q" nothing.
TEST(Switches, HelpGoesToTheConsoleOrABoxAndNowhereWhenQuiet)
{
    ToolWorkspace workspace(CurrentTestName());
    const std::wstring output = workspace.folder() + L"output.txt";
    workspace.setStandardOutput(output);
    const ToolResult help = workspace.run(L"/?");
    EXPECT_EQ(help.exitCode, 0u);
    EXPECT_TRUE(help.prompts.empty());
    const std::string text = ReadFileBytes(output);
    EXPECT_NE(text.find("Usage: QuorvexTool.exe"), std::string::npos) << text;
    EXPECT_NE(text.find("/preview\tlists in the log what the script would change, and changes nothing; ends with 0"),
              std::string::npos);
    EXPECT_NE(text.find("1603\tsomething the script names could not be removed or was refused"), std::string::npos);
    EXPECT_FALSE(help.logExists);

    const ToolResult unknown = workspace.run(L"/nosuch");
    EXPECT_EQ(unknown.exitCode, 1639u);
    EXPECT_TRUE(unknown.prompts.empty());
    EXPECT_EQ(ReadFileBytes(output).rfind("Unknown switch: /nosuch. Nothing was done.", 0), 0u);

    workspace.setStandardOutput(L"");
    const ToolResult box = workspace.run(L"/?", {IDOK});
    ASSERT_EQ(box.prompts.size(), 1u);
    EXPECT_EQ(box.prompts[0].text.rfind(L"Usage: QuorvexTool.exe", 0), 0u);
    const ToolResult quiet = workspace.run(L"/? /q", {}, 20000);
    EXPECT_FALSE(quiet.timedOut);
    EXPECT_EQ(quiet.exitCode, 0u);
    EXPECT_TRUE(quiet.prompts.empty());
}
