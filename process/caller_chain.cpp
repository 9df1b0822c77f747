#include "process/caller_chain.h"

#include "process/process_protection.h"

#include <map>
#include <optional>

namespace {

// Deeper than any real chain of programs starting programs; ends a loop of ids that the
// snapshot could show.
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

} // namespace

CallerChain CallerChain::OfThisProcessWhenAsked()
{
    CallerChain chain;
    chain.ofThisProcess_ = true;
    return chain;
}

std::vector<CallerChain::Caller> CallerChain::CallersOfThisProcess()
{
    std::map<DWORD, DWORD> parentOf;
    for (const PROCESSENTRY32W& process : RunningProcesses())
        parentOf[process.th32ProcessID] = process.th32ParentProcessID;

    std::vector<Caller> chain;
    std::optional<FILETIME> childCreated = CreationTime(GetCurrentProcess());
    DWORD child = GetCurrentProcessId();
    while (childCreated && chain.size() < MaxCallers) {
        const auto parent = parentOf.find(child);
        if (parent == parentOf.end() || parent->second == 0 || parent->second == child)
            break;
        Caller caller;
        caller.id = parent->second;
        caller.process = OpenToAsk(caller.id);
        const std::optional<FILETIME> created = caller.process ? CreationTime(caller.process.get()) : std::nullopt;
        if (!created || CompareFileTime(&*created, &*childCreated) > 0)
            break;
        caller.created = *created;
        chain.push_back(std::move(caller));
        child = parent->second;
        childCreated = created;
    }
    return chain;
}

const std::vector<CallerChain::Caller>& CallerChain::callers()
{
    if (ofThisProcess_ && !listed_) {
        listed_ = true;
        callers_ = CallersOfThisProcess();
    }
    return callers_;
}

bool CallerChain::includes(HANDLE process)
{
    const DWORD id = GetProcessId(process);
    const std::optional<FILETIME> created = CreationTime(process);
    for (const Caller& caller : callers())
        if (caller.id == id && created && Same(caller.created, *created))
            return true;
    return false;
}

bool CallerChain::includes(DWORD processId)
{
    const UniqueHandle process = OpenToAsk(processId);
    if (process)
        return includes(process.get());
    for (const Caller& caller : callers())
        if (caller.id == processId)
            return true;
    return false;
}
