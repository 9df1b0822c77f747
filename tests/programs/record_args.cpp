// Writes its own command line (UTF-16) to a file beside itself named "<program>.args", then exits.
// Stands in for a document viewer or any program that the tool starts. The file appears whole:
// it is written under another name first, so a test that sees it never reads it half written.
#include "base/handles.h"

#include <windows.h>

#include <string>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    const std::wstring target = std::wstring(self) + L".args";
    const std::wstring partial = target + L".part";
    {
        const UniqueHandle file(CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        if (!file)
            return 1;
        const wchar_t* line = GetCommandLineW();
        const DWORD size = static_cast<DWORD>(lstrlenW(line) * sizeof(wchar_t));
        DWORD written = 0;
        if (!WriteFile(file.get(), line, size, &written, nullptr) || written != size)
            return 1;
    }
    return MoveFileExW(partial.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}
