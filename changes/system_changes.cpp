#include "changes/system_changes.h"

#include "changes/platform.h"
#include "files/file_handles.h"
#include "registry/registry_key.h"
#include "spooler/spooler.h"

namespace {

constexpr DWORD EndProcessWaitMs = 5000;

std::optional<ProcessHandles> StartProgram(const std::wstring& commandLine, DWORD creationFlags)
{
    std::wstring buffer = commandLine; // CreateProcessW may write to its command line
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWDEFAULT;
    PROCESS_INFORMATION started = {};
    if (!CreateProcessW(nullptr, &buffer[0], nullptr, nullptr, FALSE, creationFlags, nullptr, nullptr, &startup,
                        &started))
        return std::nullopt;
    ProcessHandles handles;
    handles.process.reset(started.hProcess);
    handles.thread.reset(started.hThread);
    handles.processId = started.dwProcessId;
    return handles;
}

} // namespace

DWORD SystemChanges::deleteFile(HANDLE file, const std::wstring&, DWORD attributes)
{
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        ClearReadOnly(file, attributes);
    return DeleteByHandle(file);
}

DWORD SystemChanges::removeFolder(HANDLE folder, const std::wstring&, const std::vector<FolderEntry>&)
{
    return DeleteByHandle(folder);
}

void SystemChanges::deleteAtRestart(const std::wstring& path)
{
    // The "\\?\" form keeps the name as it is: a trailing dot or space is not taken off.
    const bool share = path.size() > 2 && path[0] == L'\\' && path[1] == L'\\' && path[2] != L'?';
    const std::wstring exact = share ? L"\\\\?\\UNC\\" + path.substr(2)
                                     : (path.size() > 2 && path[1] == L':' ? L"\\\\?\\" + path : path);
    MoveFileExW(exact.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
}

LONG SystemChanges::deleteKey(const RegistryKey& key, bool)
{
    // NtDeleteKey deletes the key its handle was opened to, so a link opened as itself goes as a
    // link (RegDeleteKeyW opens the name again, following it). Looked up at run time in ntdll.
    using DeleteKeyFunction = LONG(NTAPI*)(HANDLE key);
    using StatusToErrorFunction = ULONG(NTAPI*)(LONG status);
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    const auto deleteKey = LibraryFunction<DeleteKeyFunction>(ntdll, "NtDeleteKey");
    const auto toError = LibraryFunction<StatusToErrorFunction>(ntdll, "RtlNtStatusToDosError");
    if (deleteKey == nullptr || toError == nullptr)
        return ERROR_CALL_NOT_IMPLEMENTED;
    const LONG status = deleteKey(key.get());
    return status == 0 ? ERROR_SUCCESS : static_cast<LONG>(toError(status));
}

LONG SystemChanges::deleteValue(const RegistryKey& key, const std::wstring& name)
{
    return RegDeleteValueW(key.get(), name.c_str());
}

LONG SystemChanges::setValue(const RegistryKey& key, const std::wstring& name, DWORD type, const void* data,
                             DWORD size)
{
    return RegSetValueExW(key.get(), name.c_str(), 0, type, static_cast<const BYTE*>(data), size);
}

LONG SystemChanges::setSharedCount(const RegistryKey& list, const std::wstring& file, DWORD type, DWORD count)
{
    return setValue(list, file, type, &count, sizeof(count));
}

bool SystemChanges::endProcess(DWORD processId, const std::wstring&)
{
    const UniqueHandle process(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, processId));
    if (!process || !TerminateProcess(process.get(), 0))
        return false;
    // Ending is asynchronous: the commands after this one expect its files and images let go.
    WaitForSingleObject(process.get(), EndProcessWaitMs);
    return true;
}

bool SystemChanges::postClose(HWND window)
{
    return PostMessageW(window, WM_CLOSE, 0, 0) != FALSE;
}

std::optional<ProcessHandles> SystemChanges::startProgram(const std::wstring& commandLine)
{
    return StartProgram(commandLine, 0);
}

std::optional<ProcessHandles> SystemChanges::unregisterDll(const std::wstring&, const std::wstring& commandLine)
{
    // As this thread's debuggee, so that a crash of the server comes to the tool rather than to
    // the system's crash handler, whose window would hold regsvr32 until someone answers it.
    return StartProgram(commandLine, DEBUG_ONLY_THIS_PROCESS);
}

HRESULT SystemChanges::startOfficeApplication(const std::wstring& progId, const std::wstring&,
                                              ComPtr<IDispatch>& application)
{
    CLSID clsid = {};
    const HRESULT found = CLSIDFromProgID(progId.c_str(), &clsid);
    if (FAILED(found))
        return found;
    return CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch, application.putVoid());
}

bool SystemChanges::deletePrinter(const std::wstring& printerName)
{
    const Spooler spooler;
    if (!spooler.loaded())
        return false;
    const PrinterHandle printer = spooler.open(printerName);
    return printer && spooler.deletePrinter(printer);
}

bool SystemChanges::deletePrinterDriver(const std::wstring& environment, const std::wstring& driverName)
{
    const Spooler spooler;
    return spooler.loaded() && spooler.deleteDriver(environment, driverName);
}

bool SystemChanges::restartSystem()
{
    return platform_ != nullptr && platform_->restartSystem();
}
