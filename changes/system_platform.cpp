#include "base/system_library.h"
#include "changes/platform.h"

namespace {

using IsWow64ProcessFunction = BOOL(WINAPI*)(HANDLE process, PBOOL wow64);

bool SetShutdownPrivilege(HANDLE token, DWORD attributes)
{
    TOKEN_PRIVILEGES privileges = {};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = attributes;
    if (!LookupPrivilegeValueW(nullptr, L"SeShutdownPrivilege", &privileges.Privileges[0].Luid))
        return false;
    AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
    // ERROR_NOT_ALL_ASSIGNED counts as failure too.
    return GetLastError() == ERROR_SUCCESS;
}

} // namespace

bool SystemPlatform::isUserAnAdmin()
{
    // The shell's own test, made here so that the shell's library is not loaded for it: the token
    // holds the Administrators group enabled (an unelevated token under UAC holds it for denying
    // only, which does not count).
    BYTE administrators[SECURITY_MAX_SID_SIZE] = {};
    DWORD size = sizeof(administrators);
    BOOL member = FALSE;
    return CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &size) &&
           CheckTokenMembership(nullptr, administrators, &member) && member;
}

bool SystemPlatform::isRunningUnderWow64()
{
    const UniqueLibrary kernel32 = LoadSystemLibrary(L"kernel32.dll");
    if (!kernel32)
        return false;
    const auto isWow64Process = LibraryFunction<IsWow64ProcessFunction>(kernel32.get(), "IsWow64Process");
    BOOL wow64 = FALSE;
    return isWow64Process != nullptr && isWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

RegDeleteKeyExFunction SystemPlatform::findRegDeleteKeyEx()
{
    advapi32_ = LoadSystemLibrary(L"advapi32.dll");
    if (!advapi32_)
        return nullptr;
    return LibraryFunction<RegDeleteKeyExFunction>(advapi32_.get(), "RegDeleteKeyExW");
}

bool SystemPlatform::restartSystem()
{
    UniqueHandle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, token.put()))
        return false;
    if (!SetShutdownPrivilege(token.get(), SE_PRIVILEGE_ENABLED))
        return false;
    wchar_t* noMessage = nullptr;
    if (restartCalls_.initiateSystemShutdown(nullptr, noMessage, 0, FALSE, TRUE)) {
        SetShutdownPrivilege(token.get(), 0);
        return true;
    }
    return restartCalls_.exitWindowsEx(EWX_REBOOT, SHTDN_REASON_MAJOR_APPLICATION | SHTDN_REASON_MINOR_INSTALLATION |
                                                       SHTDN_REASON_FLAG_PLANNED) != FALSE;
}
