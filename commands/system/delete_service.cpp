#include "base/handles.h"
#include "base/text.h"
#include "commands/process/responsive_wait.h"
#include "commands/system/system_commands.h"
#include "commands/system/windows_own.h"

#include <vector>

namespace {

constexpr const wchar_t* ServicesKeyPath = L"SYSTEM\\CurrentControlSet\\Services\\";
// How long a service may take to stop, and how often it is asked meanwhile.
constexpr ULONGLONG StopLimitMs = 20000;
constexpr DWORD StopPollMs = 200;
constexpr DWORD ServiceAccess = SERVICE_STOP | SERVICE_QUERY_STATUS | SERVICE_QUERY_CONFIG |
                                SERVICE_ENUMERATE_DEPENDENTS | DELETE;

std::optional<DWORD> StateOf(SC_HANDLE service)
{
    SERVICE_STATUS_PROCESS status = {};
    DWORD needed = 0;
    if (!QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status), sizeof(status),
                              &needed))
        return std::nullopt;
    return status.dwCurrentState;
}

// The image the service manager starts for the service; empty when it cannot be read.
std::optional<std::wstring> ConfiguredImage(SC_HANDLE service)
{
    DWORD needed = 0;
    QueryServiceConfigW(service, nullptr, 0, &needed);
    if (needed == 0)
        return std::nullopt;
    std::vector<BYTE> buffer(needed);
    auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
    if (!QueryServiceConfigW(service, config, needed, &needed))
        return std::nullopt;
    return std::wstring(config->lpBinaryPathName != nullptr ? config->lpBinaryPathName : L"");
}

bool IsWindowsService(SC_HANDLE service)
{
    const std::optional<std::wstring> image = ConfiguredImage(service);
    return !image || IsWindowsImage(*image);
}

// The running services that depend on this one, each opened to be stopped.
struct Dependent {
    std::wstring name;
    UniqueServiceHandle handle;
};
std::optional<std::vector<Dependent>> ActiveDependents(SC_HANDLE manager, SC_HANDLE service)
{
    DWORD needed = 0;
    DWORD count = 0;
    std::vector<Dependent> dependents;
    if (EnumDependentServicesW(service, SERVICE_ACTIVE, nullptr, 0, &needed, &count))
        return dependents;
    if (GetLastError() != ERROR_MORE_DATA)
        return std::nullopt;
    std::vector<BYTE> buffer(needed);
    auto* entries = reinterpret_cast<ENUM_SERVICE_STATUSW*>(buffer.data());
    if (!EnumDependentServicesW(service, SERVICE_ACTIVE, entries, needed, &needed, &count))
        return std::nullopt;
    for (DWORD i = 0; i < count; ++i) {
        UniqueServiceHandle handle(OpenServiceW(manager, entries[i].lpServiceName, ServiceAccess));
        if (!handle)
            return std::nullopt;
        dependents.push_back({entries[i].lpServiceName, std::move(handle)});
    }
    return dependents;
}

// Asks the service to stop and waits, within the limit, the progress dialog answering meanwhile.
// True when it is stopped (or, in a preview, would have been asked to stop).
bool StopAndWait(SC_HANDLE service, const std::wstring& name, RunContext& context)
{
    const std::optional<DWORD> state = StateOf(service);
    if (state == DWORD(SERVICE_STOPPED))
        return true;
    if (!state || (*state != SERVICE_STOP_PENDING && !context.changes().stopService(service, name)))
        return false;
    if (context.changes().stoppedInRun(name))
        return true;
    const UniqueHandle pause(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    const ULONGLONG start = GetTickCount64();
    while (StateOf(service) != DWORD(SERVICE_STOPPED)) {
        if (GetTickCount64() - start >= StopLimitMs || !pause)
            return false;
        WaitWhileAnswering(pause.get(), StopPollMs);
    }
    context.log.write(L"\tService stopped: \"%s\"\n", name);
    return true;
}

// A service marked for deletion goes once it has stopped: at the latest at the restart.
ObjectOutcome DeleteStoppedOrNot(SC_HANDLE service, const std::wstring& name, bool stopped, RunContext& context)
{
    const RegistryKey key = RegistryKey::Open(HKEY_LOCAL_MACHINE, ServicesKeyPath + name, KEY_READ,
                                              context.registryView(true));
    const DWORD status = context.changes().deleteService(service, name, key);
    if (status != ERROR_SUCCESS && status != ERROR_SERVICE_MARKED_FOR_DELETE)
        return ObjectOutcome::Failed;
    if (status == ERROR_SUCCESS && (stopped || StateOf(service) == DWORD(SERVICE_STOPPED) ||
                                    context.changes().stoppedInRun(name)))
        return ObjectOutcome::Gone;
    context.restartNeeded = true;
    return ObjectOutcome::Deferred;
}

ObjectOutcome DeleteNamedService(const std::wstring& name, RunContext& context)
{
    const UniqueServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    if (!manager)
        return ObjectOutcome::Failed;
    const UniqueServiceHandle service(OpenServiceW(manager.get(), name.c_str(), ServiceAccess));
    if (!service)
        return GetLastError() == ERROR_SERVICE_DOES_NOT_EXIST ? ObjectOutcome::NotThere : ObjectOutcome::Failed;
    // A refusal is as true in a preview as in a real run.
    if (IsWindowsService(service.get())) {
        context.log.list(L"\tWindows service cannot be deleted: \"%s\"\n", name);
        return ObjectOutcome::Refused;
    }
    std::optional<std::vector<Dependent>> dependents = ActiveDependents(manager.get(), service.get());
    if (!dependents)
        return ObjectOutcome::Failed;
    for (const Dependent& dependent : *dependents)
        if (IsWindowsService(dependent.handle.get())) {
            context.log.list(L"\tService cannot be stopped, a Windows service depends on it: \"%s\"\n", name);
            return ObjectOutcome::Refused;
        }
    bool stopped = true;
    for (const Dependent& dependent : *dependents)
        stopped = StopAndWait(dependent.handle.get(), dependent.name, context) && stopped;
    stopped = stopped && StopAndWait(service.get(), name, context);
    return DeleteStoppedOrNot(service.get(), name, stopped, context);
}

} // namespace

CommandOutcome DeleteServiceCommand(const ScriptElement& element, RunContext& context)
{
    const std::wstring name = element.required(L"ServiceName");
    // A service's name is one key below Services.
    if (name.empty() || name.find_first_of(L"\\/") != std::wstring::npos)
        return CommandOutcome::Continue;
    const ObjectOutcome outcome = DeleteNamedService(name, context);
    switch (outcome) {
    case ObjectOutcome::Gone:
        context.log.write(L"\tDeleted service: \"%s\"\n", name);
        break;
    case ObjectOutcome::Deferred:
        context.log.write(L"\tService still running, deleted at the restart: \"%s\"\n", name);
        break;
    case ObjectOutcome::Refused:
        break;
    default:
        context.log.write(L"\tService cannot be deleted: \"%s\"\n", name);
        break;
    }
    context.reportOutcome(outcome);
    return CommandOutcome::Continue;
}
