#include "commands/registry/registry_access.h"
#include "commands/registry/registry_commands.h"

namespace {

using PathDeletion = bool (*)(std::wstring_view path, RegistryView view, MachineChanges& changes);

// Reads the path attribute, used as written (no placeholders are expanded in it), and the
// "RegView64" flag, deletes what the path names and logs whether that worked.
template <std::size_t DeletedChars, std::size_t FailedChars>
void DeleteByPath(const ScriptElement& element, RunContext& context, const wchar_t* pathAttribute,
                  PathDeletion deleteAt, const wchar_t (&deletedLine)[DeletedChars],
                  const wchar_t (&failedLine)[FailedChars])
{
    const std::wstring path = element.required(pathAttribute);
    const RegistryView view = context.registryView(element.flag(L"RegView64"));
    if (deleteAt(path, view, context.changes()))
        context.log.write(deletedLine, path);
    else
        context.log.write(failedLine, path);
}

} // namespace

CommandOutcome DeleteRegKeyCommand(const ScriptElement& element, RunContext& context)
{
    DeleteByPath(element, context, L"KeyPath", DeleteRegistryKeyPath, L"\tDeleted Regkey: \"%s\"\n",
                 L"\tRegkey cannot be deleted: \"%s\"\n");
    return CommandOutcome::Continue;
}

CommandOutcome DeleteRegValueCommand(const ScriptElement& element, RunContext& context)
{
    DeleteByPath(element, context, L"ValuePath", DeleteRegistryValuePath, L"\tDeleted Regvalue: \"%s\"\n",
                 L"\tRegvalue cannot be deleted: \"%s\"\n");
    return CommandOutcome::Continue;
}
