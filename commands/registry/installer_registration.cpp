#include "commands/registry/installer_bookkeeping.h"
#include "commands/registry/registry_access.h"
#include "commands/registry/registry_commands.h"
#include "files/user_profiles.h"

namespace {

// True when the child's value is exactly the name; an empty name matches nothing.
bool ChildTextIs(const RegistryKey& list, const std::wstring& child, const wchar_t* valueName, const std::wstring& name)
{
    if (name.empty())
        return false;
    const RegistryKey key = list.openChild(child, KEY_READ);
    return key && key.readString(valueName, DisplayTextBytes) == name;
}

// Deletes the Features key of a removed product, and takes its value out of every UpgradeCodes key
// that lists it: the key goes only when no other product is left in it.
void RemoveProductLinks(const RegistryKey& root, const std::wstring& productKey, RunContext& context)
{
    if (const RegistryKey features = root.openChild(L"Installer\\Features", KEY_ALL_ACCESS))
        if (DeleteRegistryTree(features, productKey, context.changes()))
            context.log.write(L"\tRegKey deleted from Installer\\Features: \"%s\"\n", productKey);
    if (const RegistryKey upgradeCodes = root.openChild(L"Installer\\UpgradeCodes", KEY_ALL_ACCESS))
        RemoveProductValues(upgradeCodes, L"Installer\\UpgradeCodes", productKey, context);
}

// Removes every product of that name from the installer lists under root (HKEY_CLASSES_ROOT, or
// HKEY_CURRENT_USER\Software\Microsoft for per-user products), with its features and upgrade codes,
// and returns their product keys (packed product codes).
std::vector<std::wstring> CleanInstallerLists(const RegistryKey& root, const std::wstring& productName,
                                              RunContext& context)
{
    std::vector<std::wstring> matched;
    const RegistryKey products = root.openChild(L"Installer\\Products", KEY_ALL_ACCESS);
    if (!products)
        return matched;
    SweepSubKeys(products, [&](const std::wstring& productKey) {
        if (!ChildTextIs(products, productKey, L"ProductName", productName))
            return false;
        matched.push_back(productKey);
        const bool deleted = DeleteRegistryTree(products, productKey, context.changes());
        if (deleted)
            context.log.write(L"\tRegKey deleted from Installer\\Products: \"%s\"\n", productKey);
        RemoveProductLinks(root, productKey, context);
        return deleted;
    });
    return matched;
}

} // namespace

CommandOutcome RemoveMsiRegCommand(const ScriptElement& element, RunContext& context)
{
    const std::wstring productName = element.required(L"ProductName");
    // The installer's lists are always cleaned in the 64-bit view where there is one. Wine keeps one
    // HKEY_CLASSES_ROOT\Installer for both views, so only the view of the deletions shows this.
    const RegistryView view = context.registryView(true);
    const std::vector<std::wstring> products =
        CleanInstallerLists(RegistryKey::Root(HKEY_CLASSES_ROOT, view), productName, context);
    RemoveMachineProductBookkeeping(productName, products, context);
    return RemoveMsiRegUserPart(element, context);
}

CommandOutcome RemoveMsiRegUserPart(const ScriptElement& element, RunContext& context)
{
    const std::wstring productName = element.required(L"ProductName");
    // HKEY_CURRENT_USER\Software is the same key in both views.
    const RegistryView view = context.registryView(true);
    std::vector<std::wstring> products;
    if (const RegistryKey userMicrosoft = RegistryKey::Open(HKEY_CURRENT_USER, L"Software\\Microsoft", KEY_ALL_ACCESS, view))
        products = CleanInstallerLists(userMicrosoft, productName, context);
    // A per-user product's bookkeeping is the machine's, below the user's SID.
    const std::wstring sid = context.otherUser != nullptr ? context.otherUser->hive->sid : OwnUserSid();
    RemoveInstallerBookkeeping(sid, productName, products, context);
    return CommandOutcome::Continue;
}

CommandOutcome RemoveUninstallRegCommand(const ScriptElement& element, RunContext& context)
{
    const std::wstring displayName = element.required(L"DisplayName");
    const RegistryView view = context.registryView(element.flag(L"RegView64"));
    const RegistryKey uninstall = RegistryKey::Open(HKEY_LOCAL_MACHINE, UninstallKeyPath, KEY_ALL_ACCESS, view);
    if (!uninstall) {
        context.reportOutcome(ObjectOutcome::NotThere);
        return CommandOutcome::Continue;
    }
    bool found = false;
    SweepSubKeys(uninstall, [&](const std::wstring& entry) {
        if (!ChildTextIs(uninstall, entry, L"DisplayName", displayName))
            return false;
        found = true;
        if (!DeleteRegistryTree(uninstall, entry, context.changes())) {
            context.reportOutcome(ObjectOutcome::Failed);
            return false;
        }
        context.log.write(L"\tRegKey deleted from Uninstall: \"%s\"\n", entry);
        context.reportOutcome(ObjectOutcome::Gone);
        return true;
    });
    if (!found)
        context.reportOutcome(ObjectOutcome::NotThere);
    return CommandOutcome::Continue;
}
