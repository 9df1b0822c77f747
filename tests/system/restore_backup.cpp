#include "tests/system/restore_backup.h"

#include "tests/changes/reg_exports.h"

DWORD RunRestoreOf(const ToolResult& backupRun)
{
    const std::wstring prefix = L"Backup folder: \"";
    for (const std::wstring& line : backupRun.log)
        if (line.compare(0, prefix.size(), prefix) == 0) {
            const std::wstring folder = line.substr(prefix.size(), line.size() - prefix.size() - 1);
            // This 32-bit program reaches the 64-bit interpreter through sysnative.
            return RunAndWait(L"C:\\windows\\sysnative\\cmd.exe /c \"" + folder + L"restore.cmd\"");
        }
    return static_cast<DWORD>(-1);
}
