// Stands in for a library planted beside a program under a system library's name: when it is
// loaded, it creates "<its own path>.loaded". It exports nothing.
#include "base/handles.h"

#include <windows.h>

#include <string>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        wchar_t self[MAX_PATH] = {};
        GetModuleFileNameW(instance, self, MAX_PATH);
        const UniqueHandle marker(
            CreateFileW((std::wstring(self) + L".loaded").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    }
    return TRUE;
}
