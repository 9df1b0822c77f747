#include "changes/system_changes.h"

#include "changes/platform.h"
#include "files/file_handles.h"
#include "files/file_keeping.h"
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

std::wstring ExactRestartName(const std::wstring& path)
{
    const bool share = path.size() > 2 && path[0] == L'\\' && path[1] == L'\\' && path[2] != L'?';
    return share ? L"\\\\?\\UNC\\" + path.substr(2) : (path.size() > 2 && path[1] == L':' ? L"\\\\?\\" + path : path);
}

void SystemChanges::deleteAtRestart(const std::wstring& path)
{
    MoveFileExW(ExactRestartName(path).c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
}

DWORD SystemChanges::putBack(HANDLE kept, HANDLE folder, const std::wstring& name, const std::wstring&)
{
    DWORD status = MoveInto(kept, folder, name);
    if (status == ERROR_NOT_SAME_DEVICE) {
        status = CopyInto(kept, folder, name);
        // The copy is back; what is left in the backup goes, read-only or not.
        const std::optional<HandleAttributes> attributes = AttributesOf(kept);
        if (status == ERROR_SUCCESS && attributes && (attributes->attributes & FILE_ATTRIBUTE_READONLY))
            ClearReadOnly(kept, attributes->attributes);
        if (status == ERROR_SUCCESS)
            status = DeleteByHandle(kept);
    }
    return status;
}

UniqueHandle SystemChanges::makeFolder(HANDLE parent, const std::wstring& name, const std::wstring&,
                                       const ObjectMetadata& kept, DWORD access, DWORD& error)
{
    // Security of its own where the folder had it, else what the parent passes down.
    const SecurityFromText security(kept.security);
    UniqueHandle made = CreateChild(parent, name, access, true, security.get(), error);
    // An owner this account may not give: the DACL alone then.
    if (!made && error == ERROR_INVALID_OWNER)
        made = CreateChild(parent, name, access, true, SecurityFromText(DaclPart(kept.security)).get(), error);
    return made;
}

bool SystemChanges::setTimesAndAttributes(HANDLE folder, const std::wstring&, const ObjectMetadata& kept)
{
    return ApplyTimesAndAttributes(folder, kept);
}

LONG SystemChanges::makeRegistryLink(const RegistryKey& parent, const std::wstring& name, const std::wstring& target)
{
    HKEY created = nullptr;
    DWORD disposition = 0;
    const LONG made = RegCreateKeyExW(parent.get(), name.c_str(), 0, nullptr, REG_OPTION_CREATE_LINK,
                                      KEY_CREATE_LINK | KEY_SET_VALUE | parent.view().accessFlag(), nullptr, &created,
                                      &disposition);
    if (made != ERROR_SUCCESS)
        return made;
    const UniqueRegKey link(created);
    if (disposition != REG_CREATED_NEW_KEY)
        return ERROR_ALREADY_EXISTS;
    // The link's name of its target, without a terminator.
    return RegSetValueExW(created, L"SymbolicLinkValue", 0, REG_LINK, reinterpret_cast<const BYTE*>(target.data()),
                          static_cast<DWORD>(target.size() * sizeof(wchar_t)));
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
