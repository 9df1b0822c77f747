// The start-up sequence in-process, with the platform probes that Wine cannot vary replaced.
#include "app/run_sequence.h"
#include "tests/support/in_process_run.h"
#include "tests/support/test_files.h"
#include "tests/support/test_processes.h"
#include "tests/support/tool_run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

LONG WINAPI FakeRegDeleteKeyEx(HKEY, LPCWSTR, REGSAM, DWORD)
{
    return ERROR_SUCCESS;
}

class FakePlatform : public Platform {
public:
    bool admin = true;
    bool wow64 = true;
    bool hasRegDeleteKeyEx = true;
    bool restartStarts = true;
    int restarts = 0;

    bool isUserAnAdmin() override { return admin; }
    bool isRunningUnderWow64() override { return wow64; }
    RegDeleteKeyExFunction findRegDeleteKeyEx() override { return hasRegDeleteKeyEx ? FakeRegDeleteKeyEx : nullptr; }
    bool restartSystem() override
    {
        ++restarts;
        return restartStarts;
    }
};

// What the real platform's restart asked of the system, as text, with whether the shutdown
// privilege was enabled at that moment.
struct RecordedRestart {
    BOOL shutdownResult = TRUE;
    std::vector<std::string> calls;
};
RecordedRestart* recordedRestart = nullptr;

std::string ShutdownPrivilegeState()
{
    UniqueHandle token;
    PRIVILEGE_SET privileges = {1, PRIVILEGE_SET_ALL_NECESSARY, {}};
    BOOL enabled = FALSE;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put()) ||
        !LookupPrivilegeValueW(nullptr, L"SeShutdownPrivilege", &privileges.Privilege[0].Luid) ||
        !PrivilegeCheck(token.get(), &privileges, &enabled))
        return "privilege unknown";
    return enabled ? "privilege enabled" : "privilege disabled";
}

BOOL WINAPI RecordShutdown(LPWSTR machine, LPWSTR message, DWORD timeout, BOOL forceAppsClosed, BOOL reboot)
{
    recordedRestart->calls.push_back("InitiateSystemShutdownW(" + std::string(machine ? "remote" : "local") + ", " +
                                     (message ? "message" : "no message") + ", " + std::to_string(timeout) +
                                     ", force " + std::to_string(forceAppsClosed) + ", reboot " + std::to_string(reboot) +
                                     ") " + ShutdownPrivilegeState());
    return recordedRestart->shutdownResult;
}

BOOL WINAPI RecordExitWindows(UINT flags, DWORD reason)
{
    char text[80] = {};
    std::snprintf(text, sizeof(text), "ExitWindowsEx(0x%X, 0x%08lX) ", flags, static_cast<unsigned long>(reason));
    recordedRestart->calls.push_back(text + ShutdownPrivilegeState());
    return TRUE;
}

class StartupTest : public testing::Test {
protected:
    void SetUp() override
    {
        // This process's own temporary folder, so that its log is its own.
        folder_ = L"C:\\quorvex-tests\\" + CurrentTestName() + L"\\";
        RemoveFolderTree(folder_.substr(0, folder_.size() - 1));
        CreateFolders(folder_ + L"tmp");
        SetEnvironmentVariableW(L"TEMP", (folder_ + L"tmp").c_str());
        SetEnvironmentVariableW(L"TMP", (folder_ + L"tmp").c_str());
    }
    std::wstring logPath() const { return folder_ + L"tmp\\Quorvexlog.txt"; }
    std::wstring modulePath() const { return folder_ + L"Tool.exe"; }

    std::wstring folder_;
};

} // namespace

TEST_F(StartupTest, LimitedUserIsWarnedEvenInQuietMode)
{
    FakePlatform platform;
    platform.admin = false;
    WriteUtf8File(folder_ + L"Tool.xml", Script(L"Demo", Product(L"P", L"")));
    const InProcessRun run = RunInProcess(platform, L"/q", modulePath(), {IDOK});
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_EQ(run.prompts.size(), 1u);
    EXPECT_EQ(run.prompts[0].caption, L" Quorvex Tool");
    EXPECT_EQ(run.prompts[0].text,
              L"Warning: As a Limited User you can only remove your own user-specific data. For full removal "
              L"functionality, an Administrator also has to launch this program.");
    // The run goes on after the warning.
    EXPECT_TRUE(FileExists(logPath()));
}

