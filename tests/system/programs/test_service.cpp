// A service for the DeleteService tests. It runs until it is told to stop; started with the
// argument "stubborn" it takes note of a stop request and goes on running. Either way it ends by
// itself after two minutes, so that no test leaves it behind.
#include <windows.h>

#include <cwchar>

namespace {

SERVICE_STATUS_HANDLE statusHandle = nullptr;
HANDLE stopRequested = nullptr;
bool stubborn = false;

void Report(DWORD state)
{
    SERVICE_STATUS status = {};
    status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status.dwCurrentState = state;
    status.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP : 0;
    SetServiceStatus(statusHandle, &status);
}

DWORD WINAPI Control(DWORD control, DWORD, void*, void*)
{
    if (control == SERVICE_CONTROL_STOP && !stubborn)
        SetEvent(stopRequested);
    return NO_ERROR;
}

void WINAPI ServiceMain(DWORD, wchar_t**)
{
    statusHandle = RegisterServiceCtrlHandlerExW(L"", Control, nullptr);
    if (statusHandle == nullptr)
        return;
    Report(SERVICE_RUNNING);
    WaitForSingleObject(stopRequested, 120000);
    Report(SERVICE_STOPPED);
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    stubborn = argc > 1 && wcscmp(argv[1], L"stubborn") == 0;
    stopRequested = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    wchar_t name[] = L"";
    const SERVICE_TABLE_ENTRYW table[] = {{name, ServiceMain}, {nullptr, nullptr}};
    return StartServiceCtrlDispatcherW(table) ? 0 : 1;
}
