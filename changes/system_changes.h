#pragma once
// The changes of a real run: each one is the system call it names.
#include "changes/machine_changes.h"

class Platform;

// The name by which the restart queue holds a path as it is: in its "\\?\" form, so that a
// trailing dot or space is not taken off.
std::wstring ExactRestartName(const std::wstring& path);

class SystemChanges : public MachineChanges {
public:
    // The restart goes through the platform; without one it does nothing.
    explicit SystemChanges(Platform* platform = nullptr) : platform_(platform) {}

    DWORD deleteFile(HANDLE file, const std::wstring& path, DWORD attributes) override;
    DWORD removeFolder(HANDLE folder, const std::wstring& path, const std::vector<FolderEntry>& listed) override;
    void deleteAtRestart(const std::wstring& path) override;
    DWORD putBack(HANDLE kept, HANDLE folder, const std::wstring& name, const std::wstring& path) override;
    UniqueHandle makeFolder(HANDLE parent, const std::wstring& name, const std::wstring& path,
                            const ObjectMetadata& kept, DWORD access, DWORD& error) override;
    bool setTimesAndAttributes(HANDLE folder, const std::wstring& path, const ObjectMetadata& kept) override;

    LONG makeRegistryLink(const RegistryKey& parent, const std::wstring& name, const std::wstring& target) override;
    LONG deleteKey(const RegistryKey& key, bool everySubKeyGone) override;
    LONG deleteValue(const RegistryKey& key, const std::wstring& name) override;
    LONG setValue(const RegistryKey& key, const std::wstring& name, DWORD type, const void* data,
                  DWORD size) override;
    LONG setSharedCount(const RegistryKey& list, const std::wstring& file, DWORD type, DWORD count) override;

    bool endProcess(DWORD processId, const std::wstring& shownAs) override;
    bool postClose(HWND window) override;
    std::optional<ProcessHandles> startProgram(const std::wstring& commandLine) override;
    std::optional<ProcessHandles> unregisterDll(const std::wstring& dllPath, const std::wstring& commandLine) override;
    HRESULT startOfficeApplication(const std::wstring& progId, const std::wstring& request,
                                   ComPtr<IDispatch>& application) override;

    bool deletePrinter(const std::wstring& printerName) override;
    bool deletePrinterDriver(const std::wstring& environment, const std::wstring& driverName) override;
    bool restartSystem() override;

private:
    Platform* platform_;
};
