// Writes the file names of the modules its parent process has loaded (UTF-16, one a line, in
// folded case) to "<program>.modules" beside itself, then exits. Started by the tool's LaunchExe
// with NeedWait, it shows which libraries the tool had loaded at that point of its run.
#include "base/handles.h"
#include "base/text.h"

#include <windows.h>

#include <string>

namespace {

DWORD ParentProcessId()
{
    const UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    PROCESSENTRY32W process = {};
    process.dwSize = sizeof(process);
    for (BOOL more = snapshot && Process32FirstW(snapshot.get(), &process); more;
         more = Process32NextW(snapshot.get(), &process))
        if (process.th32ProcessID == GetCurrentProcessId())
            return process.th32ParentProcessID;
    return 0;
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    std::wstring modules;
    const UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, ParentProcessId()));
    MODULEENTRY32W module = {};
    module.dwSize = sizeof(module);
    for (BOOL more = snapshot && Module32FirstW(snapshot.get(), &module); more; more = Module32NextW(snapshot.get(), &module))
        modules += FoldedCase(module.szModule) + L"\n";

    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    const std::wstring target = std::wstring(self) + L".modules";
    const std::wstring partial = target + L".part";
    {
        const UniqueHandle file(CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        const DWORD size = static_cast<DWORD>(modules.size() * sizeof(wchar_t));
        DWORD written = 0;
        if (!file || !WriteFile(file.get(), modules.data(), size, &written, nullptr) || written != size)
            return 1;
    }
    return MoveFileExW(partial.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}
