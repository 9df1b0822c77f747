#include "base/handles.h"
#include "base/text.h"
#include "commands/process/responsive_wait.h"
#include "commands/system/system_commands.h"
#include "registry/registry_guard.h"

#include <algorithm>
#include <cwchar>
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

// Judged by the image the service manager starts, not the key's text: one without an image, or
// whose image cannot be read, is the system's to place.
bool IsWindowsService(SC_HANDLE service)
{
    const std::optional<std::wstring> image = ConfiguredImage(service);
    return !image || image->empty() || RunsFromWindowsFolder(*image);
}

// The services another one needs started first: as its configuration names them, and as its key
// under Services does (the store of the service manager, whose answer not every manager fills
// in). Groups ("+...") are left out.
std::vector<std::wstring> DependenciesOf(SC_HANDLE service, const std::wstring& name, RegistryView view)
{
    std::vector<std::wstring> names;
    const auto addList = [&](const wchar_t* list, std::size_t chars) {
        for (std::size_t at = 0; at < chars && list[at] != L'\0';) {
            const std::size_t length = wcsnlen(list + at, chars - at);
            if (list[at] != SC_GROUP_IDENTIFIER)
                names.emplace_back(list + at, length);
            at += length + 1;
        }
    };
    DWORD needed = 0;
    QueryServiceConfigW(service, nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed);
    auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
    if (needed != 0 && QueryServiceConfigW(service, config, needed, &needed) && config->lpDependencies != nullptr)
        addList(config->lpDependencies, (buffer.data() + buffer.size() - reinterpret_cast<BYTE*>(config->lpDependencies)) /
                                            sizeof(wchar_t));
    const RegistryKey key = RegistryKey::Open(HKEY_LOCAL_MACHINE, ServicesKeyPath + name, KEY_READ, view);
    for (DWORD index = 0; key;) {
        const std::optional<RegistryValue> value = key.valueAt(index++, 64, 16384);
        if (!value)
            break;
        if (value->fits && value->type == REG_MULTI_SZ && EqualsIgnoreCase(value->name, L"DependOnService"))
            addList(reinterpret_cast<const wchar_t*>(value->data.data()), value->data.size() / sizeof(wchar_t));
    }
    return names;
}

// The running services that depend on this one, directly or through others, each opened to be
// stopped, those furthest from it first. Found from every running service's configuration, which
// every service manager gives (not every one lists a service's dependents).
struct Dependent {
    std::wstring name;
    UniqueServiceHandle handle;
};
std::optional<std::vector<Dependent>> ActiveDependents(SC_HANDLE manager, const std::wstring& name, RegistryView view)
{
    DWORD needed = 0;
    DWORD count = 0;
    DWORD resume = 0;
    std::vector<BYTE> buffer;
    while (!EnumServicesStatusExW(manager, SC_ENUM_PROCESS_INFO, SERVICE_WIN32, SERVICE_ACTIVE,
                                  buffer.empty() ? nullptr : buffer.data(), static_cast<DWORD>(buffer.size()),
                                  &needed, &count, &resume, nullptr)) {
        if (GetLastError() != ERROR_MORE_DATA || needed <= buffer.size())
            return std::nullopt;
        buffer.resize(needed);
        resume = 0;
    }
    struct Running {
        std::wstring name;
        std::vector<std::wstring> dependencies;
    };
    std::vector<Running> running;
    const auto* entries = reinterpret_cast<const ENUM_SERVICE_STATUS_PROCESSW*>(buffer.data());
    for (DWORD i = 0; i < count; ++i) {
        const UniqueServiceHandle service(OpenServiceW(manager, entries[i].lpServiceName, SERVICE_QUERY_CONFIG));
        if (service)
            running.push_back({entries[i].lpServiceName,
                               DependenciesOf(service.get(), entries[i].lpServiceName, view)});
    }
    // The service itself first, then each dependent found, until no more are found.
    std::vector<std::wstring> found;
    const auto isFound = [&](const std::wstring& service) {
        return EqualsIgnoreCase(service, name) ||
               std::any_of(found.begin(), found.end(), [&](const std::wstring& f) { return EqualsIgnoreCase(f, service); });
    };
    for (std::size_t at = 0; at <= found.size(); ++at) {
        const std::wstring needed = at == 0 ? name : found[at - 1];
        for (const Running& service : running)
            if (!isFound(service.name) &&
                std::any_of(service.dependencies.begin(), service.dependencies.end(),
                            [&](const std::wstring& dependency) { return EqualsIgnoreCase(dependency, needed); }))
                found.push_back(service.name);
    }
    std::vector<Dependent> dependents;
    for (auto dependent = found.rbegin(); dependent != found.rend(); ++dependent) {
        UniqueServiceHandle handle(OpenServiceW(manager, dependent->c_str(), ServiceAccess));
        if (!handle)
            return std::nullopt;
        dependents.push_back({*dependent, std::move(handle)});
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
    const UniqueServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT | SC_MANAGER_ENUMERATE_SERVICE));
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
    std::optional<std::vector<Dependent>> dependents = ActiveDependents(manager.get(), name, context.registryView(true));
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
