// DeleteService through the real executable, on services of the test's own that Wine's service
// manager runs: stopped (dependents first), deleted, left for the restart while still running,
// refused when their image lies in the Windows folder; previewed and backed up.
#include "base/handles.h"
#include "tests/changes/reg_exports.h"
#include "tests/system/restore_backup.h"
#include "tests/support/registry_fixture.h"
#include "tests/support/test_files.h"
#include "tests/support/test_processes.h"
#include "tests/support/tool_run.h"

#include <gtest/gtest.h>

namespace {

const std::wstring ServicesKey = L"SYSTEM\\CurrentControlSet\\Services\\";

class ServiceCommand : public testing::Test {
protected:
    void SetUp() override { clean(); }
    void TearDown() override { clean(); }

    std::wstring service(int n) const { return L"qvx" + name + std::to_wstring(n); }
    std::wstring image(int n) const { return workspace.folder() + service(n) + L".exe"; }

    // Installs the test service as service n with the arguments, depending on the services
    // named (a list of names, each ending with a NUL), and starts it unless told otherwise.
    void install(int n, const std::wstring& arguments = L"", const wchar_t* dependencies = nullptr,
                 bool start = true, const std::wstring& imagePath = L"") const
    {
        const std::wstring program = imagePath.empty() ? image(n) : imagePath;
        if (imagePath.empty())
            CopyFileOrFail(BuildBinFolder() + L"test_service.exe", program);
        const UniqueServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
        ASSERT_TRUE(manager);
        const std::wstring commandLine = L"\"" + program + L"\"" + (arguments.empty() ? L"" : L" " + arguments);
        const UniqueServiceHandle created(CreateServiceW(manager.get(), service(n).c_str(), service(n).c_str(),
                                                         SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                                                         SERVICE_DEMAND_START, SERVICE_ERROR_IGNORE, commandLine.c_str(),
                                                         nullptr, nullptr, dependencies, nullptr, nullptr));
        ASSERT_TRUE(created) << GetLastError();
        if (!start)
            return;
        ASSERT_TRUE(StartServiceW(created.get(), 0, nullptr)) << GetLastError();
        ASSERT_TRUE(WaitFor([&] { return state(n) == DWORD(SERVICE_RUNNING); }, 10000));
    }

    // The service's state; nothing when the service manager does not know it.
    std::optional<DWORD> state(int n) const
    {
        const UniqueServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
        const UniqueServiceHandle opened(OpenServiceW(manager.get(), service(n).c_str(), SERVICE_QUERY_STATUS));
        SERVICE_STATUS status = {};
        if (!opened || !QueryServiceStatus(opened.get(), &status))
            return std::nullopt;
        return status.dwCurrentState;
    }
    bool keyExists(int n) const { return RegKeyExists(HKEY_LOCAL_MACHINE, ServicesKey + service(n), View::Wow64_64); }

    ToolResult run(const std::wstring& commands, const std::wstring& switches = L"/q") const
    {
        workspace.writeScript(Script(L"Demo", Product(L"P", commands)));
        return workspace.run(switches);
    }
    std::wstring deleteCommand(int n) const { return L"<DeleteService ServiceName=\"" + service(n) + L"\"/>"; }

    const std::wstring name = CurrentTestName();
    ToolWorkspace workspace{name};

private:
    void clean() const
    {
        const UniqueServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
        for (int n = 1; n <= 3; ++n) {
            const UniqueServiceHandle opened(OpenServiceW(manager.get(), service(n).c_str(), SERVICE_ALL_ACCESS));
            if (!opened)
                continue;
            SERVICE_STATUS_PROCESS status = {};
            DWORD needed = 0;
            if (QueryServiceStatusEx(opened.get(), SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status),
                                     sizeof(status), &needed) &&
                status.dwProcessId != 0) {
                const UniqueHandle process(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, status.dwProcessId));
                if (process && TerminateProcess(process.get(), 0))
                    WaitForSingleObject(process.get(), 5000);
            }
            DeleteService(opened.get());
        }
        for (int n = 1; n <= 3; ++n)
            WaitFor([&] { return !state(n); }, 5000);
    }
};

} // namespace

