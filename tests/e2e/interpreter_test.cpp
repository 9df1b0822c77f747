// The run skeleton end to end: the real executable on real scripts, in quiet mode.
#include "tests/support/test_files.h"
#include "tests/support/tool_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using Lines = std::vector<std::wstring>;

namespace {

struct ScriptCase {
    const char* name;
    std::string scriptBytes; // written as is; empty name below means "no script at all"
    bool writeScript;
    Lines expectedLog;
};

// After this line the parser's own report follows, with its line, column and reason where it gives them.
const Lines CannotLoad = {L"Starting log...", L"Error: Cannot load config file", L"End of log"};
const Lines NoRoot = {L"Starting log...", L"Config file loaded", L"Error: QuorvexTool node cannot be found",
                      L"End of log"};

} // namespace

TEST(Interpreter, UnusableScriptsEndCleanlyWithTheirError)
{
    const ScriptCase cases[] = {
        {"missing", "", false, CannotLoad},
        {"empty", "", true, CannotLoad},
        {"malformed", "<QuorvexTool><Product></QuorvexTool>", true, CannotLoad},
        {"not xml", "\x01\x02 binary \xff\xfe", true, CannotLoad},
        {"wrong root", "<Uninstaller><Product ProductName=\"P\"/></Uninstaller>", true, NoRoot},
        {"root is a longer name", "<QuorvexToolX/>", true, NoRoot},
    };
    for (const ScriptCase& c : cases) {
        SCOPED_TRACE(c.name);
        ToolWorkspace workspace(CurrentTestName());
        if (c.writeScript)
            WriteFileBytes(workspace.scriptPath(), c.scriptBytes);
        const ToolResult result = workspace.run(L"/q");
        EXPECT_EQ(result.exitCode, 1u);
        Lines log = result.log;
        if (c.expectedLog == CannotLoad) {
            ASSERT_EQ(log.size(), 4u);
            EXPECT_EQ(log[2].rfind(L"Error: ", 0), 0u) << ToUtf8(log[2]);
            EXPECT_GT(log[2].size(), 7u);
            log.erase(log.begin() + 2);
        }
        EXPECT_EQ(log, c.expectedLog);
        EXPECT_TRUE(result.prompts.empty());
    }
}

TEST(Interpreter, WalksProductsAndCommandsInDocumentOrder)
{
    ToolWorkspace workspace(CurrentTestName());
    workspace.writeScript(L"<?xml version=\"1.0\"?>\n"
                          L"<quorvextool MainProductName=\"Demo\">\n"
                          L"  <!-- a comment at the root is skipped -->\n"
                          L"  <Something ProductName=\"not a product\"><NoSuchCommand/></Something>\n"
                          L"  <Product ProductName=\"First\">\n"
                          L"    <NoSuchCommand Path=\"x\"/>\n"
                          L"    <!-- a comment inside a product is a command nobody knows -->\n"
                          L"  </Product>\n"
                          L"  <PRODUCT productname=\"Second\"><AlsoUnknown/></PRODUCT>\n"
                          L"  <Product/>\n"
                          L"</quorvextool>\n");
    const ToolResult result = workspace.run(L"/q");
    EXPECT_EQ(result.exitCode, 0u);
    EXPECT_EQ(result.log, (Lines{L"Starting log...", L"Config file loaded", L"Product: \"First\"", L"Unknown command",
                                 L"Unknown command", L"Product: \"Second\"", L"Unknown command", L"Product: \"\"",
                                 L"End of log"}));
}

TEST(Interpreter, LogIsUtf16WithByteOrderMarkAndCrLf)
{
    ToolWorkspace workspace(CurrentTestName());
    workspace.writeScript(Script(L"Demo", Product(L"Caf\u00e9 \u65e5\u672c", L"")));
    const ToolResult result = workspace.run(L"/q");
    ASSERT_GE(result.logBytes.size(), 4u);
    EXPECT_EQ(result.logBytes.substr(0, 2), std::string("\xff\xfe"));
    EXPECT_EQ(result.logBytes.substr(2, 32), std::string("S\0t\0a\0r\0t\0i\0n\0g\0 \0l\0o\0g\0.\0.\0.\0\r\0", 32));
    EXPECT_EQ(result.logBytes.substr(34, 2), std::string("\n\0", 2));
    EXPECT_EQ(result.log.at(2), L"Product: \"Caf\u00e9 \u65e5\u672c\"");
}

