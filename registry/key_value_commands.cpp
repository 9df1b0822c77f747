#include "registry/registry_access.h"
#include "registry/registry_commands.h"

// Key and value paths are used as written: no placeholders are expanded in them.

CommandOutcome DeleteRegKeyCommand(const ScriptElement& element, RunContext& context)
{
    const std::wstring keyPath = element.required(L"KeyPath");
    const RegistryView view = RegistryView::For(context, element.flag(L"RegView64"));
    if (DeleteRegistryKeyPath(keyPath, view))
        context.log.write(L"\tDeleted Regkey: \"%s\"\n", keyPath);
    else
        context.log.write(L"\tRegkey cannot be deleted: \"%s\"\n", keyPath);
    return CommandOutcome::Continue;
}

CommandOutcome DeleteRegValueCommand(const ScriptElement& element, RunContext& context)
{
    const std::wstring valuePath = element.required(L"ValuePath");
    const RegistryView view = RegistryView::For(context, element.flag(L"RegView64"));
    if (DeleteRegistryValuePath(valuePath, view))
        context.log.write(L"\tDeleted Regvalue: \"%s\"\n", valuePath);
    else
        context.log.write(L"\tRegvalue cannot be deleted: \"%s\"\n", valuePath);
    return CommandOutcome::Continue;
}
