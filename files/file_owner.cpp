#include "files/file_owner.h"

#include "base/handles.h"

#include <aclapi.h>

namespace {

// Wine's ntdll has this export; Windows' has not.
bool RunsUnderWine()
{
    static const bool wine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
    return wine;
}

} // namespace

bool IsOwnedBySystemInstaller(HANDLE file)
{
    if (RunsUnderWine())
        return false;
    // The same file opened again through its handle (no name is read again), with the right to
    // read its owner, which the deletion's handle does not ask for.
    const UniqueHandle readable(ReOpenFile(file, READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT));
    if (!readable)
        return false;
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(readable.get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                        &descriptor) != ERROR_SUCCESS)
        return false;
    const UniqueLocalMemory held(descriptor);
    return IsSystemInstallerSid(owner);
}