TEST_F(StartupTest, CheckAndHelpDoNotWarnALimitedUser)
{
    // Neither changes anything, so what a limited user cannot remove does not matter to them.
    FakePlatform platform;
    platform.admin = false;
    WriteUtf8File(folder_ + L"Tool.xml", Script(L"Demo", Product(L"P", L"")));
    EXPECT_TRUE(RunInProcess(platform, L"/check /q", modulePath(), {}).prompts.empty());
    EXPECT_TRUE(FileExists(logPath()));
    // This test program has standard output, so the help goes there and no box is shown.
    const InProcessRun help = RunInProcess(platform, L"/?", modulePath(), {});
    EXPECT_TRUE(help.prompts.empty());
}

TEST_F(StartupTest, Wow64WithoutViewAwareDeletionEndsAtOnce)
{
    FakePlatform platform;
    platform.hasRegDeleteKeyEx = false;
    const InProcessRun run = RunInProcess(platform, L"", modulePath(), {});
    EXPECT_EQ(run.exitCode, -1);
    EXPECT_TRUE(run.prompts.empty());
    EXPECT_FALSE(FileExists(logPath()));
}

TEST_F(StartupTest, ViewAwareDeletionIsNotNeededOutsideWow64)
{
    FakePlatform platform;
    platform.wow64 = false;
    platform.hasRegDeleteKeyEx = false;
    WriteUtf8File(folder_ + L"Tool.xml", Script(L"Demo", Product(L"P", L"")));
    const InProcessRun run = RunInProcess(platform, L"/q", modulePath(), {});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(FileExists(logPath()));
    EXPECT_EQ(platform.restarts, 0);
}

TEST_F(StartupTest, RestartOfferAfterADeferralRestartsOnlyOnYes)
{
    const std::wstring restartOffer = L"Removal complete. You must restart your computer to let the new settings take "
                                      L"effect. Do you want to restart your computer now?";
    struct Case {
        const char* name;
        int answer;
        bool restartStarts; // whether the platform manages to start the restart
        int expectedRestarts;
        int expectedExitCode;
    };
    const Case cases[] = {
        {"yes", IDYES, true, 1, 1641},
        {"no", IDNO, true, 0, 3010},
        {"yes but the restart cannot start", IDYES, false, 1, 3010},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A file of its own per case: the previous case's holder may not have let go yet.
        const std::wstring locked = folder_ + L"locked" + std::to_wstring(index++) + L".dat";
        WriteFileBytes(locked, "in use");
        const HeldFile held(locked);
        ASSERT_TRUE(held.held());
        WriteUtf8File(folder_ + L"Tool.xml", Script(L"Demo", Product(L"P", L"<DeleteFile Path=\"" + locked + L"\"/>")));

        FakePlatform platform;
        platform.restartStarts = c.restartStarts;
        const InProcessRun run = RunInProcess(platform, L"", modulePath(), {IDYES, c.answer});
        ASSERT_EQ(run.prompts.size(), 2u);
        EXPECT_EQ(run.prompts[1].caption, L"Demo Quorvex Tool");
        EXPECT_EQ(run.prompts[1].text, restartOffer);
        EXPECT_EQ(platform.restarts, c.expectedRestarts);
        EXPECT_EQ(run.exitCode, c.expectedExitCode);
    }
}

TEST_F(StartupTest, SystemRestartAsksForARestartWithoutForcingApplicationsClosed)
{
    const std::string shutdown = "InitiateSystemShutdownW(local, no message, 0, force 0, reboot 1) privilege enabled";
    const struct {
        const char* name;
        BOOL shutdownResult;
        std::vector<std::string> calls;
        std::string privilegeAfter;
    } cases[] = {
        {"shutdown call succeeds", TRUE, {shutdown}, "privilege disabled"},
        // EWX_REBOOT without EWX_FORCE; application, installation, planned.
        {"fallback", FALSE, {shutdown, "ExitWindowsEx(0x2, 0x80040002) privilege enabled"}, "privilege enabled"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordedRestart recorded;
        recorded.shutdownResult = c.shutdownResult;
        recordedRestart = &recorded;
        RestartCalls calls;
        calls.initiateSystemShutdown = RecordShutdown;
        calls.exitWindowsEx = RecordExitWindows;
        EXPECT_TRUE(SystemPlatform(calls).restartSystem()) << "the restart has begun";
        recordedRestart = nullptr;
        EXPECT_EQ(recorded.calls, c.calls);
        EXPECT_EQ(ShutdownPrivilegeState(), c.privilegeAfter);
    }
}
