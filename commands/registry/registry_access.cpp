#include "commands/registry/registry_access.h"

#include "base/text.h"
#include "files/path_guard.h"
#include "files/path_placeholders.h"
#include "registry/key_spelling.h"
#include "registry/registry_guard.h"

namespace {

// Text read as an install folder: at least 2 characters, ending with a backslash, within MAX_PATH,
// and fully qualified (a relative folder would resolve against whatever folder is current). The
// backslash comes first, so that "D:" reads as the drive's root.
std::optional<std::wstring> AsInstallFolder(const std::optional<std::wstring>& text)
{
    if (!text || text->size() < 2)
        return std::nullopt;
    std::wstring folder = WithTrailingBackslash(*text);
    if (folder.size() > MaxPathChars || !IsFullyQualifiedPath(folder))
        return std::nullopt;
    return folder;
}

RegistryKey OpenValueKey(const RegistryValuePath& path, REGSAM access, RegistryView view)
{
    return RegistryKey::Open(RootKeyFromName(path.rootName), path.subKey, access, view);
}

// Walks the uninstall entries whose DisplayName is exactly displayName, in enumeration order,
// until accept returns true for one of them.
template <typename Accept>
bool FindUninstallEntry(const std::wstring& displayName, RegistryView view, const MachineChanges& changes,
                        REGSAM listAccess, Accept accept)
{
    // An empty name would match entries that lack one: it matches nothing.
    if (displayName.empty())
        return false;
    const RegistryKey uninstall = RegistryKey::Open(HKEY_LOCAL_MACHINE, UninstallKeyPath, listAccess, view);
    if (!uninstall)
        return false;
    for (DWORD index = 0; const std::optional<std::wstring> name = uninstall.subKeyName(index); ++index) {
        if (name->empty() || changes.removedEarlier(uninstall, *name))
            continue;
        const RegistryKey entry = uninstall.openChild(*name, KEY_READ);
        if (entry && entry.readString(L"DisplayName", DisplayTextBytes) == displayName && accept(entry))
            return true;
    }
    return false;
}

// The child as itself (a link is the link), to be deleted through its own handle; a key that cannot
// be listed is still opened for deletion, which succeeds when it has no subkeys.
RegistryKey OpenForDeletion(const RegistryKey& parent, const std::wstring& name)
{
    RegistryKey key = parent.openChildOrLink(name, KEY_ALL_ACCESS);
    return key ? std::move(key) : parent.openChildOrLink(name, DELETE);
}

// The tree below a key that is not protected holds no protected key: it is walked unchecked. Each
// key is opened relative to its parent's handle by the name as listed, and deleted through its own
// handle, so no name is looked up again between opening and deleting. A registry link has no
// subkeys of its own: it goes as a link, and what it leads to, outside the tree, stays.
bool DeleteTree(const RegistryKey& key, MachineChanges& changes)
{
    if (!key)
        return false;
    // From child 0: a deleted child gives its place to the next one. A child that a preview leaves
    // in place is passed; one that cannot be deleted ends the loop instead of being tried for
    // ever, and the deletion below then fails.
    DWORD index = 0;
    LONG listing = ERROR_SUCCESS;
    bool childStays = false;
    while (const std::optional<std::wstring> child = key.subKeyName(index, listing)) {
        if (child->empty() || !DeleteTree(OpenForDeletion(key, *child), changes)) {
            childStays = true;
            break;
        }
        if (changes.removedEarlier(key, *child))
            ++index;
    }
    // Listed to the end with every subkey gone: a preview need not count them again.
    return changes.deleteKey(key, !childStays && listing == ERROR_NO_MORE_ITEMS) == ERROR_SUCCESS;
}

// The top of the tree parent\name, opened for deletion; empty when the guards refuse it.
RegistryKey OpenTreeForDeletion(const RegistryKey& parent, const std::wstring& name)
{
    const std::wstring subKey = NormalRegistrySubKey(name);
    if (!parent || subKey.empty() || JudgeRegistryKeyPath(parent.path() + L"\\" + subKey).refused)
        return {};
    // The keys on the way are opened as themselves too: a path through a link other than the
    // system's own opens nothing.
    const std::size_t slash = subKey.rfind(L'\\');
    RegistryKey container;
    if (slash != std::wstring::npos && !(container = parent.openChild(subKey.substr(0, slash), KEY_QUERY_VALUE)))
        return {};
    RegistryKey key = slash == std::wstring::npos ? OpenForDeletion(parent, subKey)
                                                  : OpenForDeletion(container, subKey.substr(slash + 1));
    if (!key)
        return {};
    // A key that is itself a link goes as a link, but not one that leads to a key the guard refuses
    // (the system's own links do) or to a key this program cannot name; any other key as the guard
    // judges it.
    if (key.isLink() && (!key.linkTarget() || JudgeRegistryKeyPath(*key.linkTarget()).refused))
        return {};
    if (!key.isLink() && JudgeRegistryKey(parent, subKey, key).refused)
        return {};
    return key;
}

// Whether a key or a key below it holds a value that this run has not deleted, or is a link
// (which leads elsewhere). Empty when a key of the tree cannot be read.
std::optional<bool> TreeHoldsValues(const RegistryKey& key, const MachineChanges& changes)
{
    if (key.isLink())
        return true;
    DWORD subKeys = 0;
    DWORD values = 0;
    if (RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr, nullptr,
                         nullptr, nullptr) != ERROR_SUCCESS)
        return std::nullopt;
    // A value name holds up to 16,383 characters; none of the data is read.
    for (DWORD index = 0; index < values; ++index) {
        const std::optional<RegistryValue> value = key.valueAt(index, 16384, 0);
        if (!value || !value->fits || !changes.earlierValue(key, value->name).deleted)
            return true;
    }
    for (DWORD index = 0; index < subKeys; ++index) {
        const std::optional<std::wstring> child = key.subKeyName(index);
        if (!child || child->empty())
            return std::nullopt;
        if (changes.removedEarlier(key, *child))
            continue;
        const std::optional<bool> holds = TreeHoldsValues(key.openChildOrLink(*child, KEY_READ), changes);
        if (!holds || *holds)
            return holds;
    }
    return false;
}

