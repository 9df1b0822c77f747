#include "process/caller_chain.h"

#include "base/handles.h"
#include "process/process_protection.h"

#include <map>
#include <optional>

namespace {

// Deeper than any real chain of programs starting programs; ends a loop of ids that the
// system could show.
constexpr std::size_t MaxCallers = 64;

std::optional<FILETIME> CreationTime(HANDLE process)
{
    FILETIME created = {};
    FILETIME exited = {};
    FILETIME kernel = {};
    FILETIME user = {};
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user))
        return std::nullopt;
    return created;
}

bool Same(const FILETIME& a, const FILETIME& b)
{
    return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
}

UniqueHandle OpenToAsk(DWORD processId)
{
    return UniqueHandle(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, processId));
}

// What the system tells of a process through its handle (NtQueryInformationProcess, class
// ProcessBasicInformation; looked up at run time), the id of the process that started it among
// it. The process may have ended since, as long as its handle is held.
struct BasicProcessInformation {
    LONG exitStatus;
    void* environmentBlock;
    ULONG_PTR affinityMask;
    LONG basePriority;
    ULONG_PTR processId;
    ULONG_PTR parentProcessId;
};
using QueryInformationProcessFunction = LONG(NTAPI*)(HANDLE process, int informationClass, void* information,
                                                     ULONG length, ULONG* resultLength);
constexpr int ProcessBasicInformation = 0;

// The parent's id of each process: asked of the process itself where the system can be asked,
// else from the list of the machine's processes.
class ParentIds {
public:
    ParentIds()
        : query_(LibraryFunction<QueryInformationProcessFunction>(GetModuleHandleW(L"ntdll.dll"),
                                                                  "NtQueryInformationProcess"))
    {
        if (query_ == nullptr)
            for (const PROCESSENTRY32W& process : RunningProcesses())
                listed_[process.th32ProcessID] = process.th32ParentProcessID;
    }

    std::optional<DWORD> of(HANDLE process, DWORD processId) const
    {
        if (query_ != nullptr) {
            BasicProcessInformation information = {};
            if (query_(process, ProcessBasicInformation, &information, sizeof(information), nullptr) < 0)
                return std::nullopt;
            return static_cast<DWORD>(information.parentProcessId);
        }
        const auto parent = listed_.find(processId);
        return parent == listed_.end() ? std::nullopt : std::optional<DWORD>(parent->second);
    }

private:
    QueryInformationProcessFunction query_;
    std::map<DWORD, DWORD> listed_;
};

} // namespace

CallerChain CallerChain::OfThisProcess()
{
    const ParentIds parentIds;
    CallerChain chain;
    HANDLE child = GetCurrentProcess();
    DWORD childId = GetCurrentProcessId();
    std::optional<FILETIME> childCreated = CreationTime(child);
    while (childCreated && chain.callers_.size() < MaxCallers) {
        const std::optional<DWORD> parentId = parentIds.of(child, childId);
        if (!parentId || *parentId == 0 || *parentId == childId)
            break;
        Caller caller;
        caller.id = *parentId;
        caller.process = OpenToAsk(caller.id);
        const std::optional<FILETIME> created = caller.process ? CreationTime(caller.process.get()) : std::nullopt;
        if (!created || CompareFileTime(&*created, &*childCreated) > 0)
            break;
        caller.created = *created;
        chain.callers_.push_back(std::move(caller));
        child = chain.callers_.back().process.get();
        childId = *parentId;
        childCreated = created;
    }
    return chain;
}

bool CallerChain::includes(HANDLE process) const
{
    const DWORD id = GetProcessId(process);
    const std::optional<FILETIME> created = CreationTime(process);
    for (const Caller& caller : callers_)
        if (caller.id == id && created && Same(caller.created, *created))
            return true;
    return false;
}

bool CallerChain::includes(DWORD processId) const
{
    const UniqueHandle process = OpenToAsk(processId);
    if (process)
        return includes(process.get());
    for (const Caller& caller : callers_)
        if (caller.id == processId)
            return true;
    return false;
}
