// Starts a program and waits for it, as a deployment agent or a setup program runs the tool:
// tool_caller.exe <title> [command line]. Shows a window with that title meanwhile and, when the
// program ends, writes its exit code to "<its own path>.exit" and exits with it. Without a command
// line it only shows the window. Ends by itself after two minutes.
#include "base/handles.h"

#include <windows.h>

#include <string>

namespace {

constexpr DWORD SafetyMs = 120000;

// The text after the first word of `text` (quoted or not) and the blanks after it.
const wchar_t* AfterWord(const wchar_t* text, std::wstring* word)
{
    const bool quoted = *text == L'"';
    if (quoted)
        ++text;
    const wchar_t* end = text;
    while (*end != L'\0' && (quoted ? *end != L'"' : (*end != L' ' && *end != L'\t')))
        ++end;
    if (word != nullptr)
        word->assign(text, end);
    if (quoted && *end == L'"')
        ++end;
    while (*end == L' ' || *end == L'\t')
        ++end;
    return end;
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
{
    std::wstring title;
    std::wstring commandLine = AfterWord(AfterWord(GetCommandLineW(), nullptr), &title);

    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = L"QuorvexToolCaller";
    RegisterClassW(&windowClass);
    const HWND window = CreateWindowExW(0, windowClass.lpszClassName, title.c_str(), WS_OVERLAPPEDWINDOW, 100, 100, 300,
                                        200, nullptr, nullptr, instance, nullptr);
    ShowWindow(window, SW_SHOWNOACTIVATE);

    ProcessHandles started;
    if (!commandLine.empty()) {
        STARTUPINFOW startup = {};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION information = {};
        if (!CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &information))
            return 2;
        started.process.reset(information.hProcess);
        started.thread.reset(information.hThread);
    }
    const DWORD start = GetTickCount();
    HANDLE waitedFor = started.process.get();
    for (;;) {
        const DWORD result = MsgWaitForMultipleObjects(waitedFor != nullptr ? 1 : 0, &waitedFor, FALSE, 200, QS_ALLINPUT);
        if (result == WAIT_OBJECT_0 && waitedFor != nullptr)
            break;
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT)
                return 3;
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        if (GetTickCount() - start > SafetyMs)
            return 4;
    }
    DWORD exitCode = 0;
    GetExitCodeProcess(started.process.get(), &exitCode);
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    const UniqueHandle file(CreateFileW((std::wstring(self) + L".exit").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                        0, nullptr));
    const std::string text = std::to_string(exitCode);
    DWORD written = 0;
    WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    return static_cast<int>(exitCode);
}
