// LaunchExe and UnregisterDll with real programs and a real self-registering DLL.
#include "base/com.h"
#include "commands/process/process_commands.h"
#include "script/script_document.h"
#include "tests/process/process_support.h"
#include "tests/support/registry_fixture.h"
#include "tests/support/test_files.h"
#include "tests/support/tool_run.h"

#include <gtest/gtest.h>

using Lines = std::vector<std::wstring>;

namespace {

// True when no program of that name was started: any that was has ended and left its record.
bool NothingRecorded(const std::wstring& folder, const std::wstring& program)
{
    EXPECT_TRUE(WaitFor([&] { return !ProcessRuns(program); }, 10000)) << ToUtf8(program) << " does not end";
    return !FileExists(folder + program + L".args");
}

// The command line that record_args.exe wrote, once it has; a program the tool did not wait for
// may take seconds to start on a loaded machine.
std::wstring ArgsWritten(const std::wstring& program)
{
    const std::wstring written = program + L".args";
    return WaitFor([&] { return FileExists(written); }, 30000) ? DecodeUtf16(ReadFileBytes(written)) : L"(none)";
}

} // namespace

TEST(LaunchExe, RelativeProgramNameIsFoundBesideTheTool)
{
    ToolWorkspace workspace(CurrentTestName());
    const std::wstring program = CurrentTestName() + L"-rec.exe";
    CopyFileOrFail(TestProgram(L"record_args.exe"), workspace.folder() + program);
    // The tool runs in its temporary folder; the program is only beside the tool.
    const ToolResult result = RunQuiet(workspace, L"<LaunchExe CommandLine=\"" + program + L" one &quot;two three&quot;\"/>");

    EXPECT_EQ(result.log, RunLogOf({L"Command: LaunchExe", L"\tLaunched executable: \"" + program + L" one \"two three\"\""}));
    // Started by its full path, so that no folder searched before the tool's own can supply it.
    EXPECT_EQ(ArgsWritten(workspace.folder() + program), L"\"" + workspace.folder() + program + L"\" one \"two three\"");
}

TEST(LaunchExe, WaitsForTheProgramOnlyWithNeedWait)
{
    ToolWorkspace workspace(CurrentTestName());
    struct Case {
        std::wstring needWait;
        bool waits;
    } cases[] = {{L" NeedWait=\"yes\"", true}, {L" NeedWait=\"YES\"", true}, {L"", false}, {L" NeedWait=\"true\"", false}};
    int index = 0;
    for (const Case& c : cases) {
        const std::wstring program = CurrentTestName() + L"-wait" + std::to_wstring(index++) + L".exe";
        CopyFileOrFail(TestProgram(L"wait_program.exe"), workspace.folder() + program);
        const std::wstring commandLine = program + L" 2000";
        const ToolResult result = RunQuiet(workspace, L"<LaunchExe CommandLine=\"" + commandLine + L"\"" + c.needWait + L"/>");

        Lines expected{L"Command: LaunchExe", L"\tLaunched executable: \"" + commandLine + L"\""};
        if (c.waits)
            expected.push_back(L"\tProcess exited.");
        EXPECT_EQ(result.log, RunLogOf(expected)) << ToUtf8(c.needWait);
        EXPECT_EQ(FileExists(workspace.folder() + program + L".done"), c.waits) << ToUtf8(c.needWait);
    }
}

TEST(LaunchExe, CommandLineOf1024CharactersIsRefused)
{
    ToolWorkspace workspace(CurrentTestName());
    const std::wstring program = CurrentTestName() + L"-rec.exe";
    CopyFileOrFail(TestProgram(L"record_args.exe"), workspace.folder() + program);
    const std::wstring longest = program + L" " + std::wstring(1023 - program.size() - 1, L'x');

    // 1023 characters are held and started, placeholders expanded beyond a path's length.
    const std::wstring viaTemp = L"?TEMP?..\\" + program + L" " + std::wstring(400, L'y');
    const std::wstring tempExpanded = workspace.tempFolder() + L"..\\" + program + L" " + std::wstring(400, L'y');
    ToolResult result = RunQuiet(workspace, L"<LaunchExe CommandLine=\"" + longest + L"\" NeedWait=\"yes\"/>");
    EXPECT_EQ(result.log, RunLogOf({L"Command: LaunchExe", L"\tLaunched executable: \"" + longest + L"\"",
                                    L"\tProcess exited."}));
    EXPECT_EQ(ArgsWritten(workspace.folder() + program), L"\"" + workspace.folder() + program + L"\"" + longest.substr(program.size()));

    result = RunQuiet(workspace, L"<LaunchExe CommandLine=\"" + viaTemp + L"\" NeedWait=\"yes\"/>");
    EXPECT_EQ(result.log, RunLogOf({L"Command: LaunchExe", L"\tLaunched executable: \"" + tempExpanded + L"\"",
                                    L"\tProcess exited."}));

    // One more, written or reached by expansion, and nothing is started or logged.
    DeleteFileW((workspace.folder() + program + L".args").c_str());
    const std::wstring grows = L"?TEMP?" + program + L" " + std::wstring(1023 - 6 - program.size() - 1, L'z');
    result = RunQuiet(workspace, L"<LaunchExe CommandLine=\"" + longest + L"x\"/><LaunchExe CommandLine=\"" + grows +
                                     L"\"/>");
    EXPECT_EQ(result.log, RunLogOf({L"Command: LaunchExe", L"Command: LaunchExe"}));
    EXPECT_TRUE(NothingRecorded(workspace.folder(), program));
}

