// DeleteScheduledTask through the real executable, on tasks of the test's own registered with the
// system's schtasks; what is left is asked of the Task Scheduler.
#include "base/com.h"
#include "tests/changes/reg_exports.h"
#include "tests/system/restore_backup.h"
#include "tests/support/test_files.h"
#include "tests/support/tool_run.h"

#include <taskschd.h>

#include <gtest/gtest.h>

namespace {

constexpr CLSID TaskSchedulerClass = {0x0f87369f, 0xa4e5, 0x4cfc, {0xbd, 0x3e, 0x73, 0xe6, 0x15, 0x45, 0x72, 0xdd}};

const wchar_t* const Definition =
    L"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n"
    L"<Task version=\"1.2\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">\r\n"
    L"  <RegistrationInfo><Description>Acme updater</Description></RegistrationInfo>\r\n"
    L"  <Triggers><LogonTrigger><Enabled>true</Enabled></LogonTrigger></Triggers>\r\n"
    L"  <Actions Context=\"Author\"><Exec><Command>C:\\Acme\\update.exe</Command></Exec></Actions>\r\n"
    L"</Task>\r\n";

class ScheduledTaskCommand : public testing::Test {
protected:
    void SetUp() override { clean(); }
    void TearDown() override { clean(); }

    std::wstring folder() const { return L"\\qvx" + name; }

    void registerTask(const std::wstring& path) const
    {
        const std::wstring file = workspace.folder() + L"task.xml";
        std::string bytes = "\xff\xfe";
        bytes.append(reinterpret_cast<const char*>(Definition), std::wcslen(Definition) * sizeof(wchar_t));
        WriteFileBytes(file, bytes);
        ASSERT_EQ(RunAndWait(L"C:\\windows\\system32\\schtasks.exe /create /xml \"" + file + L"\" /tn \"" + path + L"\""),
                  0u);
        ASSERT_TRUE(taskExists(path));
    }

    ComPtr<ITaskService> scheduler() const
    {
        ComPtr<ITaskService> service;
        const Variant none;
        if (FAILED(CoCreateInstance(TaskSchedulerClass, nullptr, CLSCTX_INPROC_SERVER, __uuidof(ITaskService),
                                    service.putVoid())) ||
            FAILED(service->Connect(none.get(), none.get(), none.get(), none.get())))
            service.reset();
        return service;
    }
    ComPtr<ITaskFolder> taskFolder(const std::wstring& path) const
    {
        ComPtr<ITaskFolder> found;
        const ComPtr<ITaskService> service = scheduler();
        const Bstr name(path);
        if (service)
            service->GetFolder(name.get(), found.put());
        return found;
    }
    bool taskExists(const std::wstring& path) const
    {
        const std::size_t slash = path.rfind(L'\\');
        const ComPtr<ITaskFolder> parent = taskFolder(slash == 0 ? L"\\" : path.substr(0, slash));
        ComPtr<IRegisteredTask> task;
        const Bstr name(path.substr(slash + 1));
        return parent && SUCCEEDED(parent->GetTask(name.get(), task.put())) && task;
    }

    ToolResult run(const std::wstring& commands, const std::wstring& switches = L"/q") const
    {
        workspace.writeScript(Script(L"Demo", Product(L"P", commands)));
        return workspace.run(switches);
    }
    static std::wstring DeleteCommand(const std::wstring& task)
    {
        return L"<DeleteScheduledTask TaskName=\"" + task + L"\"/>";
    }

    const ComApartment com;
    const std::wstring name = CurrentTestName();
    ToolWorkspace workspace{name};

private:
    void clean() const
    {
        for (const std::wstring& task : {folder() + L"\\Updater", folder() + L"\\Other", folder() + L"\\Sub\\Updater",
                                         L"\\Microsoft\\Windows\\qvx" + name, L"\\qvx" + name + L"Top"})
            if (taskExists(task))
                RunAndWait(L"C:\\windows\\system32\\schtasks.exe /delete /tn \"" + task + L"\" /f");
        // Windows' own folders, which a test made, go only when they are empty.
        for (const std::wstring& path : {folder() + L"\\Sub", folder(), std::wstring(L"\\Microsoft\\Windows"),
                                         std::wstring(L"\\Microsoft")}) {
            const std::size_t slash = path.rfind(L'\\');
            const ComPtr<ITaskFolder> parent = taskFolder(slash == 0 ? L"\\" : path.substr(0, slash));
            const Bstr leaf(path.substr(slash + 1));
            if (parent)
                parent->DeleteFolder(leaf.get(), 0);
        }
    }
};

} // namespace

