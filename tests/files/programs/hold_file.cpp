// hold_file <path> <event name> <process id>: opens the file with share mode 0, so that no other
// process can open or delete it, sets the named event once it holds it, and holds it until it is
// ended or the process with that id (the test program) ends. Exit code: the error of the open.
// hold_file <path> <milliseconds>: holds it for that long, for scripts that have no process to
// tie it to (the demonstration).
#include "base/handles.h"

#include <windows.h>
#include <shellapi.h>

#include <cwchar>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv == nullptr || argc < 3)
        return ERROR_BAD_ARGUMENTS;
    const UniqueHandle file(CreateFileW(argv[1], GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    const DWORD openError = GetLastError();
    if (argc == 3) {
        const DWORD milliseconds = static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10));
        LocalFree(argv);
        if (!file)
            return static_cast<int>(openError);
        Sleep(milliseconds);
        return 0;
    }
    const UniqueHandle ready(OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[2]));
    const UniqueHandle owner(
        OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(std::wcstoul(argv[3], nullptr, 10))));
    LocalFree(argv);
    if (!file)
        return static_cast<int>(openError);
    if (!ready || !owner)
        return ERROR_INVALID_HANDLE;
    SetEvent(ready.get());
    WaitForSingleObject(owner.get(), INFINITE);
    return 0;
}
