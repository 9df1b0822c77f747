#include "commands/integrations/office_addin.h"

#include "commands/files/file_deletion.h"
#include "files/path_placeholders.h"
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

namespace {

// A Word global template of another user: a file of that name in the user's Word startup folder.
// Only a plain file name counts; one with a path in it would reach another folder.
void RemoveUserWordTemplateFile(const std::wstring& templateName, RunContext& context)
{
    if (templateName.empty() || templateName == L"." || templateName == L".." ||
        templateName.find_first_of(L"\\/:") != std::wstring::npos)
        return;
    const std::optional<std::wstring> path =
        ExpandPathPlaceholders(L"?APPDATA?Microsoft\\Word\\STARTUP\\" + templateName, context.pathFolders());
    if (!path)
        return;
    const ObjectOutcome outcome = DeleteFileForced(*path, context.changes(), context.restartNeeded);
    if (outcome == ObjectOutcome::Gone)
        context.log.write(L"\tDeleted WordTemplate: \"%s\"\n", templateName);
    context.reportOutcome(outcome);
}

} // namespace

CommandOutcome UninstallOfficeAddinUserPart(const ScriptElement& element, RunContext& context)
{
    const std::wstring appName = element.required(L"AppName");
    const std::wstring progId = element.required(L"ProgID");
    if (!NamesSubKey(progId) || !NamesSubKey(appName))
        return CommandOutcome::Continue;
    RemoveUserOfficeAddinKey(progId, appName, context);
    if (const std::optional<std::wstring> wordTemplateName = element.attribute(L"WordTemplateName"))
        RemoveUserWordTemplateFile(*wordTemplateName, context);
    return CommandOutcome::Continue;
}