TEST(LaunchExe, MissingCommandLineOrFailedExpansionStartsNothing)
{
    ToolWorkspace workspace(CurrentTestName());
    const std::wstring program = CurrentTestName() + L"-rec.exe";
    CopyFileOrFail(TestProgram(L"record_args.exe"), workspace.folder() + program);
    const ToolResult result = RunQuiet(workspace, L"<LaunchExe NeedWait=\"yes\"/><LaunchExe CommandLine=\"?INSTALLPATH?" +
                                                      program + L"\"/><LaunchExe CommandLine=\"no-such-program.exe\"/>");
    EXPECT_EQ(result.log, RunLogOf({L"Command: LaunchExe", L"Command: LaunchExe", L"Command: LaunchExe"}));
    EXPECT_TRUE(NothingRecorded(workspace.folder(), program));
}

TEST(UnregisterDll, RunsTheSystemRegsvr32AndUnregistersTheServer)
{
    ToolWorkspace workspace(CurrentTestName());
    const std::wstring name = CurrentTestName();
    const std::wstring dll = workspace.folder() + L"server folder\\" + name + L".dll";
    // Its unregistration takes 5 seconds: the run waits for regsvr32 to end before it goes on.
    const std::wstring slowDll = workspace.folder() + L"server folder\\" + name + L"-slow.dll";
    CreateFolders(workspace.folder() + L"server folder");
    for (const std::wstring& server : {dll, slowDll}) {
        RegisterTestServerCopy(server);
        ASSERT_TRUE(RegKeyExists(HKEY_CURRENT_USER, TestServerRegistrationKey(server)));
    }
    // Programs named regsvr32.exe beside the tool and in its current folder are never started.
    CopyFileOrFail(TestProgram(L"record_args.exe"), workspace.folder() + L"regsvr32.exe");
    CopyFileOrFail(TestProgram(L"record_args.exe"), workspace.tempFolder() + L"regsvr32.exe");

    const ToolResult result = RunQuiet(workspace, L"<UnregisterDll DllPath=\"" + dll +
                                                      L"\"/><UnregisterDll DllPath=\"C:\\no-such-folder\\x.dll\"/>"
                                                      L"<UnregisterDll DllPath=\"?INSTALLPATH?x.dll\"/><UnregisterDll/>"
                                                      L"<UnregisterDll DllPath=\"" + slowDll + L"\"/>");

    // regsvr32's failure on a missing DLL is reported.
    EXPECT_EQ(result.log, RunLogOf({L"Command: UnregisterDll", L"\tUnregistered Dll: \"" + dll + L"\"",
                                    L"Command: UnregisterDll", L"\tDll cannot be unregistered: \"C:\\no-such-folder\\x.dll\"",
                                    L"Command: UnregisterDll", L"Command: UnregisterDll",
                                    L"Command: UnregisterDll", L"\tUnregistered Dll: \"" + slowDll + L"\""}));
    EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, TestServerRegistrationKey(dll)));
    EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, TestServerRegistrationKey(slowDll))) << "the run ended before regsvr32";
    EXPECT_FALSE(FileExists(workspace.folder() + L"regsvr32.exe.args"));
    EXPECT_FALSE(FileExists(workspace.tempFolder() + L"regsvr32.exe.args"));
}

