#include "app/system_changes.h"

#include "app/platform.h"
#include "app/system_library.h"
#include "app/text.h"
#include "registry/registry_key.h"

#include <winspool.h>

namespace {

using OpenPrinterFunction = BOOL(WINAPI*)(LPWSTR name, LPHANDLE printer, LPPRINTER_DEFAULTSW defaults);
using ClosePrinterFunction = BOOL(WINAPI*)(HANDLE printer);
using DeletePrinterFunction = BOOL(WINAPI*)(HANDLE printer);
using DeletePrinterDriverFunction = BOOL(WINAPI*)(LPWSTR server, LPWSTR environment, LPWSTR driverName);

// An open printer, closed through the spooler library it was opened with.
class OpenedPrinter {
public:
    OpenedPrinter(HANDLE printer, ClosePrinterFunction close) : printer_(printer), close_(close) {}
    ~OpenedPrinter()
    {
        if (printer_ != nullptr)
            close_(printer_);
    }
    OpenedPrinter(const OpenedPrinter&) = delete;
    OpenedPrinter& operator=(const OpenedPrinter&) = delete;
    HANDLE get() const { return printer_; }

private:
    HANDLE printer_;
    ClosePrinterFunction close_;
};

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
    const UniqueHandle process(OpenProcess(PROCESS_TERMINATE, FALSE, processId));
    return process && TerminateProcess(process.get(), 0);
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
    const UniqueLibrary spooler = LoadSystemLibrary(L"winspool.drv");
    if (!spooler)
        return false;
    const auto openPrinter = LibraryFunction<OpenPrinterFunction>(spooler.get(), "OpenPrinterW");
    const auto closePrinter = LibraryFunction<ClosePrinterFunction>(spooler.get(), "ClosePrinter");
    const auto deletePrinter = LibraryFunction<DeletePrinterFunction>(spooler.get(), "DeletePrinter");
    if (openPrinter == nullptr || closePrinter == nullptr || deletePrinter == nullptr)
        return false;
    std::wstring name = printerName;
    PRINTER_DEFAULTSW defaults = {nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE handle = nullptr;
    if (!openPrinter(&name[0], &handle, &defaults))
        return false;
    const OpenedPrinter printer(handle, closePrinter);
    return deletePrinter(printer.get()) != FALSE;
}

bool SystemChanges::deletePrinterDriver(const std::wstring& environment, const std::wstring& driverName)
{
    const UniqueLibrary spooler = LoadSystemLibrary(L"winspool.drv");
    if (!spooler)
        return false;
    const auto deleteDriver = LibraryFunction<DeletePrinterDriverFunction>(spooler.get(), "DeletePrinterDriverW");
    if (deleteDriver == nullptr)
        return false;
    std::wstring environmentText = environment;
    std::wstring driverText = driverName;
    return deleteDriver(nullptr, &environmentText[0], &driverText[0]) != FALSE;
}

bool SystemChanges::restartSystem()
{
    return platform_ != nullptr && platform_->restartSystem();
}
