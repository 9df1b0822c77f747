#include "registry/registry_access.h"

#include "app/text.h"
#include "files/path_guard.h"
#include "registry/protected_keys.h"
#include "script/path_placeholders.h"

namespace {

// Text read as an install folder: at least 2 characters, ending with a backslash, within MAX_PATH,
// and fully qualified (a relative folder would resolve against whatever folder is current).
std::optional<std::wstring> AsInstallFolder(const std::optional<std::wstring>& text)
{
    if (!text || text->size() < 2 || !IsFullyQualifiedPath(*text))
        return std::nullopt;
    std::wstring folder = WithTrailingBackslash(*text);
    if (folder.size() > MaxPathChars)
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
bool FindUninstallEntry(const std::wstring& displayName, RegistryView view, REGSAM listAccess, Accept accept)
{
    const RegistryKey uninstall = RegistryKey::Open(HKEY_LOCAL_MACHINE, UninstallKeyPath, listAccess, view);
    if (!uninstall)
        return false;
    for (DWORD index = 0; const std::optional<std::wstring> name = uninstall.subKeyName(index); ++index) {
        if (name->empty())
            continue;
        const RegistryKey entry = uninstall.openChild(*name, KEY_READ);
        if (entry && entry.readString(L"DisplayName", DisplayTextBytes) == displayName && accept(entry))
            return true;
    }
    return false;
}

// The tree below a key that is not protected holds no protected key: it is walked unchecked.
bool DeleteTree(HKEY parent, const std::wstring& name, RegistryView view)
{
    if (name.empty())
        return false;
    if (const RegistryKey key = RegistryKey::Open(parent, name, KEY_ALL_ACCESS, view)) {
        // Always child 0: each pass deletes it. A child that stays ends the loop instead of
        // being tried for ever, and the delete below then fails.
        while (const std::optional<std::wstring> child = key.subKeyName(0))
            if (!DeleteTree(key.get(), *child, view))
                break;
    }
    return view.deleteSubKey(parent, name) == ERROR_SUCCESS;
}

} // namespace

bool DeleteRegistryTree(HKEY parent, const std::wstring& name, RegistryView view)
{
    const std::wstring subKey = NormalRegistrySubKey(name);
    if (parent == nullptr || subKey.empty())
        return false;
    const std::optional<std::wstring> parentPath = RegistryPathOfKey(parent);
    if (!parentPath || IsProtectedRegistryKey(*parentPath + L"\\" + subKey))
        return false;
    return DeleteTree(parent, subKey, view);
}

bool DeleteRegistryKeyPath(std::wstring_view path, RegistryView view)
{
    const std::optional<RegistryKeyPath> split = SplitRegistryKeyPath(path);
    return split && DeleteRegistryTree(RootKeyFromName(split->rootName), split->subKey, view);
}

bool DeleteRegistryValuePath(std::wstring_view path, RegistryView view)
{
    const std::optional<RegistryValuePath> split = SplitRegistryValuePath(path);
    if (!split)
        return false;
    const RegistryKey key = OpenValueKey(*split, KEY_ALL_ACCESS, view);
    return key && key.deleteValue(split->valueName);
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

bool IsProductInstalled(const std::wstring& displayName, RegistryView view)
{
    return FindUninstallEntry(displayName, view, KEY_ENUMERATE_SUB_KEYS, [](const RegistryKey&) { return true; });
}

std::optional<std::wstring> ReadInstallLocation(const std::wstring& displayName, RegistryView view)
{
    std::optional<std::wstring> folder;
    FindUninstallEntry(displayName, view, KEY_READ, [&folder](const RegistryKey& entry) {
        folder = AsInstallFolder(entry.readString(L"InstallLocation", InstallFolderBytes));
        return folder.has_value();
    });
    return folder;
}
