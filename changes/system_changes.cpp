#include "changes/system_changes.h"

#include "changes/platform.h"
#include "registry/registry_key.h"
#include "spooler/spooler.h"

namespace {

constexpr DWORD EndProcessWaitMs = 5000;

} // namespace

DWORD SystemChanges::deleteFile(const std::wstring& path, DWORD attributes)
{
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        SetFileAttributesW(path.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    return DeleteFileW(path.c_str()) ? ERROR_SUCCESS : GetLastError();
}

DWORD SystemChanges::removeFolder(const std::wstring& folder)
{
    return RemoveDirectoryW(folder.c_str()) ? ERROR_SUCCESS : GetLastError();
}

void SystemChanges::deleteAtRestart(const std::wstring& path)
{
    MoveFileExW(path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
}

LONG SystemChanges::deleteKey(const RegistryKey& parent, const std::wstring& name)
{
    return parent.view().deleteSubKey(parent.get(), name);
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
    std::wstring buffer = commandLine; // CreateProcessW may write to its command line
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWDEFAULT;
    PROCESS_INFORMATION started = {};
    if (!CreateProcessW(nullptr, &buffer[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started))
        return std::nullopt;
    ProcessHandles handles;
    handles.process.reset(started.hProcess);
    handles.thread.reset(started.hThread);
    handles.processId = started.dwProcessId;
    return handles;
}

std::optional<ProcessHandles> SystemChanges::unregisterDll(const std::wstring&, const std::wstring& commandLine)
{
    return startProgram(commandLine);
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
