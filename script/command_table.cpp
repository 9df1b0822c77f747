#include "script/command_table.h"

#include "app/text.h"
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
    {L"DeleteFolder", nullptr},
    {L"DeleteRegKey", nullptr},
    {L"DeleteFile", nullptr},
    {L"DeleteRegValue", nullptr},
    {L"RemoveSharedFile", nullptr},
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
