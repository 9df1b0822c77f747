#include "interpreter/command_table.h"

#include "base/text.h"
#include "files/path_placeholders.h"
#include "registry/registry_path.h"
#include "commands/files/file_commands.h"
#include "commands/integrations/office_addin.h"
#include "commands/integrations/printer_commands.h"
#include "commands/integrations/registration_commands.h"
#include "commands/process/process_commands.h"
#include "commands/registry/registry_commands.h"

namespace {

using K = AttributeKind;
using U = UserPart;
constexpr bool Required = true;

// A required path that reaches a user's places: a file or folder path with a per-user placeholder,
// or a registry path below HKEY_CURRENT_USER.
bool TargetIsPerUser(const CommandEntry& entry, const ScriptElement& element)
{
    for (const AttributeFormat& attribute : entry.attributes) {
        if (!attribute.required)
            continue;
        const std::optional<std::wstring> value = element.attribute(attribute.name);
        if (!value)
            continue;
        switch (attribute.kind) {
        case K::Path:
        case K::Folder:
            if (UsesPerUserPlaceholder(*value))
                return true;
            break;
        case K::KeyPath:
        case K::ValuePath:
            if (const std::optional<RegistryKeyPath> split = SplitRegistryKeyPath(*value))
                if (RootKeyFromName(split->rootName) == HKEY_CURRENT_USER)
                    return true;
            break;
        default:
            break;
        }
    }
    return false;
}

} // namespace

CommandHandler UserPartOf(const CommandEntry& entry, const ScriptElement& element)
{
    switch (entry.userPart) {
    case UserPart::None:
        return nullptr;
    case UserPart::ByTarget:
        return TargetIsPerUser(entry, element) ? entry.handler : nullptr;
    case UserPart::Separate:
        return entry.userHandler;
    }
    return nullptr;
}

const std::vector<CommandEntry>& CommandTable()
{
    static const std::vector<CommandEntry> commands = {
        {L"CheckAppRunning", CheckAppRunningCommand,
         {{L"Word", K::Flag}, {L"Excel", K::Flag}, {L"PowerPoint", K::Flag}, {L"Outlook", K::Flag},
          {L"InternetExplorer", K::Flag}, {L"WordPerfect", K::Flag}}},
        {L"CloseApp", CloseAppCommand, {{L"WndClassName", K::Text}, {L"WndTitle", K::Text}}},
        {L"KillApp", KillAppCommand, {{L"ExeFullPath", K::Path}, {L"ExeName", K::Text}}},
        {L"LaunchExe", LaunchExeCommand, {{L"CommandLine", K::CommandLine, Required}, {L"NeedWait", K::Flag}}},
        {L"UnregisterShellExtension", UnregisterShellExtensionCommand,
         {{L"Extension", K::Text, Required}, {L"ShellExtCLSID", K::ClassId, Required}},
         U::Separate, UnregisterShellExtensionUserPart},
        {L"UnregisterDefaultProgram", UnregisterDefaultProgramCommand,
         {{L"Extension", K::Text, Required}, {L"DocumentName", K::Text, Required}}},
        {L"UninstallOfficeAddin", UninstallOfficeAddinCommand,
         {{L"AppName", K::Text, Required}, {L"ProgID", K::Text, Required}, {L"WordTemplateName", K::Text},
          {L"ToolbarName", K::Text}, {L"ToolButtonCaption", K::Text}, {L"DeleteToolbar", K::Flag},
          {L"MenubarName", K::Text}, {L"MenuButtonCaption", K::Text}, {L"DeleteMenubar", K::Flag}},
         U::Separate, UninstallOfficeAddinUserPart},
        {L"DeleteTextConverter", DeleteTextConverterCommand, {{L"ProductName", K::Text, Required}}},
        {L"UninstallWordPerfectAddin", UninstallWordPerfectAddinCommand,
         {{L"AddinPath", K::Path, Required}, {L"MinWPVer", K::Number}, {L"MaxWPVer", K::Number}},
         U::Separate, UninstallWordPerfectAddinCommand},
        {L"UninstallIEIntegration", UninstallIEIntegrationCommand, {{L"MenuExtName", K::Text, Required}},
         U::Separate, UninstallIEIntegrationCommand},
        {L"DeletePrinterDriver", DeletePrinterDriverCommand,
         {{L"PrinterDriverName", K::Text, Required}, {L"DriverFileName", K::Text},
          {L"OnlyIfNotInstalledDisplayName", K::Text}, {L"OnlyIfNotInstalledDisplayNameRegView64", K::Flag}}},
        {L"DeleteFolder", DeleteFolderCommand,
         {{L"Path", K::Folder, Required}, {L"ExceptionPath", K::Folder}, {L"ExceptionExts", K::ExtensionList},
          {L"OnlyIfEmpty", K::Flag}},
         U::ByTarget},
        {L"DeleteRegKey", DeleteRegKeyCommand,
         {{L"KeyPath", K::KeyPath, Required}, {L"RegView64", K::Flag}, {L"OnlyIfEmpty", K::Flag}},
         U::ByTarget},
        {L"DeleteFile", DeleteFileCommand, {{L"Path", K::Path, Required}}, U::ByTarget},
        {L"DeleteRegValue", DeleteRegValueCommand, {{L"ValuePath", K::ValuePath, Required}, {L"RegView64", K::Flag}},
         U::ByTarget},
        {L"RemoveSharedFile", RemoveSharedFileCommand, {{L"Path", K::Path, Required}, {L"RegView64", K::Flag}},
         U::ByTarget},
        {L"RemoveMsiReg", RemoveMsiRegCommand, {{L"ProductName", K::Text, Required}}, U::Separate,
         RemoveMsiRegUserPart},
        {L"RemoveUninstallReg", RemoveUninstallRegCommand,
         {{L"DisplayName", K::Text, Required}, {L"RegView64", K::Flag}}},
        {L"UnregisterDll", UnregisterDllCommand, {{L"DllPath", K::Path, Required}}},
    };
    return commands;
}

const ElementFormat& ScriptRootFormat()
{
    static const ElementFormat root = {L"QuorvexTool", {{L"MainProductName", K::Text}}};
    return root;
}

const ElementFormat& ProductFormat()
{
    static const ElementFormat product = {
        L"Product",
        {{L"ProductName", K::Text}, {L"InstallPathInstallerDisplayName", K::Text},
         {L"InstallPathInstallerDisplayNameRegView64", K::Flag}, {L"InstallPathProductRegValue", K::ValuePath},
         {L"InstallPathProductRegValueRegView64", K::Flag}}};
    return product;
}

const CommandEntry* FindCommandEntry(std::wstring_view elementName)
{
    for (const CommandEntry& entry : CommandTable())
        if (EqualsIgnoreCase(entry.name, elementName))
            return &entry;
    return nullptr;
}

const CommandEntry* FindCommand(std::wstring_view elementName)
{
    const CommandEntry* entry = FindCommandEntry(elementName);
    return entry != nullptr && entry->handler != nullptr ? entry : nullptr;
}
