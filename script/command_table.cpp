#include "script/command_table.h"

#include "app/text.h"
#include "registry/registry_commands.h"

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
    {L"DeleteFolder", nullptr},
    {L"DeleteRegKey", DeleteRegKeyCommand},
    {L"DeleteFile", nullptr},
    {L"DeleteRegValue", DeleteRegValueCommand},
    {L"RemoveSharedFile", nullptr},
    {L"RemoveMsiReg", RemoveMsiRegCommand},
    {L"RemoveUninstallReg", RemoveUninstallRegCommand},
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