TEST(Interpreter, EachRunReplacesTheLog)
{
    ToolWorkspace workspace(CurrentTestName());
    // A longer log left by an earlier run: none of it may survive.
    std::wstring stale = L"\uFEFF";
    for (int i = 0; i < 200; ++i)
        stale += L"Stale line " + std::to_wstring(i) + L"\r\n";
    WriteFileBytes(workspace.logPath(), std::string(reinterpret_cast<const char*>(stale.data()), stale.size() * 2));
    workspace.writeScript(Script(L"Demo", Product(L"One", L"") + Product(L"Two", L"")));
    EXPECT_EQ(workspace.run(L"/q").log, (Lines{L"Starting log...", L"Config file loaded", L"Product: \"One\"",
                                               L"Product: \"Two\"", L"End of log"}));
    workspace.writeScript(Script(L"Demo", Product(L"Three", L"")));
    EXPECT_EQ(workspace.run(L"/q").log, (Lines{L"Starting log...", L"Config file loaded", L"Product: \"Three\"",
                                               L"End of log"}));
}

TEST(Interpreter, CommandLineNamesTheCommandAsTheTableSpellsIt)
{
    ToolWorkspace workspace(CurrentTestName());
    // Without their attributes the commands end at once, after their first line.
    workspace.writeScript(Script(L"Demo", Product(L"P", L"<deletefile/><DELETEFOLDER/><deleteRegKey/><Deleteregvalue/>"
                                                        L"<KILLAPP/><closeapp/><launchExe/><unregisterdll/>"
                                                        L"<removesharedfile/><REMOVEMSIREG/><RemoveUninstallreg/>")));
    const ToolResult result = workspace.run(L"/q");
    EXPECT_EQ(result.log, RunLogOf({L"Command: DeleteFile", L"Command: DeleteFolder", L"Command: DeleteRegKey",
                                    L"Command: DeleteRegValue", L"Command: KillApp", L"Command: CloseApp",
                                    L"Command: LaunchExe", L"Command: UnregisterDll", L"Command: RemoveSharedFile",
                                    L"Command: RemoveMsiReg", L"Command: RemoveUninstallReg"}));
}

TEST(Interpreter, ScriptIsNamedAfterTheProgramAndLooked_for_beside_it)
{
    // Two dots: everything up to the last one is kept.
    ToolWorkspace workspace(CurrentTestName(), L"Vendor.Clean.exe");
    EXPECT_EQ(workspace.scriptPath(), workspace.folder() + L"Vendor.Clean.xml");
    workspace.writeScript(Script(L"Demo", Product(L"Beside the program", L"")));
    // A script in the working folder is not the one read.
    WriteUtf8File(workspace.tempFolder() + L"Vendor.Clean.xml", Script(L"Demo", Product(L"Decoy", L"")));
    const ToolResult result = workspace.run(L"/q");
    ASSERT_EQ(result.log.size(), 4u);
    EXPECT_EQ(result.log[2], L"Product: \"Beside the program\"");
}

TEST(Interpreter, ScriptOfSeveralMegabytes)
{
    ToolWorkspace workspace(CurrentTestName());
    std::wstring body;
    const std::wstring filler(1000, L'x');
    for (int i = 0; i < 5000; ++i)
        body += L"<Padding Text=\"" + filler + L"\"/>\n";
    body += Product(L"After the padding", L"<NoSuchCommand/>");
    workspace.writeScript(Script(L"Demo", body));
    const ToolResult result = workspace.run(L"/q");
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.log, (Lines{L"Starting log...", L"Config file loaded", L"Product: \"After the padding\"",
                                 L"Unknown command", L"End of log"}));
}

TEST(Interpreter, LongAttributeTextAndFormatCharactersAreLoggedLiterally)
{
    ToolWorkspace workspace(CurrentTestName());
    const std::wstring longName(5000, L'n');
    workspace.writeScript(Script(std::wstring(3000, L'm'), Product(longName, L"") + Product(L"%s %n %d %x", L"")));
    const ToolResult result = workspace.run(L"/q");
    EXPECT_EQ(result.exitCode, 0u);
    ASSERT_EQ(result.log.size(), 5u);
    EXPECT_EQ(result.log[2], L"Product: \"" + longName + L"\"");
    EXPECT_EQ(result.log[3], L"Product: \"%s %n %d %x\"");
}

