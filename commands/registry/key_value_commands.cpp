#include "commands/registry/registry_access.h"
#include "commands/registry/registry_commands.h"
#include "registry/protected_keys.h"

namespace {

using PathDeletion = TreeDeletion (*)(std::wstring_view path, RegistryView view, MachineChanges& changes);
using FailureOutcome = ObjectOutcome (*)(std::wstring_view path, RegistryView view, const MachineChanges& changes);

// Why a key tree was not deleted: the guard refused it, it was not there, or it stays.
ObjectOutcome KeyFailure(std::wstring_view path, RegistryView view, const MachineChanges& changes)
{
    const std::optional<RegistryKeyPath> split = SplitRegistryKeyPath(path);
    const HKEY root = split ? RootKeyFromName(split->rootName) : nullptr;
    if (root == nullptr)
        return ObjectOutcome::Refused; // an unknown root name is protected
    return RegistryTreeFailure(RegistryKey::Root(root, view), split->subKey, changes);
}

ObjectOutcome ValueFailure(std::wstring_view path, RegistryView view, const MachineChanges& changes)
{
    const std::optional<RegistryValuePath> split = SplitRegistryValuePath(path);
    if (!split)
        return ObjectOutcome::Refused;
    const RegistryKey key = RegistryKey::Open(RootKeyFromName(split->rootName), split->subKey, KEY_READ, view);
    if (!key || changes.earlierValue(key, split->valueName).deleted ||
        RegQueryValueExW(key.get(), split->valueName.c_str(), nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        return ObjectOutcome::NotThere;
    return ObjectOutcome::Failed;
}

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
                  PathDeletion deleteAt, FailureOutcome failure, const wchar_t (&deletedLine)[DeletedChars],
                  const wchar_t (&failedLine)[FailedChars])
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
    const ObjectOutcome outcome = failure(path, view, context.changes());
    // A refusal is as true in a preview as in a real run.
    if (outcome == ObjectOutcome::Refused)
        context.log.list(failedLine, path);
    else
        context.log.write(failedLine, path);
    context.reportOutcome(outcome);
}

} // namespace

CommandOutcome DeleteRegKeyCommand(const ScriptElement& element, RunContext& context)
{
    // "OnlyIfEmpty": the key goes with its empty subkeys only when no key of the tree holds a value.
    const PathDeletion deletion = element.flag(L"OnlyIfEmpty") ? DeleteEmptyRegistryKeyPath : DeleteKeyTree;
    DeleteByPath(element, context, L"KeyPath", deletion, KeyFailure, L"\tDeleted Regkey: \"%s\"\n",
                 L"\tRegkey cannot be deleted: \"%s\"\n");
    return CommandOutcome::Continue;
}

CommandOutcome DeleteRegValueCommand(const ScriptElement& element, RunContext& context)
{
    DeleteByPath(element, context, L"ValuePath", DeleteValue, ValueFailure, L"\tDeleted Regvalue: \"%s\"\n",
                 L"\tRegvalue cannot be deleted: \"%s\"\n");
    return CommandOutcome::Continue;
}
