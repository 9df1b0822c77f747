#include "script/command_table.h"

#include "app/text.h"
#include "files/file_commands.h"

namespace {

const CommandEntry Commands[] = {
    {L"CheckAppRunning", nullptr},
    {L"CloseApp", nullptr},
    {L"KillApp", nullptr},
    {L"LaunchExe", nullptr},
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
    {L"UnregisterDll", nullptr},
};

} // namespace

const CommandEntry* FindCommand(std::wstring_view elementName)
{
    for (const CommandEntry& entry : Commands)
        if (EqualsIgnoreCase(entry.name, elementName))
            return entry.handler != nullptr ? &entry : nullptr;
    return nullptr;
}