// The key a key path names, located in its view (another user's hives included).
std::optional<RegistryKey::Located> LocateKeyPath(std::wstring_view path, RegistryView view)
{
    const std::optional<RegistryKeyPath> split = SplitRegistryKeyPath(path);
    if (!split)
        return std::nullopt;
    return RegistryKey::Locate(RootKeyFromName(split->rootName), split->subKey, view);
}

} // namespace

bool DeleteRegistryTree(const RegistryKey& parent, const std::wstring& name, MachineChanges& changes)
{
    return DeleteTree(OpenTreeForDeletion(parent, name), changes);
}

TreeDeletion DeleteEmptyRegistryTree(const RegistryKey& parent, const std::wstring& name, MachineChanges& changes)
{
    const RegistryKey key = OpenTreeForDeletion(parent, name);
    if (!key)
        return TreeDeletion::NotDeleted;
    const std::optional<bool> holdsValues = TreeHoldsValues(key, changes);
    if (holdsValues && *holdsValues)
        return TreeDeletion::KeptNotEmpty;
    return holdsValues && DeleteTree(key, changes) ? TreeDeletion::Deleted : TreeDeletion::NotDeleted;
}

bool DeleteRegistryValue(const RegistryKey& key, const std::wstring& name, MachineChanges& changes)
{
    return key && !JudgeRegistryValue(key, name).refused && changes.deleteValue(key, name) == ERROR_SUCCESS;
}

namespace {

// The guard's verdict on parent\subKey as it is now: by its path, then, when it is there, by the
// key itself (a link by the key it leads to).
RegistryVerdict TreeVerdict(const RegistryKey& parent, const std::wstring& subKey)
{
    if (RegistryVerdict verdict = JudgeRegistryKeyPath(parent.path() + L"\\" + subKey); verdict.refused)
        return verdict;
    const std::size_t slash = subKey.rfind(L'\\');
    const RegistryKey container = slash == std::wstring::npos ? RegistryKey() : parent.openChild(subKey.substr(0, slash), KEY_QUERY_VALUE);
    const RegistryKey itself = slash == std::wstring::npos ? parent.openChildOrLink(subKey, KEY_READ)
                                                           : container.openChildOrLink(subKey.substr(slash + 1), KEY_READ);
    if (!itself)
        return RegistryVerdict::Allowed();
    if (itself.isLink()) {
        if (!itself.linkTarget() || JudgeRegistryKeyPath(*itself.linkTarget()).refused)
            return RegistryVerdict::Refused(L"a registry link to a key of the system's");
        return RegistryVerdict::Allowed();
    }
    return JudgeRegistryKey(parent, subKey, itself);
}

} // namespace

