// Opens one top-level window: test_window.exe <class> <title> [ignore-close]. With "ignore-close"
// it refuses WM_CLOSE and has to be killed. Stands in for an application's main window; ends by
// itself after two minutes so that a failed test leaves nothing behind.
#include <windows.h>
#include <shellapi.h>

#include <string>

namespace {

bool ignoreClose = false;
constexpr UINT_PTR SafetyTimer = 1;

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CLOSE:
        if (ignoreClose)
            return 0;
        break;
    case WM_TIMER:
        if (wParam == SafetyTimer)
            DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
{
    int count = 0;
    wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
    if (args == nullptr || count < 3)
        return 2;
    const std::wstring className = args[1];
    const std::wstring title = args[2];
    ignoreClose = count > 3 && lstrcmpiW(args[3], L"ignore-close") == 0;
    LocalFree(args);

    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = className.c_str();
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    if (!RegisterClassW(&windowClass))
        return 3;
    const HWND window = CreateWindowExW(0, className.c_str(), title.c_str(), WS_OVERLAPPEDWINDOW, 700, 500, 300, 200,
                                        nullptr, nullptr, instance, nullptr);
    if (window == nullptr)
        return 4;
    SetTimer(window, SafetyTimer, 120000, nullptr);
    ShowWindow(window, SW_SHOWNOACTIVATE);

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
