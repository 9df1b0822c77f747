// A self-registering DLL: registering creates HKCU\Software\QuorvexTests\Registered\<its file
// name without extension>, unregistering deletes that key. Copies under different names register
// independently; a copy whose name ends with "-slow" takes 5 seconds to unregister, and one whose
// name ends with "-crash" crashes in its unregistration.
#include "base/handles.h"

#include <windows.h>

#include <string>

namespace {

HMODULE self = nullptr;

std::wstring OwnName()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(self, path, MAX_PATH);
    std::wstring name = path;
    name = name.substr(name.rfind(L'\\') + 1);
    return name.substr(0, name.rfind(L'.'));
}

std::wstring RegistrationKey()
{
    return L"Software\\QuorvexTests\\Registered\\" + OwnName();
}

bool NameEndsWith(const std::wstring& suffix)
{
    const std::wstring name = OwnName();
    return name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

} // namespace

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
        self = instance;
    return TRUE;
}

extern "C" HRESULT WINAPI DllRegisterServer()
{
    UniqueRegKey key;
    return RegCreateKeyExW(HKEY_CURRENT_USER, RegistrationKey().c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, key.put(),
                           nullptr) == ERROR_SUCCESS
        ? S_OK
        : E_FAIL;
}

extern "C" HRESULT WINAPI DllUnregisterServer()
{
    if (NameEndsWith(L"-slow"))
        Sleep(5000);
    if (NameEndsWith(L"-crash"))
        *static_cast<volatile int*>(nullptr) = 0;
    const LONG result = RegDeleteKeyW(HKEY_CURRENT_USER, RegistrationKey().c_str());
    return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND ? S_OK : E_FAIL;
}