TEST_F(ServiceCommand, ARunningServiceIsStoppedWithItsDependentsAndDeleted)
{
    install(1);
    const std::wstring dependsOnFirst = service(1) + L'\0';
    install(2, L"", dependsOnFirst.c_str());

    const ToolResult result = run(deleteCommand(1));
    EXPECT_EQ(result.exitCode, 0u);
    EXPECT_EQ(result.log, RunLogOf({L"Command: DeleteService", L"\tService stopped: \"" + service(2) + L"\"",
                                    L"\tService stopped: \"" + service(1) + L"\"",
                                    L"\tDeleted service: \"" + service(1) + L"\""}));
    EXPECT_FALSE(state(1));
    EXPECT_FALSE(keyExists(1));
    EXPECT_EQ(state(2), DWORD(SERVICE_STOPPED)); // stopped, not deleted
}

TEST_F(ServiceCommand, EachCaseHasItsOutcome)
{
    install(1, L"", nullptr, false); // installed, not running
    // The image lies in the Windows folder: such a service is Windows', whoever installed it.
    install(2, L"", nullptr, false, L"C:\\windows\\system32\\" + service(2) + L".exe");

    const ToolResult result = run(deleteCommand(1) + deleteCommand(2) + deleteCommand(3) +
                                  L"<DeleteService ServiceName=\"\"/><DeleteService ServiceName=\"a\\b\"/>");
    EXPECT_EQ(result.exitCode, 1603u);
    EXPECT_EQ(result.log, RunLogOf({L"Command: DeleteService", L"\tDeleted service: \"" + service(1) + L"\"",
                                    L"Command: DeleteService",
                                    L"\tWindows service cannot be deleted: \"" + service(2) + L"\"",
                                    L"Command: DeleteService", L"\tService cannot be deleted: \"" + service(3) + L"\"",
                                    L"Command: DeleteService", L"Command: DeleteService"}));
    EXPECT_FALSE(state(1));
    EXPECT_EQ(state(2), DWORD(SERVICE_STOPPED));
}

TEST_F(ServiceCommand, AServiceThatDoesNotStopIsDeletedAtTheRestart)
{
    install(1, L"stubborn");
    const ToolResult result = run(deleteCommand(1));
    EXPECT_EQ(result.exitCode, 3010u);
    EXPECT_EQ(result.log, RunLogOf({L"Command: DeleteService",
                                    L"\tService still running, deleted at the restart: \"" + service(1) + L"\""}));
    EXPECT_EQ(state(1), DWORD(SERVICE_RUNNING));
}

TEST_F(ServiceCommand, APreviewListsTheStopAndTheDeletionAndChangesNothing)
{
    install(1);
    const ToolResult result = run(deleteCommand(1), L"/q /preview");
    EXPECT_EQ(result.exitCode, 0u);
    EXPECT_EQ(std::vector<std::wstring>(result.log.begin() + 4, result.log.end() - 1),
              (std::vector<std::wstring>{L"Command: DeleteService", L"\tWould stop service: \"" + service(1) + L"\"",
                                         L"\tWould delete service: \"" + service(1) + L"\""}));
    EXPECT_EQ(state(1), DWORD(SERVICE_RUNNING));
}

TEST_F(ServiceCommand, TheBackupKeepsTheServiceKeyAndRestorePutsItBack)
{
    install(1, L"", nullptr, false);
    SetRegString(HKEY_LOCAL_MACHINE, ServicesKey + service(1) + L"\\Parameters", L"Setting", L"kept", View::Wow64_64);
    const std::wstring key = L"HKEY_LOCAL_MACHINE\\" + ServicesKey + service(1);
    const std::wstring before = ExportedTree(key, View::Wow64_64, workspace.folder());
    ASSERT_FALSE(before.empty());

    const ToolResult result = run(deleteCommand(1), L"/q /backup");
    EXPECT_EQ(result.exitCode, 0u);
    EXPECT_FALSE(keyExists(1));
    ASSERT_EQ(RunRestoreOf(result), 0u);
    EXPECT_EQ(ExportedTree(key, View::Wow64_64, workspace.folder()), before);
    DeleteRegTree(HKEY_LOCAL_MACHINE, ServicesKey + service(1), View::Wow64_64);
}
