// hold_file <path> <milliseconds>: opens the file with share mode 0, so that no other process can
// open or delete it, and holds it until it is ended or the time is up.
#include "app/handles.h"

#include <windows.h>
#include <shellapi.h>

#include <cwchar>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv == nullptr || argc < 3)
        return 2;
    const UniqueHandle file(CreateFileW(argv[1], GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    const DWORD milliseconds = static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10));
    LocalFree(argv);
    if (!file)
        return 1;
    Sleep(milliseconds);
    return 0;
}