TEST_F(ScheduledTaskCommand, TheTaskGoesAndTheFoldersItLeavesEmpty)
{
    registerTask(folder() + L"\\Sub\\Updater");
    registerTask(folder() + L"\\Other");
    registerTask(L"\\qvx" + name + L"Top");
    const ToolResult result = run(DeleteCommand(folder() + L"\\Sub\\Updater") + DeleteCommand(L"qvx" + name + L"Top") +
                                  DeleteCommand(folder() + L"\\Absent") + DeleteCommand(L"\\qvx" + name + L"None\\x") +
                                  DeleteCommand(L"") + DeleteCommand(folder() + L"\\\\x"));
    EXPECT_EQ(result.exitCode, 0u);
    EXPECT_EQ(result.log, RunLogOf({
                              L"Command: DeleteScheduledTask",
                              L"\tDeleted scheduled task: \"" + folder() + L"\\Sub\\Updater\"",
                              L"\tDeleted task folder: \"" + folder() + L"\\Sub\"",
                              L"Command: DeleteScheduledTask",
                              L"\tDeleted scheduled task: \"\\qvx" + name + L"Top\"",
                              L"Command: DeleteScheduledTask",
                              L"\tScheduled task cannot be deleted: \"" + folder() + L"\\Absent\"",
                              L"Command: DeleteScheduledTask",
                              L"\tScheduled task cannot be deleted: \"\\qvx" + name + L"None\\x\"",
                              L"Command: DeleteScheduledTask",
                              L"Command: DeleteScheduledTask",
                          }));
    EXPECT_FALSE(taskExists(folder() + L"\\Sub\\Updater"));
    EXPECT_FALSE(taskFolder(folder() + L"\\Sub"));
    EXPECT_TRUE(taskExists(folder() + L"\\Other")); // its folder stays with it
}

TEST_F(ScheduledTaskCommand, ATaskOfWindowsOwnFoldersIsRefused)
{
    registerTask(L"\\Microsoft\\Windows\\qvx" + name);
    const ToolResult result = run(DeleteCommand(L"\\microsoft\\Windows\\qvx" + name));
    EXPECT_EQ(result.exitCode, 1603u);
    EXPECT_EQ(result.log, RunLogOf({L"Command: DeleteScheduledTask",
                                    L"\tWindows task cannot be deleted: \"\\microsoft\\Windows\\qvx" + name + L"\""}));
    EXPECT_TRUE(taskExists(L"\\Microsoft\\Windows\\qvx" + name));
}

TEST_F(ScheduledTaskCommand, APreviewListsTheTaskAndABackupRegistersItAgain)
{
    registerTask(folder() + L"\\Updater");
    const ToolResult preview = run(DeleteCommand(folder() + L"\\Updater"), L"/q /preview");
    EXPECT_EQ(preview.exitCode, 0u);
    EXPECT_EQ(std::vector<std::wstring>(preview.log.begin() + 4, preview.log.end() - 1),
              (std::vector<std::wstring>{L"Command: DeleteScheduledTask",
                                         L"\tWould delete scheduled task: \"" + folder() + L"\\Updater\"",
                                         L"\tWould delete task folder: \"" + folder() + L"\""}));
    EXPECT_TRUE(taskExists(folder() + L"\\Updater"));

    const ToolResult backup = run(DeleteCommand(folder() + L"\\Updater"), L"/q /backup");
    EXPECT_EQ(backup.exitCode, 0u);
    EXPECT_FALSE(taskExists(folder() + L"\\Updater"));
    ASSERT_EQ(RunRestoreOf(backup), 0u);
    EXPECT_TRUE(taskExists(folder() + L"\\Updater"));
}
