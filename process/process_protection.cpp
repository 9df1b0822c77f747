#include "process/process_protection.h"

#include "base/handles.h"
#include "base/text.h"

namespace {

const wchar_t* const CriticalProcessNames[] = {
    L"csrss.exe", L"wininit.exe", L"winlogon.exe", L"lsass.exe",
    L"services.exe", L"smss.exe", L"svchost.exe", L"dwm.exe",
};

// NtQueryInformationProcess and its ProcessBreakOnTermination class, which the system sets on the
// processes whose end stops it; looked up at run time.
using QueryInformationProcessFunction = LONG(NTAPI*)(HANDLE process, int informationClass, void* information,
                                                     ULONG length, ULONG* resultLength);
constexpr int ProcessBreakOnTermination = 29;
constexpr LONG StatusNotImplemented = static_cast<LONG>(0xC0000002);
constexpr LONG StatusInvalidInfoClass = static_cast<LONG>(0xC0000003);
constexpr LONG StatusNotSupported = static_cast<LONG>(0xC00000BB);

bool IsMarkedCritical(DWORD processId)
{
    const auto query = LibraryFunction<QueryInformationProcessFunction>(GetModuleHandleW(L"ntdll.dll"),
                                                                       "NtQueryInformationProcess");
    if (query == nullptr)
        return false;
    const UniqueHandle process(OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, processId));
    if (!process)
        return true;
    ULONG critical = 0;
    const LONG status = query(process.get(), ProcessBreakOnTermination, &critical, sizeof(critical), nullptr);
    if (status == StatusNotImplemented || status == StatusInvalidInfoClass || status == StatusNotSupported)
        return false;
    return status < 0 || critical != 0;
}

// Windows of these classes exist in every process that shows a window, or belong to the shell.
const wchar_t* const SystemWindowClasses[] = {
    L"IME", L"MSCTFIME UI", L"CicMarshalWndClass", L"OleMainThreadWndClass", L"OleDdeWndClass", // helpers
    L"Progman", L"WorkerW", L"Shell_TrayWnd", L"Shell_SecondaryTrayWnd", L"#32769",             // the shell
};

DWORD ProcessOf(HWND window)
{
    DWORD processId = 0;
    if (window != nullptr)
        GetWindowThreadProcessId(window, &processId);
    return processId;
}

bool IsShellProcess(DWORD processId)
{
    const HWND shellWindows[] = {GetShellWindow(), GetDesktopWindow(), FindWindowW(L"Shell_TrayWnd", nullptr)};
    for (HWND window : shellWindows)
        if (window != nullptr && ProcessOf(window) == processId)
            return true;
    return false;
}

} // namespace

std::vector<PROCESSENTRY32W> RunningProcesses()
{
    std::vector<PROCESSENTRY32W> processes;
    const UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot)
        return processes;
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry))
        processes.push_back(entry);
    return processes;
}

bool IsCriticalProcessName(std::wstring_view exeName)
{
    for (const wchar_t* name : CriticalProcessNames)
        if (EqualsIgnoreCase(exeName, name))
            return true;
    return false;
}

bool IsProtectedProcess(const PROCESSENTRY32W& process)
{
    return process.th32ProcessID == GetCurrentProcessId() || IsCriticalProcessName(process.szExeFile) ||
        IsShellProcess(process.th32ProcessID) || IsMarkedCritical(process.th32ProcessID);
}

bool IsProtectedProcess(DWORD processId)
{
    if (processId == GetCurrentProcessId())
        return true;
    for (const PROCESSENTRY32W& process : RunningProcesses())
        if (process.th32ProcessID == processId)
            return IsProtectedProcess(process);
    // Not in the snapshot: gone, or hidden from this process.
    return true;
}

bool IsSystemWindow(HWND window)
{
    if (window == GetShellWindow() || window == GetDesktopWindow())
        return true;
    wchar_t className[256] = {};
    if (GetClassNameW(window, className, 256) == 0)
        return true; // gone, or not to be told
    for (const wchar_t* systemClass : SystemWindowClasses)
        if (EqualsIgnoreCase(className, systemClass))
            return true;
    return false;
}

HWND FindApplicationWindow(const wchar_t* windowClass, const wchar_t* title)
{
    for (HWND window = FindWindowExW(nullptr, nullptr, windowClass, title); window != nullptr;
         window = FindWindowExW(nullptr, window, windowClass, title)) {
        const DWORD processId = ProcessOf(window);
        if (processId != 0 && !IsSystemWindow(window) && !IsProtectedProcess(processId))
            return window;
    }
    return nullptr;
}
