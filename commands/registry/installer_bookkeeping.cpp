#include "commands/registry/installer_bookkeeping.h"

#include "base/text.h"
#include "commands/files/file_deletion.h"
#include "commands/registry/registry_access.h"
#include "files/file_handles.h"
#include "files/path_guard.h"

#include <algorithm>

namespace {

const std::wstring InstallerKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer";

// The Windows folder, ending with a backslash; empty when it cannot be asked.
std::wstring WindowsFolder()
{
    wchar_t windows[MAX_PATH] = {};
    const UINT length = GetSystemWindowsDirectoryW(windows, MAX_PATH);
    return length == 0 || length >= MAX_PATH ? std::wstring() : WithTrailingBackslash(windows);
}

// The cached package a product's LocalPackage names, when it is a package in the installer's own
// folder (<Windows>\Installer, judged by identity): registry data is no licence to delete a file
// anywhere else. Empty otherwise.
std::optional<std::wstring> CachedPackage(const std::optional<std::wstring>& localPackage)
{
    const std::optional<std::wstring> normal = localPackage ? NormalFullPath(*localPackage) : std::nullopt;
    if (!normal || !EqualsIgnoreCase(ExtensionOf(*normal), L".msi"))
        return std::nullopt;
    const std::size_t slash = normal->rfind(L'\\');
    if (slash == std::wstring::npos || !IsPlainName(std::wstring_view(*normal).substr(slash + 1)))
        return std::nullopt;
    const std::wstring windows = WindowsFolder();
    if (windows.empty())
        return std::nullopt;
    const std::optional<FileIdentity> cacheFolder = IdentityOf(windows + L"Installer");
    const std::optional<FileIdentity> folder = IdentityOf(normal->substr(0, slash));
    if (!cacheFolder || !folder || !(*cacheFolder == *folder))
        return std::nullopt;
    return normal;
}

// Takes the product's value out of each entry of a list whose values name products (a component's
// products, an upgrade code's), and the entry with it when no other product's value is left.
void RemoveProductValues(const RegistryKey& list, const std::wstring& place, const std::wstring& productKey,
                         RunContext& context)
{
    SweepSubKeys(list, [&](const std::wstring& entryName) {
        const RegistryKey entry = list.openChild(entryName, KEY_ALL_ACCESS);
        if (!entry || !entry.hasValue(productKey) || context.changes().earlierValue(entry, productKey).deleted)
            return false;
        if (!DeleteReportedRegistryValue(entry, productKey, context))
            return false;
        if (DeleteEmptyRegistryTree(list, entryName, context.changes()) == TreeDeletion::Deleted) {
            context.log.write(L"\tRegKey deleted from %s: \"%s\"\n", place, entryName);
            return true;
        }
        context.log.write(L"\tRegvalue deleted from %s, another product uses it: \"%s\"\n", place + L"\\" + entryName,
                          productKey);
        return false;
    });
}

} // namespace

void RemoveInstallerBookkeeping(const std::wstring& sid, const std::wstring& productName,
                                std::vector<std::wstring> productKeys, RunContext& context)
{
    if (sid.empty() || sid.find(L'\\') != std::wstring::npos)
        return;
    const RegistryView view = context.registryView(true);
    const std::wstring userData = L"Installer\\UserData\\" + sid;
    const RegistryKey products =
        RegistryKey::Open(HKEY_LOCAL_MACHINE, InstallerKey + L"\\UserData\\" + sid + L"\\Products", KEY_ALL_ACCESS, view);
    // The product's registration may outlive its entry in the lists (an uninstaller that stopped
    // half-way): it is found by its name too.
    if (products && !productName.empty())
        for (DWORD index = 0; const std::optional<std::wstring> key = products.subKeyName(index); ++index) {
            const RegistryKey properties = products.openChild(*key + L"\\InstallProperties", KEY_READ);
            if (properties && properties.readString(L"DisplayName", DisplayTextBytes) == productName &&
                std::find(productKeys.begin(), productKeys.end(), *key) == productKeys.end())
                productKeys.push_back(*key);
        }

    const RegistryKey components =
        RegistryKey::Open(HKEY_LOCAL_MACHINE, InstallerKey + L"\\UserData\\" + sid + L"\\Components", KEY_ALL_ACCESS, view);
    const RegistryKey upgradeCodes = RegistryKey::Open(HKEY_LOCAL_MACHINE, InstallerKey + L"\\UpgradeCodes", KEY_ALL_ACCESS, view);
    for (const std::wstring& productKey : productKeys) {
        if (products && !context.changes().removedEarlier(products, productKey)) {
            const RegistryKey properties = products.openChild(productKey + L"\\InstallProperties", KEY_READ);
            const std::optional<std::wstring> package =
                CachedPackage(properties ? properties.readString(L"LocalPackage", InstallFolderBytes) : std::nullopt);
            if (products.openChild(productKey, KEY_READ) && DeleteReportedRegistryTree(products, productKey, context))
                context.log.write(L"\tRegKey deleted from %s: \"%s\"\n", userData + L"\\Products", productKey);
            if (package) {
                // Opened from the Windows folder, as a path below ?WINDOWS? is.
                const ObjectOutcome outcome =
                    DeleteFileWhereNamed(*package, WindowsFolder(), context.changes(), context.restartNeeded).outcome;
                if (outcome == ObjectOutcome::Gone)
                    context.log.write(L"\tCached package deleted: \"%s\"\n", *package);
                else if (outcome != ObjectOutcome::NotThere)
                    context.log.write(L"\tCached package cannot be deleted: \"%s\"\n", *package);
                context.reportOutcome(outcome);
            }
        }
        if (components)
            RemoveProductValues(components, userData + L"\\Components", productKey, context);
        if (upgradeCodes)
            RemoveProductValues(upgradeCodes, L"CurrentVersion\\Installer\\UpgradeCodes", productKey, context);
    }
}