// No run goes unrecorded: when the log cannot be written in the temporary folder, it is written
// in the Windows temporary folder, then beside the tool, and the closing message names it; when it
// can be written nowhere, nothing is done and the run ends with 1.
TEST(Interpreter, LogFallsBackAndWithoutALogNothingIsDone)
{
    ToolWorkspace workspace(CurrentTestName());
    const std::wstring target = workspace.folder() + L"target.dat";
    workspace.writeScript(Script(L"Demo", Product(L"P", L"<DeleteFile Path=\"" + target + L"\"/>")));
    const std::wstring temp = workspace.tempFolder().substr(0, workspace.tempFolder().size() - 1);
    wchar_t windows[MAX_PATH] = {};
    GetSystemWindowsDirectoryW(windows, MAX_PATH);
    const std::wstring windowsLog = std::wstring(windows) + L"\\Temp\\Quorvexlog.txt";
    const std::wstring besideLog = workspace.folder() + L"Quorvexlog.txt";
    const auto makeTempAFolderOfLogs = [&] { CreateFolders(workspace.logPath()); };
    enum class Place { Windows, Beside, None, Either };
    struct Case {
        const char* name;
        std::function<void()> spoil;
        Place expected;
    };
    const Case cases[] = {
        {"the log's name is a folder", makeTempAFolderOfLogs, Place::Windows},
        {"the temporary folder is missing", [&] { RemoveFolderTree(temp); }, Place::Windows},
        {"the temporary folder is a file", [&] { RemoveFolderTree(temp); WriteFileBytes(temp, "x"); }, Place::Windows},
        // Windows refuses to replace it; under Wine root replaces it all the same. Either way the
        // message names the log of this run.
        {"the old log is read-only",
         [&] {
             WriteFileBytes(workspace.logPath(), "old log");
             SetFileAttributesW(workspace.logPath().c_str(), FILE_ATTRIBUTE_READONLY);
         },
         Place::Either},
        {"nor the Windows temporary folder", [&] { makeTempAFolderOfLogs(); CreateFolders(windowsLog); }, Place::Beside},
        {"nor beside the tool",
         [&] {
             makeTempAFolderOfLogs();
             CreateFolders(windowsLog);
             CreateFolders(besideLog);
         },
         Place::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::wstring& log : {workspace.logPath(), windowsLog, besideLog}) {
            SetFileAttributesW(log.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileW(log.c_str());
            RemoveDirectoryW(log.c_str());
        }
        DeleteFileW(temp.c_str());
        CreateFolders(temp);
        WriteFileBytes(target, "target");
        c.spoil();
        const bool none = c.expected == Place::None;
        const ToolResult result = workspace.run(L"", none ? std::vector<int>{IDOK} : std::vector<int>{IDYES, IDOK});
        std::wstring written = c.expected == Place::Windows ? windowsLog : besideLog;
        const std::wstring named = L"Removal complete.\n\nThe log is ";
        if (c.expected == Place::Either && result.prompts.size() == 2 && result.prompts[1].text.rfind(named, 0) == 0)
            written = result.prompts[1].text.substr(named.size());
        if (none) {
            EXPECT_EQ(result.exitCode, 1u);
            EXPECT_TRUE(FileExists(target)) << "a run without a log changed something";
            ASSERT_EQ(result.prompts.size(), 1u);
            EXPECT_EQ(result.prompts[0].text, L"Nothing was removed: the run log cannot be written in the temporary "
                                              L"folder, in the Windows temporary folder or beside this program.");
            EXPECT_EQ(workspace.run(L"/q").exitCode, 1u);
            EXPECT_TRUE(FileExists(target));
        } else {
            EXPECT_EQ(result.exitCode, 0u);
            EXPECT_FALSE(FileExists(target));
            ASSERT_EQ(result.prompts.size(), 2u);
            EXPECT_EQ(result.prompts[1].text, L"Removal complete.\n\nThe log is " + written);
            const std::vector<std::wstring> log = ReadLogLines(written);
            ASSERT_FALSE(log.empty());
            EXPECT_EQ(log.back(), L"End of log");
            EXPECT_NE(std::find(log.begin(), log.end(), L"\t\tDeleted File: \"" + target + L"\""), log.end());
        }
    }
    SetFileAttributesW(workspace.logPath().c_str(), FILE_ATTRIBUTE_NORMAL);
    for (const std::wstring& log : {windowsLog, besideLog}) {
        DeleteFileW(log.c_str());
        RemoveDirectoryW(log.c_str());
    }
}
