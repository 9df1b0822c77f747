#include "script/command_table.h"

#include "app/text.h"
#include "files/file_commands.h"
#include "integrations/printer_commands.h"
#include "process/process_commands.h"
#include "registry/registry_commands.h"

namespace {

const CommandEntry Commands[] = {
    {L"CheckAppRunning", CheckAppRunningCommand},
    {L"CloseApp", CloseAppCommand},
    {L"KillApp", KillAppCommand},
    {L"LaunchExe", LaunchExeCommand},
    {L"UnregisterShellExtension", nullptr},
    {L"UnregisterDefaultProgram", nullptr},
    {L"UninstallOfficeAddin", nullptr},
    {L"DeleteTextConverter", nullptr},
    {L"UninstallWordPerfectAddin", nullptr},
    {L"UninstallIEIntegration", nullptr},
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
