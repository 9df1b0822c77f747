#include "interpreter/command_table.h"

#include "base/text.h"
#include "commands/files/file_commands.h"
#include "commands/integrations/office_addin.h"
#include "commands/integrations/printer_commands.h"
#include "commands/integrations/registration_commands.h"
#include "commands/process/process_commands.h"
#include "commands/registry/registry_commands.h"

namespace {

using K = AttributeKind;
constexpr bool Required = true;

} // namespace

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
         {{L"Extension", K::Text, Required}, {L"ShellExtCLSID", K::ClassId, Required}}},
        {L"UnregisterDefaultProgram", UnregisterDefaultProgramCommand,
         {{L"Extension", K::Text, Required}, {L"DocumentName", K::Text, Required}}},
        {L"UninstallOfficeAddin", UninstallOfficeAddinCommand,
         {{L"AppName", K::Text, Required}, {L"ProgID", K::Text, Required}, {L"WordTemplateName", K::Text},
          {L"ToolbarName", K::Text}, {L"ToolButtonCaption", K::Text}, {L"DeleteToolbar", K::Flag},
          {L"MenubarName", K::Text}, {L"MenuButtonCaption", K::Text}, {L"DeleteMenubar", K::Flag}}},
        {L"DeleteTextConverter", DeleteTextConverterCommand, {{L"ProductName", K::Text, Required}}},
        {L"UninstallWordPerfectAddin", UninstallWordPerfectAddinCommand,
         {{L"AddinPath", K::Path, Required}, {L"MinWPVer", K::Number}, {L"MaxWPVer", K::Number}}},
        {L"UninstallIEIntegration", UninstallIEIntegrationCommand, {{L"MenuExtName", K::Text, Required}}},
        {L"DeletePrinterDriver", DeletePrinterDriverCommand,
         {{L"PrinterDriverName", K::Text, Required}, {L"DriverFileName", K::Text},
          {L"OnlyIfNotInstalledDisplayName", K::Text}, {L"OnlyIfNotInstalledDisplayNameRegView64", K::Flag}}},
        {L"DeleteFolder", DeleteFolderCommand,
         {{L"Path", K::Folder, Required}, {L"ExceptionPath", K::Folder}, {L"ExceptionExts", K::ExtensionList}}},
        {L"DeleteRegKey", DeleteRegKeyCommand, {{L"KeyPath", K::KeyPath, Required}, {L"RegView64", K::Flag}}},
        {L"DeleteFile", DeleteFileCommand, {{L"Path", K::Path, Required}}},
        {L"DeleteRegValue", DeleteRegValueCommand, {{L"ValuePath", K::ValuePath, Required}, {L"RegView64", K::Flag}}},
        {L"RemoveSharedFile", RemoveSharedFileCommand, {{L"Path", K::Path, Required}, {L"RegView64", K::Flag}}},
        {L"RemoveMsiReg", RemoveMsiRegCommand, {{L"ProductName", K::Text, Required}}},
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
