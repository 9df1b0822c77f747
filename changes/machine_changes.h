#pragma once
// Every change the tool makes to the machine, one method per kind. The commands read and match
// as they like and make each change through here: a real run calls the system, a preview only
// lists what would change, a backup run saves what it deletes first.
#include "base/com.h"
#include "base/handles.h"
#include "files/file_handles.h"
#include "files/file_keeping.h"

#include <optional>
#include <string>
#include <vector>

class RegistryKey;

// True for the errors that say a path names nothing: the file, its folder or its drive is missing.
inline bool IsNotThereError(DWORD error)
{
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_DRIVE;
}

// What this run has already done to a registry value, which a preview leaves in place.
struct EarlierValue {
    bool deleted = false;
    std::optional<DWORD> sharedCount; // the count this run set
};

class MachineChanges {
public:
    virtual ~MachineChanges() = default;

    // Files, each through the handle the caller opened and judged (with DELETE access, the link
    // itself where it is one); `path` names it in what a run lists. Each returns ERROR_SUCCESS or
    // the system's error code; the object goes when the caller closes its handle.
    virtual DWORD deleteFile(HANDLE file, const std::wstring& path, DWORD attributes) = 0; // read-only cleared first
    // An empty folder or a link; `listed` is what the caller's listing of the folder found (nothing
    // for a link), so that a preview need not list it again.
    virtual DWORD removeFolder(HANDLE folder, const std::wstring& path, const std::vector<FolderEntry>& listed) = 0;
    // By name, exactly as given: the restart queue holds names only.
    virtual void deleteAtRestart(const std::wstring& path) = 0;

    // Putting back what a backup kept ("/restore"); `path` names the place in what a run lists.
    // The kept file or folder, open with DELETE and FILE_WRITE_ATTRIBUTES access, into the open
    // folder under `name`, never over what is there (ERROR_ALREADY_EXISTS), copied and then
    // deleted from another volume.
    virtual DWORD putBack(HANDLE kept, HANDLE folder, const std::wstring& name, const std::wstring& path)
    {
        (void)kept, (void)folder, (void)name, (void)path;
        return ERROR_NOT_SUPPORTED;
    }
    // A new folder `name` in the open folder, with the kept security; empty on failure with the
    // system's error in `error`.
    virtual UniqueHandle makeFolder(HANDLE parent, const std::wstring& name, const std::wstring& path,
                                    const ObjectMetadata& kept, DWORD access, DWORD& error)
    {
        (void)parent, (void)name, (void)path, (void)kept, (void)access;
        error = ERROR_NOT_SUPPORTED;
        return UniqueHandle();
    }
    // The kept attributes and times on a folder made again, once everything is back in it.
    virtual bool setTimesAndAttributes(HANDLE folder, const std::wstring& path, const ObjectMetadata& kept)
    {
        (void)folder, (void)path, (void)kept;
        return false;
    }

    // A registry link `name` below the open key, leading to the kernel's name of another key
    // ("\\REGISTRY\\MACHINE\\..."); ERROR_ALREADY_EXISTS when a key of that name is there.
    virtual LONG makeRegistryLink(const RegistryKey& parent, const std::wstring& name, const std::wstring& target)
    {
        (void)parent, (void)name, (void)target;
        return ERROR_NOT_SUPPORTED;
    }

    // Registry, in the key's view. Each returns ERROR_SUCCESS or the system's error code.
    // One key without subkeys, or a registry link, through the handle it was opened by as itself.
    // everySubKeyGone: the caller listed the key's subkeys to the end and each is gone after what
    // this run did, so that a preview, which deletes none, need not count them again.
    virtual LONG deleteKey(const RegistryKey& key, bool everySubKeyGone) = 0;
    virtual LONG deleteValue(const RegistryKey& key, const std::wstring& name) = 0;
    virtual LONG setValue(const RegistryKey& key, const std::wstring& name, DWORD type, const void* data,
                          DWORD size) = 0;
    virtual LONG setSharedCount(const RegistryKey& list, const std::wstring& file, DWORD type, DWORD count) = 0;

    // Processes and windows.
    virtual bool endProcess(DWORD processId, const std::wstring& shownAs) = 0;
    virtual bool postClose(HWND window) = 0; // WM_CLOSE
    virtual std::optional<ProcessHandles> startProgram(const std::wstring& commandLine) = 0;
    // regsvr32's command line, started as this thread's debuggee (WaitForDebuggeeWhileAnswering).
    virtual std::optional<ProcessHandles> unregisterDll(const std::wstring& dllPath, const std::wstring& commandLine) = 0;
    // Starts an automation server by ProgID; `request` says what it will be asked to do.
    virtual HRESULT startOfficeApplication(const std::wstring& progId, const std::wstring& request,
                                           ComPtr<IDispatch>& application) = 0;

    // Printing and the system.
    virtual bool deletePrinter(const std::wstring& printerName) = 0;
    virtual bool deletePrinterDriver(const std::wstring& environment, const std::wstring& driverName) = 0;
    virtual bool restartSystem() = 0; // true when the restart has begun

    // True when this run has already deleted parent\name, which a preview leaves in place: code
    // that decides by what is installed passes over it.
    virtual bool removedEarlier(const RegistryKey& parent, const std::wstring& name) const
    {
        (void)parent;
        (void)name;
        return false;
    }

    // What this run did to key\name before; nothing in a real run, where the registry shows it.
    virtual EarlierValue earlierValue(const RegistryKey& key, const std::wstring& name) const
    {
        (void)key;
        (void)name;
        return {};
    }

    // Whether a file or folder (with or without its trailing backslash) is there, after what this
    // run has done: a path that may be there but cannot be asked counts as there.
    virtual bool presentAfterRun(const std::wstring& path) const
    {
        std::wstring name = path;
        while (name.size() > 3 && name.back() == L'\\')
            name.pop_back();
        return GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES || !IsNotThereError(GetLastError());
    }

    // Whether a file that is in use now (it could not be opened for deletion) will be free when
    // the run gets to it, because a process that held it was ended before: a preview, which
    // ends nothing, answers so. Such a file is then deleted through deleteFile with no handle.
    virtual bool releasedInRun(const std::wstring& path) const
    {
        (void)path;
        return false;
    }

    // True when this form refused a change the run asked for (a backup that could not save what
    // the change removes): the removal is then incomplete, whichever command asked.
    virtual bool refusedChanges() const { return false; }

    // Before the walk deletes anything inside the open folder (a backup keeps its times as they were).
    virtual void enteringFolder(HANDLE folder, const std::wstring& path)
    {
        (void)folder;
        (void)path;
    }

    // The access that this form needs besides FileDeletionAccess on each file it deletes (a backup
    // reads what it keeps).
    virtual DWORD keepingAccess() const { return 0; }

    // Around each command: a preview lists what the command would change, a backup keeps each
    // command's saved registry data in files of its own.
    virtual void beginCommand() {}
    virtual void endCommand() {}
    // After the run, its log closed.
    virtual void endRun() {}
};
