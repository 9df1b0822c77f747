#include "tests/support/test_processes.h"

#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <tlhelp32.h>

namespace {

// Nobody else can open the file while another process holds it with share mode 0.
bool IsHeldByAnother(const std::wstring& path)
{
    const UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        0, nullptr));
    return !file && GetLastError() == ERROR_SHARING_VIOLATION;
}

ProcessHandles Start(const std::wstring& commandLine)
{
    ProcessHandles handles;
    std::wstring buffer = commandLine;
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, &buffer[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        ADD_FAILURE() << "cannot start " << ToUtf8(commandLine) << ": error " << GetLastError();
        return handles;
    }
    handles.process.reset(process.hProcess);
    handles.thread.reset(process.hThread);
    handles.processId = process.dwProcessId;
    return handles;
}

bool AnyRunningProcess(const std::function<bool(const PROCESSENTRY32W&)>& matches)
{
    const UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry))
        if (matches(entry))
            return true;
    return false;
}

} // namespace

TestProcess::TestProcess(const std::wstring& commandLine) : handles_(Start(commandLine)) {}

TestProcess::~TestProcess()
{
    kill();
}

bool TestProcess::running() const
{
    return started() && WaitForSingleObject(handles_.process.get(), 0) == WAIT_TIMEOUT;
}

bool TestProcess::endsWithin(DWORD timeoutMs) const
{
    return started() && WaitForSingleObject(handles_.process.get(), timeoutMs) == WAIT_OBJECT_0;
}

bool TestProcess::signalsWithin(HANDLE event, DWORD timeoutMs) const
{
    if (!started())
        return false;
    const HANDLE waited[] = {event, handles_.process.get()};
    return WaitForMultipleObjects(2, waited, FALSE, timeoutMs) == WAIT_OBJECT_0;
}

DWORD TestProcess::exitCode() const
{
    DWORD code = 0;
    return started() && GetExitCodeProcess(handles_.process.get(), &code) ? code : STILL_ACTIVE;
}

void TestProcess::kill()
{
    if (running()) {
        TerminateProcess(handles_.process.get(), 1);
        WaitForSingleObject(handles_.process.get(), 5000);
    }
}

bool WaitFor(const std::function<bool()>& condition, DWORD timeoutMs)
{
    for (DWORD waited = 0; waited < timeoutMs; waited += 50) {
        if (condition())
            return true;
        Sleep(50);
    }
    return condition();
}

bool ProcessRuns(const std::wstring& exeName)
{
    return AnyRunningProcess([&](const PROCESSENTRY32W& entry) { return lstrcmpiW(entry.szExeFile, exeName.c_str()) == 0; });
}

bool HasRunningChild(DWORD processId)
{
    return AnyRunningProcess([&](const PROCESSENTRY32W& entry) {
        return entry.th32ParentProcessID == processId && entry.th32ProcessID != processId;
    });
}

std::wstring UnixPathOf(const std::wstring& windowsPath)
{
    using UnixFileName = char*(CDECL*)(LPCWSTR);
    const auto toUnix = reinterpret_cast<UnixFileName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (toUnix == nullptr)
        return {};
    char* unixPath = toUnix(windowsPath.c_str());
    if (unixPath == nullptr)
        return {};
    const std::wstring result = FromUtf8(unixPath);
    HeapFree(GetProcessHeap(), 0, unixPath);
    return result;
}

void StartUnixProgram(const std::wstring& commandLine)
{
    // Never terminated from here: its handle does not tell when it ends.
    Start(commandLine);
}

namespace {

// An event name of its own for every holder of this test program.
std::wstring NewHolderEventName()
{
    static LONG holders = 0;
    return L"Local\\quorvex-held-file-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
           std::to_wstring(InterlockedIncrement(&holders));
}

} // namespace

HeldFile::HeldFile(const std::wstring& path)
{
    const std::wstring eventName = NewHolderEventName();
    ready_.reset(CreateEventW(nullptr, TRUE, FALSE, eventName.c_str()));
    if (!ready_) {
        ADD_FAILURE() << "no event for holding " << ToUtf8(path) << ": error " << GetLastError();
        return;
    }
    holder_ = TestProcess(L"\"" + BuildBinFolder() + L"hold_file.exe\" \"" + path + L"\" " + eventName + L" " +
                          std::to_wstring(GetCurrentProcessId()));
    // Starting a program takes long on a loaded machine; a holder that cannot open the file ends.
    constexpr DWORD HolderStartMs = 60000;
    const bool signalled = holder_.signalsWithin(ready_.get(), HolderStartMs);
    held_ = signalled && IsHeldByAnother(path);
    if (!signalled && holder_.running())
        ADD_FAILURE() << ToUtf8(path) << " is not held after " << HolderStartMs / 1000 << " s";
    else if (!signalled)
        ADD_FAILURE() << ToUtf8(path) << " is not held: hold_file.exe ended with " << holder_.exitCode();
    else if (!held_)
        ADD_FAILURE() << ToUtf8(path) << " is held, yet another process can open it";
}

void HeldFile::release()
{
    holder_.kill();
    held_ = false;
}
