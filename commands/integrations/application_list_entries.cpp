// The product's entries in other applications' lists: an Office import text converter and a
// browser context-menu extension, each a key named after the product.
#include "commands/integrations/registration_commands.h"
#include "commands/registry/registry_access.h"

namespace {

// Deletes list\name under root and logs the key path; a name that would not name a key strictly
// below the list ends the command without a line.
template <std::size_t N>
void DeleteListEntry(HKEY root, const wchar_t* list, const std::wstring& name, const wchar_t (&deletedLine)[N],
                     RunContext& context)
{
    const std::optional<std::wstring> path = ComposeKeyPath(list, name);
    if (path && DeleteReportedRegistryTree(RegistryKey::Root(root, context.registryView(false)), *path, context))
        context.log.write(deletedLine, *path);
}

} // namespace

CommandOutcome DeleteTextConverterCommand(const ScriptElement& element, RunContext& context)
{
    DeleteListEntry(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Shared Tools\\Text Converters\\Import\\",
                    element.required(L"ProductName"), L"\tDeleted Text Converter: \"%s\"\n", context);
    return CommandOutcome::Continue;
}

CommandOutcome UninstallIEIntegrationCommand(const ScriptElement& element, RunContext& context)
{
    DeleteListEntry(HKEY_CURRENT_USER, L"Software\\Microsoft\\Internet Explorer\\MenuExt\\",
                    element.required(L"MenuExtName"), L"\tDeleted IE MenuExt: \"%s\"\n", context);
    return CommandOutcome::Continue;
}
