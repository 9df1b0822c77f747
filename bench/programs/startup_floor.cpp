// The floor of an empty run, as the tool is built: a Windows GUI program that loads the parser the
// tool uses by its full path, reads the script with it and writes the log an empty run writes
// (UTF-16 with its byte-order mark), and nothing else.
//
//   startup_floor SCRIPT LOG
#include "floor_script.h"

#include <windows.h>
#include <cstdlib>
#include <string>

namespace {

void WriteText(HANDLE file, const std::wstring& text)
{
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size() * sizeof(wchar_t)), &written, nullptr);
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    // The runtime's split of the command line: the floor binds no library the tool does not.
    if (__argc != 3 || __wargv == nullptr)
        return 2;
    const std::wstring script = __wargv[1];
    const std::wstring log = __wargv[2];

    const HANDLE file = CreateFileW(log.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    WriteText(file, L"\xFEFFStarting log...\r\n");
    CoInitialize(nullptr);
    wchar_t system[MAX_PATH] = {};
    GetSystemDirectoryW(system, MAX_PATH);
    const HMODULE parser = LoadLibraryExW((std::wstring(system) + L"\\msxml3.dll").c_str(), nullptr, 0);

    if (IXMLDOMDocument* document = LoadScriptDocument(script)) {
        WriteText(file, L"Config file loaded\r\nProduct: \"Bench\"\r\n");
        document->Release();
    }
    WriteText(file, L"End of log\r\n");
    CloseHandle(file);
    if (parser != nullptr)
        FreeLibrary(parser);
    CoUninitialize();
    return 0;
}
