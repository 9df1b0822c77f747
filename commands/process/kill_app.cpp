#include "commands/process/process_commands.h"

#include "base/handles.h"
#include "base/text.h"
#include "files/path_placeholders.h"
#include "process/process_protection.h"

#include <optional>
#include <string>
#include <vector>

namespace {

// The path of the process's first module that is an ".exe"; none when its modules cannot be
// listed (a 64-bit process seen from this 32-bit one, among others) or none is.
std::optional<std::wstring> ExecutablePathOf(DWORD processId)
{
    const UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, processId));
    if (!snapshot)
        return std::nullopt;
    MODULEENTRY32W module = {};
    module.dwSize = sizeof(module);
    for (BOOL more = Module32FirstW(snapshot.get(), &module); more; more = Module32NextW(snapshot.get(), &module))
        if (EqualsIgnoreCase(ExtensionOf(module.szExePath), L".exe"))
            return std::wstring(module.szExePath);
    return std::nullopt;
}

template <typename Matches>
void KillEvery(Matches matches, const std::wstring& logged, RunContext& context)
{
    for (const PROCESSENTRY32W& process : RunningProcesses()) {
        if (!matches(process))
            continue;
        if (IsProtectedProcess(process)) {
            context.reportOutcome(ObjectOutcome::Refused);
        } else if (context.callers.includes(process.th32ProcessID)) {
            // A program that started the tool waits for its end, and would never get its exit code.
            context.log.list(L"\tProcess that started the tool cannot be ended: \"%s\"\n", logged);
            context.reportOutcome(ObjectOutcome::Refused);
        } else if (context.changes().endProcess(process.th32ProcessID, logged)) {
            context.log.write(L"\tKilled process: \"%s\"\n", logged);
            context.reportOutcome(ObjectOutcome::Gone);
        } else {
            context.reportOutcome(ObjectOutcome::Failed);
        }
    }
}

} // namespace

CommandOutcome KillAppCommand(const ScriptElement& element, RunContext& context)
{
    if (const std::optional<std::wstring> fullPath = element.attribute(L"ExeFullPath")) {
        const std::optional<std::wstring> path = ExpandPathPlaceholders(*fullPath, context.pathFolders());
        if (!path)
            return CommandOutcome::Continue;
        KillEvery(
            [&path](const PROCESSENTRY32W& process) {
                const std::optional<std::wstring> executable = ExecutablePathOf(process.th32ProcessID);
                return executable && EqualsIgnoreCase(*executable, *path);
            },
            *path, context);
    } else if (const std::optional<std::wstring> name = element.attribute(L"ExeName")) {
        KillEvery([&name](const PROCESSENTRY32W& process) { return EqualsIgnoreCase(process.szExeFile, *name); },
                  *name, context);
    }
    return CommandOutcome::Continue;
}
