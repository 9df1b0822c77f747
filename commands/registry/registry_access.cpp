#include "commands/registry/registry_access.h"

#include "base/text.h"
#include "files/path_guard.h"
#include "files/path_placeholders.h"
#include "registry/protected_keys.h"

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

// The tree below a key that is not protected holds no protected key: it is walked unchecked.
bool DeleteTree(const RegistryKey& parent, const std::wstring& name, MachineChanges& changes)
{
    if (name.empty())
        return false;
    // A registry link is not walked: what it leads to lies outside the tree.
    if (const RegistryKey key = parent.openChildOrLink(name, KEY_ALL_ACCESS)) {
        // From child 0: a deleted child gives its place to the next one. A child still there after
        // its deletion succeeded (a preview leaves it) is passed; one that cannot be deleted ends
        // the loop instead of being tried for ever, and the delete below then fails.
        DWORD index = 0;
        while (const std::optional<std::wstring> child = key.subKeyName(index)) {
            if (!DeleteTree(key, *child, changes))
                break;
            if (key.subKeyName(index) == child)
                ++index;
        }
    }
    return changes.deleteKey(parent, name) == ERROR_SUCCESS;
}

} // namespace

bool DeleteRegistryTree(const RegistryKey& parent, const std::wstring& name, MachineChanges& changes)
{
    const std::wstring subKey = NormalRegistrySubKey(name);
    if (!parent || subKey.empty() || IsProtectedRegistryKey(parent.path() + L"\\" + subKey))
        return false;
    return DeleteTree(parent, subKey, changes);
}

bool DeleteRegistryKeyPath(std::wstring_view path, RegistryView view, MachineChanges& changes)
{
    const std::optional<RegistryKeyPath> split = SplitRegistryKeyPath(path);
    return split && DeleteRegistryTree(RegistryKey::Root(RootKeyFromName(split->rootName), view), split->subKey, changes);
}

bool DeleteRegistryValuePath(std::wstring_view path, RegistryView view, MachineChanges& changes)
{
    const std::optional<RegistryValuePath> split = SplitRegistryValuePath(path);
    if (!split)
        return false;
    const RegistryKey key = OpenValueKey(*split, KEY_ALL_ACCESS, view);
    return key && changes.deleteValue(key, split->valueName) == ERROR_SUCCESS;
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