// Past its time limit regsvr32 is ended, so that neither it nor the DLL it holds outlasts the
// command. The command's own wait, in this process, with a limit shorter than the unregistration.
TEST(UnregisterDll, Regsvr32PastTheLimitIsEndedAndLetsGoOfTheDll)
{
    ComApartment com; // the script's parser
    const std::wstring name = CurrentTestName();
    const std::wstring folder = L"C:\\quorvex-tests\\" + name + L"\\";
    RemoveFolderTree(folder.substr(0, folder.size() - 1));
    CreateFolders(folder);
    const std::wstring slowDll = folder + name + L"-slow.dll"; // 5 seconds to unregister
    RegisterTestServerCopy(slowDll);
    WriteUtf8File(folder + L"command.xml", L"<UnregisterDll DllPath=\"" + slowDll + L"\"/>");
    ScriptDocument script;
    ASSERT_EQ(script.load(folder + L"command.xml"), ScriptDocument::Status::Loaded);
    RunContext context;
    context.unregisterTimeLimitMs = 1500;
    ASSERT_TRUE(context.log.open(folder + L"log.txt"));

    const DWORD started = GetTickCount();
    UnregisterDllCommand(*script.root(), context);
    const DWORD took = GetTickCount() - started;
    context.log.close();

    EXPECT_GE(took, 1500u);
    EXPECT_LT(took, 5000u) << "the limit was not kept";
    EXPECT_EQ(ReadLogLines(folder + L"log.txt"),
              (Lines{L"Starting log...", L"\tDll cannot be unregistered: \"" + slowDll + L"\"", L"End of log"}));
    EXPECT_TRUE(context.report.incomplete());
    EXPECT_TRUE(WaitFor([] { return !HasRunningChild(GetCurrentProcessId()); }, 3000)) << "regsvr32 runs on";
    EXPECT_TRUE(WaitFor([&] { return DeleteFileW(slowDll.c_str()) != FALSE; }, 3000)) << "the DLL is still held";
    DeleteRegTree(HKEY_CURRENT_USER, TestServerRegistrationKey(slowDll));
}

// A server that crashes in its unregistration is ended at once: no crash report or debugger window
// holds regsvr32 (nor the caller, whose output such a window's process would keep open) until
// the time limit, and the run goes on to the commands after it.
TEST(UnregisterDll, AServerThatCrashesIsEndedAtOnceAndTheRunGoesOn)
{
    ToolWorkspace workspace(CurrentTestName());
    const std::wstring crashing = workspace.folder() + CurrentTestName() + L"-crash.dll";
    CopyFileOrFail(TestProgram(L"test_server.dll"), crashing);
    const std::wstring after = workspace.folder() + L"after.txt";
    WriteFileBytes(after, "after");
    workspace.setStandardOutput(workspace.folder() + L"output.txt");

    const DWORD started = GetTickCount();
    const ToolResult result = RunQuiet(workspace, L"<UnregisterDll DllPath=\"" + crashing + L"\"/>"
                                                  L"<DeleteFile Path=\"" + crashing + L"\"/><DeleteFile Path=\"" + after + L"\"/>");
    EXPECT_LT(GetTickCount() - started, 30000u) << "the crash held the run";
    EXPECT_EQ(result.log, RunLogOf({L"Command: UnregisterDll", L"\tDll cannot be unregistered: \"" + crashing + L"\"",
                                    L"Command: DeleteFile", L"\t\tDeleted File: \"" + crashing + L"\"",
                                    L"Command: DeleteFile", L"\t\tDeleted File: \"" + after + L"\""}));
    EXPECT_EQ(result.exitCode, 1603u);
    EXPECT_FALSE(ProcessRuns(L"winedbg.exe")) << "a crash handler was started";
}

TEST(LaunchExe, AnUnquotedPathWithSpacesStartsTheProgramItNames)
{
    ToolWorkspace workspace(CurrentTestName());
    const std::wstring app = workspace.folder() + L"My App\\app.exe";
    const std::wstring planted = workspace.folder() + L"My.exe";
    CreateFolders(workspace.folder() + L"My App");
    CopyFileOrFail(TestProgram(L"record_args.exe"), app);
    CopyFileOrFail(TestProgram(L"record_args.exe"), planted);
    const std::wstring missing = workspace.folder() + L"My App\\missing.exe one";

    const ToolResult result = RunQuiet(workspace, L"<LaunchExe CommandLine=\"" + app + L" one two\" NeedWait=\"yes\"/>"
                                                  L"<LaunchExe CommandLine=\"" + missing + L"\" NeedWait=\"yes\"/>");
    EXPECT_EQ(result.log, RunLogOf({L"Command: LaunchExe", L"\tLaunched executable: \"" + app + L" one two\"",
                                    L"\tProcess exited.", L"Command: LaunchExe"}));
    EXPECT_EQ(ArgsWritten(app), L"\"" + app + L"\" one two");
    Sleep(500);
    EXPECT_FALSE(FileExists(planted + L".args")) << "the shorter prefix never runs";
}

