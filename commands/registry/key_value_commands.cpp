#include "commands/registry/registry_access.h"
#include "commands/registry/registry_commands.h"

namespace {

using PathDeletion = TreeDeletion (*)(std::wstring_view path, RegistryView view, MachineChanges& changes);
using FailureOutcome = RegistryFailure (*)(std::wstring_view path, RegistryView view, const MachineChanges& changes);
using RefusalLine = void (*)(RunLog& log, const std::wstring& path, const std::wstring& rule);

TreeDeletion DeleteKeyTree(std::wstring_view path, RegistryView view, MachineChanges& changes)
{
    return DeleteRegistryKeyPath(path, view, changes) ? TreeDeletion::Deleted : TreeDeletion::NotDeleted;
}

TreeDeletion DeleteValue(std::wstring_view path, RegistryView view, MachineChanges& changes)
{
    return DeleteRegistryValuePath(path, view, changes) ? TreeDeletion::Deleted : TreeDeletion::NotDeleted;
}

// Reads the path attribute, used as written (no placeholders are expanded in it), and the
// "RegView64" flag, deletes what the path names and logs whether that worked.
template <std::size_t DeletedChars, std::size_t FailedChars>
void DeleteByPath(const ScriptElement& element, RunContext& context, const wchar_t* pathAttribute,
                  PathDeletion deleteAt, FailureOutcome failure, RefusalLine refusalLine,
                  const wchar_t (&deletedLine)[DeletedChars], const wchar_t (&failedLine)[FailedChars])
{
    const std::wstring path = element.required(pathAttribute);
    const RegistryView view = context.registryView(element.flag(L"RegView64"));
    switch (deleteAt(path, view, context.changes())) {
    case TreeDeletion::Deleted:
        context.log.write(deletedLine, path);
        context.reportOutcome(ObjectOutcome::Gone);
        return;
    case TreeDeletion::KeptNotEmpty:
        // As true in a preview, judged against what the commands before would have deleted.
        context.log.list(L"\tRegkey kept because it is not empty: \"%s\"\n", path);
        context.reportOutcome(ObjectOutcome::Kept);
        return;
    case TreeDeletion::NotDeleted:
        break;
    }
    const RegistryFailure why = failure(path, view, context.changes());
    if (why.outcome == ObjectOutcome::Refused)
        refusalLine(context.log, path, why.rule);
    else
        context.log.write(failedLine, path);
    context.reportOutcome(why.outcome);
}

} // namespace

CommandOutcome DeleteRegKeyCommand(const ScriptElement& element, RunContext& context)
{
    // "OnlyIfEmpty": the key goes with its empty subkeys only when no key of the tree holds a value.
    const PathDeletion deletion = element.flag(L"OnlyIfEmpty") ? DeleteEmptyRegistryKeyPath : DeleteKeyTree;
    DeleteByPath(element, context, L"KeyPath", deletion, RegistryKeyPathFailure, LogRefusedKey, L"\tDeleted Regkey: \"%s\"\n",
                 L"\tRegkey cannot be deleted: \"%s\"\n");
    return CommandOutcome::Continue;
}

CommandOutcome DeleteRegValueCommand(const ScriptElement& element, RunContext& context)
{
    DeleteByPath(element, context, L"ValuePath", DeleteValue, RegistryValuePathFailure, LogRefusedValue,
                 L"\tDeleted Regvalue: \"%s\"\n",
                 L"\tRegvalue cannot be deleted: \"%s\"\n");
    return CommandOutcome::Continue;
}
