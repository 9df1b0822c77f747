#include "interpreter/install_path_resolution.h"

#include "commands/registry/registry_access.h"

void ResolveInstallPath(const ScriptElement& product, RunContext& context)
{
    bool found = false;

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