TEST(UnregisterDll, RefusesQuotesAndReportsWhatRegsvr32CouldNotUnregister)
{
    ToolWorkspace workspace(CurrentTestName());
    const std::wstring notADll = workspace.folder() + L"not-a-dll.dll";
    WriteFileBytes(notADll, "plain text");
    const std::wstring quoted = workspace.folder() + L"a.dll\" \"" + workspace.folder() + L"b.dll";
    const std::wstring quotedXml = workspace.folder() + L"a.dll&quot; &quot;" + workspace.folder() + L"b.dll";

    const ToolResult result = RunQuiet(workspace, L"<UnregisterDll DllPath=\"" + quotedXml + L"\"/><UnregisterDll DllPath=\"" +
                                                      notADll + L"\"/>");
    EXPECT_EQ(result.log, RunLogOf({L"Command: UnregisterDll", L"\tDll cannot be unregistered: \"" + quoted + L"\"",
                                    L"Command: UnregisterDll", L"\tDll cannot be unregistered: \"" + notADll + L"\""}));
}

TEST(LaunchExe, AmbiguousCommandLinesAndPlantedSystemNamesStartNothing)
{
    ToolWorkspace workspace(CurrentTestName());
    // Both readings of the unquoted command line name an existing program.
    const std::wstring planted = workspace.folder() + L"My.exe";
    const std::wstring meant = workspace.folder() + L"My.exe App\\app.exe";
    CopyFileOrFail(TestProgram(L"record_args.exe"), planted);
    CreateFolders(workspace.folder() + L"My.exe App");
    CopyFileOrFail(TestProgram(L"record_args.exe"), meant);
    // The same where the longer reading ends the line: "tool.exe" with the argument "setup.exe",
    // or the program "tool.exe setup.exe".
    const std::wstring tool = workspace.folder() + L"app\\tool.exe";
    CreateFolders(workspace.folder() + L"app");
    CopyFileOrFail(TestProgram(L"record_args.exe"), tool);
    CopyFileOrFail(TestProgram(L"record_args.exe"), tool + L" setup.exe");
    // A system program's name planted beside the tool, and a program only in the working folder.
    CopyFileOrFail(TestProgram(L"record_args.exe"), workspace.folder() + L"cmd.exe");
    const std::wstring workingOnly = CurrentTestName() + L"-working.exe";
    CopyFileOrFail(TestProgram(L"record_args.exe"), workspace.tempFolder() + workingOnly);

    const ToolResult result = RunQuiet(workspace, L"<LaunchExe CommandLine=\"" + meant + L" /x\"/>"
                                                  L"<LaunchExe CommandLine=\"" + tool + L" setup.exe\"/>"
                                                  L"<LaunchExe CommandLine=\"cmd /c exit 0\" NeedWait=\"yes\"/>"
                                                  L"<LaunchExe CommandLine=\"" + workingOnly + L" one\"/>");
    EXPECT_EQ(result.log, RunLogOf({L"Command: LaunchExe",
                                    L"\tCommand line names more than one program, nothing launched: \"" + meant + L" /x\"",
                                    L"Command: LaunchExe",
                                    L"\tCommand line names more than one program, nothing launched: \"" + tool + L" setup.exe\"",
                                    L"Command: LaunchExe", L"\tLaunched executable: \"cmd /c exit 0\"", L"\tProcess exited.",
                                    L"Command: LaunchExe"}));
    EXPECT_TRUE(NothingRecorded(workspace.folder(), L"My.exe"));
    EXPECT_TRUE(NothingRecorded(workspace.folder() + L"My.exe App\\", L"app.exe"));
    EXPECT_TRUE(NothingRecorded(workspace.folder() + L"app\\", L"tool.exe"));
    EXPECT_TRUE(NothingRecorded(workspace.folder() + L"app\\", L"tool.exe setup.exe"));
    EXPECT_TRUE(NothingRecorded(workspace.folder(), L"cmd.exe"));
    EXPECT_TRUE(NothingRecorded(workspace.tempFolder(), workingOnly));
}
