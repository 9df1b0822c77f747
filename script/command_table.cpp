#include "script/command_table.h"

#include "app/text.h"
#include "files/file_commands.h"
#include "integrations/office_addin.h"
#include "integrations/printer_commands.h"
#include "integrations/registration_commands.h"
#include "process/process_commands.h"
#include "registry/registry_commands.h"

namespace {

const CommandEntry Commands[] = {
    {L"CheckAppRunning", CheckAppRunningCommand},
    {L"CloseApp", CloseAppCommand},
    {L"KillApp", KillAppCommand},
    {L"LaunchExe", LaunchExeCommand},
    {L"UnregisterShellExtension", UnregisterShellExtensionCommand},
    {L"UnregisterDefaultProgram", UnregisterDefaultProgramCommand},
    {L"UninstallOfficeAddin", UninstallOfficeAddinCommand},
    {L"DeleteTextConverter", DeleteTextConverterCommand},
    {L"UninstallWordPerfectAddin", UninstallWordPerfectAddinCommand},
    {L"UninstallIEIntegration", UninstallIEIntegrationCommand},
    {L"DeletePrinterDriver", DeletePrinterDriverCommand},
    {L"DeleteFolder", DeleteFolderCommand},
    {L"DeleteRegKey", DeleteRegKeyCommand},
    {L"DeleteFile", DeleteFileCommand},
    {L"DeleteRegValue", DeleteRegValueCommand},
    {L"RemoveSharedFile", RemoveSharedFileCommand},
    {L"RemoveMsiReg", RemoveMsiRegCommand},
    {L"RemoveUninstallReg", RemoveUninstallRegCommand},
    {L"UnregisterDll", UnregisterDllCommand},
};

} // namespace

const CommandEntry* FindCommand(std::wstring_view elementName)
{
    for (const CommandEntry& entry : Commands)
        if (EqualsIgnoreCase(entry.name, elementName))
            return entry.handler != nullptr ? &entry : nullptr;
    return nullptr;
}
