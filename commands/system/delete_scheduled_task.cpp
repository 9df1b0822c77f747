#include "base/com.h"
#include "base/text.h"
#include "commands/system/system_commands.h"
#include "commands/system/windows_own.h"

#include <taskschd.h>

namespace {

// The Task Scheduler's class, which the SDK's libraries would otherwise have to supply.
constexpr CLSID TaskSchedulerClass = {0x0f87369f, 0xa4e5, 0x4cfc, {0xbd, 0x3e, 0x73, 0xe6, 0x15, 0x45, 0x72, 0xdd}};

bool IsNotThere(HRESULT result)
{
    return result == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) || result == HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
}

// "\Folder\Task" split into its folder ("\Folder", "\" for the root) and its name.
struct TaskPath {
    std::wstring folder;
    std::wstring name;
    std::wstring full() const { return folder == L"\\" ? folder + name : folder + L"\\" + name; }
};

std::optional<TaskPath> SplitTaskPath(std::wstring text)
{
    if (text.empty() || text.front() != L'\\')
        text.insert(0, 1, L'\\');
    const std::size_t slash = text.rfind(L'\\');
    TaskPath path{slash == 0 ? L"\\" : text.substr(0, slash), text.substr(slash + 1)};
    // Every folder on the way has a name.
    if (path.name.empty() || text.find(L"\\\\") != std::wstring::npos || text.find(L'/') != std::wstring::npos)
        return std::nullopt;
    return path;
}

ComPtr<ITaskFolder> FolderAt(ITaskService* scheduler, const std::wstring& path, HRESULT& result)
{
    ComPtr<ITaskFolder> folder;
    const Bstr name(path);
    result = scheduler->GetFolder(name.get(), folder.put());
    return folder;
}

// False when the folder is seen to hold a folder, or a task besides the one this run deleted.
// Where the tasks cannot be counted, the deletion of the folder, which refuses one that is not
// empty, decides.
bool HoldsNothingElse(ITaskFolder* folder, const std::wstring& deleted)
{
    ComPtr<ITaskFolderCollection> folders;
    LONG count = 0;
    if (FAILED(folder->GetFolders(0, folders.put())) || FAILED(folders->get_Count(&count)) || count != 0)
        return false;
    ComPtr<IRegisteredTaskCollection> tasks;
    if (FAILED(folder->GetTasks(TASK_ENUM_HIDDEN, tasks.put())))
        return false;
    if (FAILED(tasks->get_Count(&count)))
        return true;
    for (LONG index = 1; index <= count; ++index) {
        ComPtr<IRegisteredTask> task;
        const Variant at(static_cast<long>(index));
        Bstr name;
        if (FAILED(tasks->get_Item(at.get(), task.put())) || !task || FAILED(task->get_Name(name.put())) ||
            !EqualsIgnoreCase(name.str(), deleted))
            return false;
    }
    return true;
}

// The folders the task leaves empty, from its own upwards, short of the root and Windows' own.
void DeleteEmptyFolders(ITaskService* scheduler, TaskPath task, RunContext& context)
{
    std::wstring deleted = task.name;
    while (task.folder != L"\\" && !IsWindowsTaskFolder(task.folder)) {
        HRESULT result = S_OK;
        const ComPtr<ITaskFolder> folder = FolderAt(scheduler, task.folder, result);
        if (!folder || !HoldsNothingElse(folder.get(), deleted))
            return;
        const std::optional<TaskPath> asTask = SplitTaskPath(task.folder);
        const ComPtr<ITaskFolder> parent = asTask ? FolderAt(scheduler, asTask->folder, result) : ComPtr<ITaskFolder>();
        if (!parent || FAILED(context.changes().deleteTaskFolder(parent.get(), asTask->name, task.folder)))
            return;
        context.log.write(L"\tDeleted task folder: \"%s\"\n", task.folder);
        deleted = asTask->name;
        task = *asTask;
    }
}

ObjectOutcome DeleteTask(const TaskPath& path, RunContext& context)
{
    ComPtr<ITaskService> scheduler;
    if (FAILED(CoCreateInstance(TaskSchedulerClass, nullptr, CLSCTX_INPROC_SERVER, __uuidof(ITaskService),
                                scheduler.putVoid())))
        return ObjectOutcome::Failed;
    const Variant none;
    if (FAILED(scheduler->Connect(none.get(), none.get(), none.get(), none.get())))
        return ObjectOutcome::Failed;
    HRESULT result = S_OK;
    const ComPtr<ITaskFolder> folder = FolderAt(scheduler.get(), path.folder, result);
    if (!folder)
        return IsNotThere(result) ? ObjectOutcome::NotThere : ObjectOutcome::Failed;
    ComPtr<IRegisteredTask> task;
    const Bstr name(path.name);
    result = folder->GetTask(name.get(), task.put());
    if (FAILED(result) || !task)
        return IsNotThere(result) ? ObjectOutcome::NotThere : ObjectOutcome::Failed;
    Bstr definition;
    if (FAILED(task->get_Xml(definition.put())))
        definition.put();
    if (FAILED(context.changes().deleteScheduledTask(folder.get(), path.name, path.full(), definition.str())))
        return ObjectOutcome::Failed;
    context.log.write(L"\tDeleted scheduled task: \"%s\"\n", path.full());
    DeleteEmptyFolders(scheduler.get(), path, context);
    return ObjectOutcome::Gone;
}

} // namespace

CommandOutcome DeleteScheduledTaskCommand(const ScriptElement& element, RunContext& context)
{
    const std::optional<TaskPath> path = SplitTaskPath(element.required(L"TaskName"));
    if (!path)
        return CommandOutcome::Continue;
    // A refusal is as true in a preview as in a real run.
    if (IsWindowsTaskFolder(path->folder)) {
        context.log.list(L"\tWindows task cannot be deleted: \"%s\"\n", path->full());
        context.reportOutcome(ObjectOutcome::Refused);
        return CommandOutcome::Continue;
    }
    const ObjectOutcome outcome = DeleteTask(*path, context);
    if (outcome != ObjectOutcome::Gone)
        context.log.write(L"\tScheduled task cannot be deleted: \"%s\"\n", path->full());
    context.reportOutcome(outcome);
    return CommandOutcome::Continue;
}
