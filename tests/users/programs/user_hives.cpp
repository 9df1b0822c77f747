// Another user's hives for a shell script (the demonstration), as the tests make them:
//   user_hives save <key below HKEY_CURRENT_USER> <hive file>   (RegSaveKeyW)
//   user_hives load <name below HKEY_USERS> <hive file>         (RegLoadKeyW)
//   user_hives unload <name below HKEY_USERS>                   (RegUnLoadKeyW)
// The exit code is 0 on success, else the system's error code.
#include "registry/user_hive.h"

#include <windows.h>

#include <string>

int wmain(int argc, wchar_t** argv)
{
    if (argc < 3)
        return ERROR_INVALID_PARAMETER;
    const std::wstring command = argv[1];
    const HivePrivileges privileges;
    if (command == L"save" && argc == 4) {
        HKEY key = nullptr;
        LONG status = RegCreateKeyExW(HKEY_CURRENT_USER, argv[2], 0, nullptr, 0, KEY_READ, nullptr, &key, nullptr);
        if (status != ERROR_SUCCESS)
            return status;
        const UniqueRegKey owned(key);
        DeleteFileW(argv[3]);
        return RegSaveKeyW(key, argv[3], nullptr);
    }
    if (command == L"load" && argc == 4)
        return RegLoadKeyW(HKEY_USERS, argv[2], argv[3]);
    if (command == L"unload" && argc == 3)
        return RegUnLoadKeyW(HKEY_USERS, argv[2]);
    return ERROR_INVALID_PARAMETER;
}
