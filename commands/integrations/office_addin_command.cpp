#include "commands/integrations/office_addin.h"

#include "registry/registry_path.h"
#include "script/command_failure.h"

CommandOutcome UninstallOfficeAddinCommand(const ScriptElement& element, RunContext& context)
{
    // Every attribute is read before the two required ones are checked.
    const std::optional<std::wstring> appName = element.attribute(L"AppName");
    const std::optional<std::wstring> progId = element.attribute(L"ProgID");
    const std::optional<std::wstring> wordTemplateName = element.attribute(L"WordTemplateName");
    CommandBarItems items;
    items.toolbarName = element.attribute(L"ToolbarName");
    items.toolButtonCaption = element.attribute(L"ToolButtonCaption");
    items.deleteToolbar = element.flag(L"DeleteToolbar");
    items.menubarName = element.attribute(L"MenubarName");
    items.menuButtonCaption = element.attribute(L"MenuButtonCaption");
    items.deleteMenubar = element.flag(L"DeleteMenubar");
    if (!progId)
        throw MissingAttribute(L"ProgID");
    if (!appName)
        throw MissingAttribute(L"AppName");
    // Both name keys below fixed paths: empty text, or an empty component, would name the whole
    // Addins or class list or another key.
    if (!NamesSubKey(*progId) || !NamesSubKey(*appName))
        return CommandOutcome::Continue;
    items.appName = *appName;

    RemoveOfficeAddinRegistration(*progId, *appName, context);
    if (wordTemplateName)
        RemoveWordTemplate(*wordTemplateName, context);
    if ((items.toolbarName && items.toolButtonCaption) || (items.menubarName && items.menuButtonCaption))
        RemoveOfficeCommandBarItems(items, context);
    return CommandOutcome::Continue;
}