RegistryFailure RegistryTreeFailure(const RegistryKey& parent, const std::wstring& name, const MachineChanges& changes)
{
    const std::wstring subKey = NormalRegistrySubKey(name);
    if (subKey.empty())
        return {ObjectOutcome::Refused, {}};
    if (!parent)
        return {ObjectOutcome::NotThere, {}};
    if (const RegistryVerdict verdict = JudgeRegistryKeyPath(parent.path() + L"\\" + subKey); verdict.refused)
        return {ObjectOutcome::Refused, verdict.rule};
    if (changes.removedEarlier(parent, subKey) || !parent.openChild(subKey, KEY_READ))
        return {ObjectOutcome::NotThere, {}};
    if (const RegistryVerdict verdict = TreeVerdict(parent, subKey); verdict.refused)
        return {ObjectOutcome::Refused, verdict.rule};
    return {ObjectOutcome::Failed, {}};
}

RegistryFailure RegistryValueFailure(const RegistryKey& key, const std::wstring& name, const MachineChanges& changes)
{
    if (!key || changes.earlierValue(key, name).deleted ||
        RegQueryValueExW(key.get(), name.c_str(), nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        return {ObjectOutcome::NotThere, {}};
    if (const RegistryVerdict verdict = JudgeRegistryValue(key, name); verdict.refused)
        return {ObjectOutcome::Refused, verdict.rule};
    return {ObjectOutcome::Failed, {}};
}

RegistryFailure RegistryKeyPathFailure(std::wstring_view path, RegistryView view, const MachineChanges& changes)
{
    const std::optional<RegistryKeyPath> split = SplitRegistryKeyPath(path);
    const HKEY root = split ? RootKeyFromName(split->rootName) : nullptr;
    if (root == nullptr)
        return {ObjectOutcome::Refused, {}}; // not a path the tool reads: its line says enough
    const RegistryKey::Located key = RegistryKey::Locate(root, split->subKey, view);
    return RegistryTreeFailure(key.root, key.subKey, changes);
}

RegistryFailure RegistryValuePathFailure(std::wstring_view path, RegistryView view, const MachineChanges& changes)
{
    const std::optional<RegistryValuePath> split = SplitRegistryValuePath(path);
    const HKEY root = split ? RootKeyFromName(split->rootName) : nullptr;
    if (root == nullptr)
        return {ObjectOutcome::Refused, {}}; // not a path the tool reads: its line says enough
    return RegistryValueFailure(OpenValueKey(*split, KEY_READ, view), split->valueName, changes);
}

// A refusal is as true in a preview as in a real run. A path the tool cannot read has no rule.
RegistryVerdict JudgeRegistryKeyAt(std::wstring_view path, RegistryView view)
{
    const std::optional<RegistryKeyPath> split = SplitRegistryKeyPath(path);
    const HKEY root = split ? RootKeyFromName(split->rootName) : nullptr;
    if (root == nullptr)
        return RegistryVerdict::Refused(L"not below a root key this tool knows");
    const RegistryKey::Located key = RegistryKey::Locate(root, split->subKey, view);
    const std::wstring subKey = NormalRegistrySubKey(key.subKey);
    if (subKey.empty())
        return RegistryVerdict::Refused(L"it names no key below the root");
    return TreeVerdict(key.root, subKey);
}

RegistryVerdict JudgeRegistryValueAt(std::wstring_view path, RegistryView view)
{
    const std::optional<RegistryValuePath> split = SplitRegistryValuePath(path);
    const HKEY root = split ? RootKeyFromName(split->rootName) : nullptr;
    if (root == nullptr)
        return RegistryVerdict::Refused(L"not below a root key this tool knows");
    const RegistryKey key = OpenValueKey(*split, KEY_READ, view);
    if (!key)
        return JudgeRegistryKeyPath(path.substr(0, path.rfind(L'\\')));
    return JudgeRegistryValue(key, split->valueName);
}

void LogRefusedKey(RunLog& log, const std::wstring& path, const std::wstring& rule)
{
    if (rule.empty())
        log.list(L"\tRegkey cannot be deleted: \"%s\"\n", path);
    else
        log.list(L"\tRegkey cannot be deleted: \"%s\" (refused: %s)\n", path, rule);
}

void LogRefusedValue(RunLog& log, const std::wstring& path, const std::wstring& rule)
{
    if (rule.empty())
        log.list(L"\tRegvalue cannot be deleted: \"%s\"\n", path);
    else
        log.list(L"\tRegvalue cannot be deleted: \"%s\" (refused: %s)\n", path, rule);
}

bool DeleteReportedRegistryTree(const RegistryKey& parent, const std::wstring& name, RunContext& context)
{
    if (DeleteRegistryTree(parent, name, context.changes())) {
        context.reportOutcome(ObjectOutcome::Gone);
        return true;
    }
    const RegistryFailure failure = RegistryTreeFailure(parent, name, context.changes());
    if (failure.outcome == ObjectOutcome::Refused)
        LogRefusedKey(context.log, parent.path() + L"\\" + NormalRegistrySubKey(name), failure.rule);
    context.reportOutcome(failure.outcome);
    return false;
}

bool DeleteReportedRegistryValue(const RegistryKey& key, const std::wstring& name, RunContext& context)
{
    if (DeleteRegistryValue(key, name, context.changes())) {
        context.reportOutcome(ObjectOutcome::Gone);
        return true;
    }
    const RegistryFailure failure = RegistryValueFailure(key, name, context.changes());
    if (failure.outcome == ObjectOutcome::Refused)
        LogRefusedValue(context.log, key.path() + L"\\" + name, failure.rule);
    context.reportOutcome(failure.outcome);
    return false;
}

bool DeleteRegistryKeyPath(std::wstring_view path, RegistryView view, MachineChanges& changes)
{
    const std::optional<RegistryKey::Located> key = LocateKeyPath(path, view);
    return key && DeleteRegistryTree(key->root, key->subKey, changes);
}

TreeDeletion DeleteEmptyRegistryKeyPath(std::wstring_view path, RegistryView view, MachineChanges& changes)
{
    const std::optional<RegistryKey::Located> key = LocateKeyPath(path, view);
    return key ? DeleteEmptyRegistryTree(key->root, key->subKey, changes) : TreeDeletion::NotDeleted;
}

bool DeleteRegistryValuePath(std::wstring_view path, RegistryView view, MachineChanges& changes)
{
    const std::optional<RegistryValuePath> split = SplitRegistryValuePath(path);
    if (!split)
        return false;
    return DeleteRegistryValue(OpenValueKey(*split, KEY_ALL_ACCESS, view), split->valueName, changes);
}

bool RegistryValuePathExists(std::wstring_view path, RegistryView view, const MachineChanges& changes)
{
    const std::optional<RegistryValuePath> split = SplitRegistryValuePath(path);
    const RegistryKey key = split ? OpenValueKey(*split, KEY_QUERY_VALUE, view) : RegistryKey();
    return key && !changes.earlierValue(key, split->valueName).deleted &&
           RegQueryValueExW(key.get(), split->valueName.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

std::optional<std::wstring> ReadRegistryPathValue(std::wstring_view path, RegistryView view)
{
    const std::optional<RegistryValuePath> split = SplitRegistryValuePath(path);
    if (!split)
        return std::nullopt;
    const RegistryKey key = OpenValueKey(*split, KEY_READ, view);
    if (!key)
        return std::nullopt;
    return AsInstallFolder(key.readString(split->valueName, InstallFolderBytes));
}

bool IsProductInstalled(const std::wstring& displayName, RegistryView view, const MachineChanges& changes)
{
    return FindUninstallEntry(displayName, view, changes, KEY_ENUMERATE_SUB_KEYS, [](const RegistryKey&) { return true; });
}

std::optional<std::wstring> ReadInstallLocation(const std::wstring& displayName, RegistryView view,
                                               const MachineChanges& changes)
{
    std::optional<std::wstring> folder;
    FindUninstallEntry(displayName, view, changes, KEY_READ, [&folder](const RegistryKey& entry) {
        folder = AsInstallFolder(entry.readString(L"InstallLocation", InstallFolderBytes));
        return folder.has_value();
    });
    return folder;
}
