#include "base/text.h"
#include "commands/files/file_deletion.h"
#include "commands/registry/registry_access.h"
#include "commands/system/system_commands.h"
#include "commands/system/windows_own.h"
#include "files/path_guard.h"
#include "files/path_placeholders.h"

namespace {

// Where the machine's fonts are registered: a value per font, its data the file's name in the
// Fonts folder or a full path.
constexpr const wchar_t* FontRegistrationKey = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";
// A font may have been added to the session more than once; each removal takes one away.
constexpr int MostSessionRemovals = 16;

bool NamesFontFile(const RegistryValue& value, const std::wstring& fileName, const std::wstring& path)
{
    const std::optional<std::wstring> data = value.text();
    if (!data)
        return false;
    if (EqualsIgnoreCase(*data, fileName))
        return true;
    const std::optional<std::wstring> normal = NormalFullPath(*data);
    return normal && EqualsIgnoreCase(*normal, path);
}

// The registration values that name the file, in the machine's own view (the one the system reads
// at its start).
void DeleteRegistrations(const std::wstring& fileName, const std::wstring& path, RunContext& context)
{
    {
        const RegistryKey key = RegistryKey::Open(HKEY_LOCAL_MACHINE, FontRegistrationKey, KEY_READ | KEY_SET_VALUE,
                                                  context.registryView(true));
        if (!key)
            return;
        SweepValues(key, 16384, MAX_PATH * sizeof(wchar_t) * 2, [&](const RegistryValue& value) {
            if (!NamesFontFile(value, fileName, path) || context.changes().earlierValue(key, value.name).deleted)
                return false;
            const bool deleted = DeleteReportedRegistryValue(key, value.name, context);
            if (deleted)
                context.log.write(L"\tDeleted font registration: \"%s\"\n", value.name);
            else
                context.log.write(L"\tFont registration cannot be deleted: \"%s\"\n", value.name);
            return deleted;
        });
    }
}

void RemoveFromSession(const std::wstring& path, RunContext& context)
{
    if (!context.changes().presentAfterRun(path))
        return;
    int removed = 0;
    while (removed < MostSessionRemovals && context.changes().removeSessionFont(path))
        ++removed;
    if (removed == 0)
        return;
    context.log.write(L"\tFont removed from the session: \"%s\"\n", path);
    context.changes().announceSettingChange(L"Fonts");
}

} // namespace

CommandOutcome DeleteFontCommand(const ScriptElement& element, RunContext& context)
{
    const std::wstring fileName = element.required(L"FileName");
    // A file of the Fonts folder, named without a folder.
    if (fileName.empty() || fileName.find_first_of(L"\\/:") != std::wstring::npos || fileName == L"." ||
        fileName == L"..")
        return CommandOutcome::Continue;
    const std::optional<std::wstring> folder = ExpandPathPlaceholders(L"?FONTS?", context.pathFolders());
    if (!folder || folder->size() + fileName.size() > MaxPathChars)
        return CommandOutcome::Continue;
    const std::wstring path = *folder + fileName;
    // A refusal is as true in a preview as in a real run.
    if (IsWindowsFont(path)) {
        context.log.list(L"\tWindows font cannot be deleted: \"%s\"\n", path);
        context.reportOutcome(ObjectOutcome::Refused);
        return CommandOutcome::Continue;
    }
    RemoveFromSession(path, context);
    DeleteRegistrations(fileName, path, context);
    // Opened from the Fonts folder, where the script names it.
    const ObjectOutcome outcome = DeleteFileWhereNamed(path, *folder, context.changes(), context.restartNeeded).outcome;
    if (outcome == ObjectOutcome::Gone)
        context.log.write(L"\tDeleted font file: \"%s\"\n", path);
    else if (outcome == ObjectOutcome::Deferred)
        context.log.write(L"\tFont file in use, deleted at the restart: \"%s\"\n", path);
    else
        context.log.write(L"\tFont file cannot be deleted: \"%s\"\n", path);
    context.reportOutcome(outcome);
    return CommandOutcome::Continue;
}
