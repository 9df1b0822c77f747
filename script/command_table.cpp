#include "script/command_table.h"

#include "app/text.h"
#include "files/file_commands.h"
#include "process/process_commands.h"

namespace {

const CommandEntry Commands[] = {
    {L"CheckAppRunning", CheckAppRunning},
    {L"CloseApp", CloseApp},
    {L"KillApp", KillApp},
    {L"LaunchExe", LaunchExe},
    {L"UnregisterShellExtension", nullptr},
    {L"UnregisterDefaultProgram", nullptr},
    {L"UninstallOfficeAddin", nullptr},
    {L"DeleteTextConverter", nullptr},
    {L"UninstallWordPerfectAddin", nullptr},
    {L"UninstallIEIntegration", nullptr},
    {L"DeletePrinterDriver", nullptr},
    {L"DeleteFolder", DeleteFolderCommand},
    {L"DeleteRegKey", nullptr},
    {L"DeleteFile", DeleteFileCommand},
    {L"DeleteRegValue", nullptr},
    {L"RemoveSharedFile", RemoveSharedFileCommand},
    {L"RemoveMsiReg", nullptr},
    {L"RemoveUninstallReg", nullptr},
    {L"UnregisterDll", UnregisterDll},
};

} // namespace

const CommandEntry* FindCommand(std::wstring_view elementName)
{
    for (const CommandEntry& entry : Commands)
        if (EqualsIgnoreCase(entry.name, elementName))
            return entry.handler != nullptr ? &entry : nullptr;
    return nullptr;
}
