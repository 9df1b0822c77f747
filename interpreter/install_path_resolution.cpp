#include "interpreter/install_path_resolution.h"

#include "commands/registry/registry_access.h"

namespace {

// Whether the product's own registration is whole as its commands begin: its uninstall entry and
// its install-path value, each where the Product names it. Only its uninstaller removes them, and
// one that removed either has begun, and it releases its shared files first; one that stopped
// half-way leaves the other. Empty when the Product names neither.
std::optional<bool> ProductRegistered(const ScriptElement& product, const RunContext& context)
{
    std::optional<bool> registered;
    if (const std::optional<std::wstring> displayName = product.attribute(L"InstallPathInstallerDisplayName")) {
        const RegistryView view = context.registryView(product.flag(L"InstallPathInstallerDisplayNameRegView64"));
        registered = IsProductInstalled(*displayName, view, context.changes());
    }
    if (const std::optional<std::wstring> valuePath = product.attribute(L"InstallPathProductRegValue")) {
        const RegistryView view = context.registryView(product.flag(L"InstallPathProductRegValueRegView64"));
        registered = registered.value_or(true) && RegistryValuePathExists(*valuePath, view, context.changes());
    }
    return registered;
}

} // namespace

void ResolveInstallPath(const ScriptElement& product, RunContext& context)
{
    bool found = false;
    context.productRegistered = ProductRegistered(product, context);

    if (const std::optional<std::wstring> displayName = product.attribute(L"InstallPathInstallerDisplayName")) {
        const RegistryView view = context.registryView(product.flag(L"InstallPathInstallerDisplayNameRegView64"));
        if (const std::optional<std::wstring> folder = ReadInstallLocation(*displayName, view, context.changes())) {
            context.installPath = *folder;
            context.log.write(L"Installer Install path: \"%s\"\n", context.installPath);
            found = true;
        } else {
            context.log.write(L"Invalid installer install path\n");
        }
    }

    if (found)
        return;
    if (const std::optional<std::wstring> valuePath = product.attribute(L"InstallPathProductRegValue")) {
        const RegistryView view = context.registryView(product.flag(L"InstallPathProductRegValueRegView64"));
        if (const std::optional<std::wstring> folder = ReadRegistryPathValue(*valuePath, view)) {
            context.installPath = *folder;
            context.log.write(L"Product Install path: \"%s\"\n", context.installPath);
        } else {
            context.log.write(L"Invalid product install path\n");
        }
    }
}
