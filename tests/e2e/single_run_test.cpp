// One run at a time: while one instance runs, a second touches nothing, not even its log, says so
// unless quiet, and ends with 1618, whatever its environment says. Every real run takes the
// machine-wide lock, so test programs that start the tool run one at a time.
#include "tests/support/registry_fixture.h"
#include "tests/support/test_files.h"
#include "tests/support/test_processes.h"
#include "tests/support/tool_run.h"

#include <windows.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <thread>

namespace {

const wchar_t* const AnotherRun =
    L"Another removal is in progress. Wait until it has finished, then run this program again.";

bool LockExists(const std::wstring& name)
{
    const UniqueHandle mutex(OpenMutexW(SYNCHRONIZE, FALSE, name.c_str()));
    return static_cast<bool>(mutex);
}

} // namespace

TEST(SingleRun, SecondInstanceTouchesNothingAndEndsWith1618)
{
    const std::wstring name = CurrentTestName();
    // A variable that once narrowed the lock to runs of the same value: the program reads no
    // variable that weakens it, from its environment or from the user's.
    const std::wstring scopeVariable = L"QUORVEXTOOL_RUN_SCOPE";
    struct Case {
        const char* name;
        bool inEnvironment;
        bool inUserEnvironment;
    };
    const Case cases[] = {
        {"no variable", false, false},
        {"a scope in each run's environment", true, false},
        {"a scope in HKCU\\Environment", false, true},
    };
    const std::wstring lockName = L"Global\\QuorvexTool.Run";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.inUserEnvironment)
            SetRegString(HKEY_CURRENT_USER, L"Environment", scopeVariable, name);
        ToolWorkspace first(name + L"-first");
        if (c.inEnvironment)
            first.addEnvironment(scopeVariable + L"=" + name + L"-first");
        const std::wstring waiter = name + L"-wait.exe";
        CopyFileOrFail(BuildBinFolder() + L"wait_program.exe", first.folder() + waiter);
        first.writeScript(Script(L"Demo", Product(L"P", L"<LaunchExe CommandLine=\"" + waiter +
                                                            L" 6000\" NeedWait=\"yes\"/>")));
        ToolResult firstResult;
        std::thread firstRun([&] { firstResult = first.run(L"/q"); });

        ToolWorkspace second(name + L"-second");
        if (c.inEnvironment)
            second.addEnvironment(scopeVariable + L"=" + name + L"-second");
        const std::wstring kept = second.folder() + L"kept.dat";
        WriteFileBytes(kept, "kept");
        second.writeScript(Script(L"Demo", Product(L"P", L"<DeleteFile Path=\"" + kept + L"\"/>")));
        const bool locked = WaitFor([&] { return LockExists(lockName); }, 20000);
        const ToolResult quiet = locked ? second.run(L"/q") : ToolResult();
        const ToolResult loud = locked ? second.run(L"", {IDOK}) : ToolResult();
        // A preview and a check write the log too: they wait their turn as well.
        const ToolResult preview = locked ? second.run(L"/preview /q") : ToolResult();
        const ToolResult check = locked ? second.run(L"/check /q") : ToolResult();
        const bool firstStillRan = !FileExists(first.folder() + waiter + L".done");
        firstRun.join();

        ASSERT_TRUE(locked);
        EXPECT_TRUE(firstStillRan) << "the second instance ran after the first had ended";
        EXPECT_EQ(quiet.exitCode, 1618u);
        EXPECT_TRUE(quiet.prompts.empty());
        EXPECT_EQ(loud.exitCode, 1618u);
        ASSERT_EQ(loud.prompts.size(), 1u);
        EXPECT_EQ(loud.prompts[0].caption, L" Quorvex Tool");
        EXPECT_EQ(loud.prompts[0].text, AnotherRun);
        EXPECT_EQ(preview.exitCode, 1618u);
        EXPECT_EQ(check.exitCode, 1618u);
        EXPECT_FALSE(quiet.logExists || loud.logExists || preview.logExists || check.logExists);
        EXPECT_TRUE(FileExists(kept));

        // The first run was not disturbed, and once it has ended the lock is free again.
        EXPECT_EQ(firstResult.exitCode, 0u);
        EXPECT_EQ(firstResult.log, RunLogOf({L"Command: LaunchExe", L"\tLaunched executable: \"" + waiter + L" 6000\"",
                                             L"\tProcess exited."}));
        EXPECT_FALSE(LockExists(lockName));
        EXPECT_EQ(second.run(L"/q").exitCode, 0u);
        EXPECT_FALSE(FileExists(kept));
        if (c.inUserEnvironment)
            DeleteRegistryValue(HKEY_CURRENT_USER, L"Environment", scopeVariable);
    }
}

TEST(SingleRun, ALockThatThisRunMayNotOpenIsAnotherRunToo)
{
    // The machine-wide lock as another user's run may leave it: a mutex whose DACL denies everyone.
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(D;;0x1F0001;;;WD)", SDDL_REVISION_1, &descriptor,
                                                                     nullptr));
    SECURITY_ATTRIBUTES attributes = {sizeof(attributes), descriptor, FALSE};
    UniqueHandle lock(CreateMutexW(&attributes, FALSE, L"Global\\QuorvexTool.Run"));
    const DWORD created = GetLastError();
    LocalFree(descriptor);
    ASSERT_TRUE(lock);
    ASSERT_NE(created, static_cast<DWORD>(ERROR_ALREADY_EXISTS)) << "a run of the tool holds the lock";

    ToolWorkspace workspace(CurrentTestName());
    const std::wstring kept = workspace.folder() + L"kept.dat";
    WriteFileBytes(kept, "kept");
    workspace.writeScript(Script(L"Demo", Product(L"P", L"<DeleteFile Path=\"" + kept + L"\"/>")));
    const ToolResult refused = workspace.run(L"/q");
    EXPECT_EQ(refused.exitCode, 1618u);
    EXPECT_FALSE(refused.logExists);
    EXPECT_TRUE(FileExists(kept));

    // Once that lock is gone, the same run goes ahead.
    lock.reset();
    const ToolResult after = workspace.run(L"/q");
    EXPECT_EQ(after.exitCode, 0u);
    EXPECT_FALSE(FileExists(kept));
}
