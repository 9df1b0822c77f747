#include "commands/registry/installer_bookkeeping.h"

#include "base/text.h"
#include "commands/files/file_deletion.h"
#include "commands/registry/registry_access.h"
#include "files/file_handles.h"
#include "files/path_guard.h"
#include "files/path_placeholders.h"

#include <algorithm>

namespace {

const std::wstring InstallerKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer";

// The installer's package cache as the run names it (?WINDOWS?Installer\), with its Windows
// folder; empty when there is none.
struct PackageCache {
    std::wstring windows;
    std::wstring folder;
};
PackageCache PackageCacheOf(const RunContext& context)
{
    const std::optional<std::wstring> windows = ExpandPathPlaceholders(L"?WINDOWS?", context.pathFolders());
    if (!windows)
        return {};
    return {*windows, *windows + L"Installer\\"};
}

// The cached package a product's LocalPackage names, when it is a package in the installer's own
// folder, judged by the identity of the folder it really leads to: registry data is no licence to
// delete a file anywhere else. The package is then named below the cache as the run names it, so
// that it is opened from the Windows folder whatever spelling, drive or share the value used.
std::optional<std::wstring> CachedPackage(const std::optional<std::wstring>& localPackage, const PackageCache& cache)
{
    const std::optional<std::wstring> normal = localPackage ? NormalFullPath(*localPackage) : std::nullopt;
    if (!normal || cache.folder.empty() || !EqualsIgnoreCase(ExtensionOf(*normal), L".msi"))
        return std::nullopt;
    const std::size_t slash = normal->rfind(L'\\');
    const std::wstring fileName = slash == std::wstring::npos ? std::wstring() : normal->substr(slash + 1);
    if (!IsPlainName(fileName) || cache.folder.size() + fileName.size() > MaxPathChars)
        return std::nullopt;
    const std::optional<FileIdentity> cacheFolder = IdentityOf(cache.folder);
    const std::optional<FileIdentity> folder = IdentityOf(normal->substr(0, slash + 1));
    if (!cacheFolder || !folder || !(*cacheFolder == *folder))
        return std::nullopt;
    return cache.folder + fileName;
}

void DeleteCachedPackage(const std::wstring& package, const PackageCache& cache, RunContext& context)
{
    const ObjectOutcome outcome =
        DeleteFileWhereNamed(package, cache.windows, context.changes(), context.restartNeeded).outcome;
    if (outcome == ObjectOutcome::Gone)
        context.log.write(L"\tCached package deleted: \"%s\"\n", package);
    else if (outcome == ObjectOutcome::Deferred)
        context.log.write(L"\tCached package in use, deleted at the restart: \"%s\"\n", package);
    else if (outcome != ObjectOutcome::NotThere)
        context.log.write(L"\tCached package cannot be deleted: \"%s\"\n", package);
    context.reportOutcome(outcome);
}

// Removes what the installer keeps of the products below one user (Installer\UserData\<SID>):
// each product's registration with its cached package, and its values in the components'
// registrations. With a product name, the user's products of that name are taken too: a
// registration may outlive its entry in the lists (an uninstaller that stopped half-way). Returns
// the product keys with those found by name.
std::vector<std::wstring> RemoveUserData(const std::wstring& sid, const std::wstring& productName,
                                         std::vector<std::wstring> productKeys, RunContext& context)
{
    if (sid.empty() || sid.find(L'\\') != std::wstring::npos)
        return productKeys;
    const RegistryView view = context.registryView(true);
    const std::wstring userData = L"Installer\\UserData\\" + sid;
    const RegistryKey products =
        RegistryKey::Open(HKEY_LOCAL_MACHINE, InstallerKey + L"\\UserData\\" + sid + L"\\Products", KEY_ALL_ACCESS, view);
    if (products && !productName.empty())
        for (DWORD index = 0; const std::optional<std::wstring> key = products.subKeyName(index); ++index) {
            const RegistryKey properties = products.openChild(*key + L"\\InstallProperties", KEY_READ);
            if (properties && properties.readString(L"DisplayName", DisplayTextBytes) == productName &&
                std::find(productKeys.begin(), productKeys.end(), *key) == productKeys.end())
                productKeys.push_back(*key);
        }

    const PackageCache cache = PackageCacheOf(context);
    const RegistryKey components =
        RegistryKey::Open(HKEY_LOCAL_MACHINE, InstallerKey + L"\\UserData\\" + sid + L"\\Components", KEY_ALL_ACCESS, view);
    for (const std::wstring& productKey : productKeys) {
        if (products && !context.changes().removedEarlier(products, productKey)) {
            const RegistryKey properties = products.openChild(productKey + L"\\InstallProperties", KEY_READ);
            const std::optional<std::wstring> package = CachedPackage(
                properties ? properties.readString(L"LocalPackage", InstallFolderBytes) : std::nullopt, cache);
            if (products.openChild(productKey, KEY_READ) && DeleteReportedRegistryTree(products, productKey, context))
                context.log.write(L"\tRegKey deleted from %s: \"%s\"\n", userData + L"\\Products", productKey);
            if (package)
                DeleteCachedPackage(*package, cache, context);
        }
        if (components)
            RemoveProductValues(components, userData + L"\\Components", productKey, context);
    }
    return productKeys;
}

// The products' values in the machine's upgrade codes (CurrentVersion\Installer\UpgradeCodes).
void RemoveUpgradeCodeValues(const std::vector<std::wstring>& productKeys, RunContext& context)
{
    const RegistryKey upgradeCodes =
        RegistryKey::Open(HKEY_LOCAL_MACHINE, InstallerKey + L"\\UpgradeCodes", KEY_ALL_ACCESS, context.registryView(true));
    if (upgradeCodes)
        for (const std::wstring& productKey : productKeys)
            RemoveProductValues(upgradeCodes, L"CurrentVersion\\Installer\\UpgradeCodes", productKey, context);
}

// The users the installer keeps products below, the machine's first.
std::vector<std::wstring> UserDataSids(const RunContext& context)
{
    std::vector<std::wstring> sids{MachineProductsSid};
    const RegistryKey userData =
        RegistryKey::Open(HKEY_LOCAL_MACHINE, InstallerKey + L"\\UserData", KEY_READ, context.registryView(true));
    if (userData)
        for (DWORD index = 0; const std::optional<std::wstring> sid = userData.subKeyName(index); ++index)
            if (!EqualsIgnoreCase(*sid, MachineProductsSid))
                sids.push_back(*sid);
    return sids;
}

} // namespace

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

void RemoveInstallerBookkeeping(const std::wstring& sid, const std::wstring& productName,
                                const std::vector<std::wstring>& productKeys, RunContext& context)
{
    RemoveUpgradeCodeValues(RemoveUserData(sid, productName, productKeys, context), context);
}

void RemoveMachineProductBookkeeping(const std::wstring& productName, const std::vector<std::wstring>& productKeys,
                                     RunContext& context)
{
    std::vector<std::wstring> keys = productKeys;
    for (const std::wstring& sid : UserDataSids(context))
        keys = RemoveUserData(sid, sid == MachineProductsSid ? productName : std::wstring(), keys, context);
    RemoveUpgradeCodeValues(keys, context);
}
