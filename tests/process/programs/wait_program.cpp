// Waits: wait_program.exe [milliseconds] (60000 by default), then writes "<its own path>.done" and
// exits. Stands in for a long-running program that is killed, or waited for.
#include "base/handles.h"

#include <windows.h>

#include <cwchar>
#include <string>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR arguments, int)
{
    const long milliseconds = (arguments != nullptr && *arguments != L'\0') ? std::wcstol(arguments, nullptr, 10) : 60000;
    Sleep(static_cast<DWORD>(milliseconds));

    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    const std::wstring done = std::wstring(self) + L".done";
    const UniqueHandle file(CreateFileW(done.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    return 0;
}
