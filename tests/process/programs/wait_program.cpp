// Waits: wait_program.exe [milliseconds [deny-query]] (60000 by default), then writes "<its own
// path>.done" and exits. Stands in for a long-running program that is killed, or waited for. With
// "deny-query" it first gives its own process a DACL that lets others only wait for it and end it,
// so that no other process may ask it anything.
#include "base/handles.h"

#include <windows.h>
#include <sddl.h>

#include <cwchar>
#include <string>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR arguments, int)
{
    wchar_t* rest = nullptr;
    const long milliseconds = (arguments != nullptr && *arguments != L'\0') ? std::wcstol(arguments, &rest, 10) : 60000;
    if (rest != nullptr && std::wcsstr(rest, L"deny-query") != nullptr) {
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        // SYNCHRONIZE and PROCESS_TERMINATE for everyone, nothing else.
        if (ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(A;;0x100001;;;WD)", SDDL_REVISION_1, &descriptor,
                                                                 nullptr)) {
            SetKernelObjectSecurity(GetCurrentProcess(), DACL_SECURITY_INFORMATION, descriptor);
            LocalFree(descriptor);
        }
    }
    Sleep(static_cast<DWORD>(milliseconds));

    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    const std::wstring done = std::wstring(self) + L".done";
    const UniqueHandle file(CreateFileW(done.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    return 0;
}
