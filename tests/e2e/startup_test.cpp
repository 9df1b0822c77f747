// The start-up sequence in-process, with the platform probes that Wine cannot vary replaced.
#include "app/run_sequence.h"
#include "tests/support/message_boxes.h"
#include "tests/support/test_files.h"
#include "tests/support/test_processes.h"
#include "tests/support/tool_run.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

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

// Runs the start-up sequence on this thread while another thread answers its message boxes.
struct InProcessRun {
    int exitCode = 0;
    std::vector<SeenPrompt> prompts;
};

InProcessRun RunInProcess(Platform& platform, const std::wstring& switches, const std::wstring& modulePath,
                          std::vector<int> answers)
{
    std::atomic<bool> done{false};
    PromptDriver driver(GetCurrentProcessId(), std::move(answers));
    std::thread answering([&] {
        while (!done) {
            driver.poll();
            Sleep(30);
        }
    });
    StartupArguments arguments;
    arguments.commandLine = L"\"" + modulePath + L"\" " + switches;
    arguments.instance = GetModuleHandleW(nullptr);
    arguments.modulePath = modulePath;
    arguments.runScope = CurrentTestName();
    InProcessRun run;
    run.exitCode = RunApplication(arguments, platform);
    done = true;
    answering.join();
    run.prompts = driver.prompts();
    return run;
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
    const InProcessRun help = RunInProcess(platform, L"/?", modulePath(), {IDOK});
    ASSERT_EQ(help.prompts.size(), 1u);
    EXPECT_EQ(help.prompts[0].text.rfind(L"Usage: ", 0), 0u);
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
