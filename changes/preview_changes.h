#pragma once
// The changes of a preview: none is made. Each is checked against the machine as a real run would
// meet it (is the object there, would it be deleted now or only at the restart) and remembered,
// so that later steps see it gone, and listed in the log under the command that asked for it.
#include "changes/machine_changes.h"
#include "log/run_log.h"

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class PreviewChanges : public MachineChanges {
public:
    // runningUnderWow64 decides whether a view is named in the listing.
    PreviewChanges(RunLog& log, bool runningUnderWow64) : log_(log), namesViews_(runningUnderWow64) {}

    DWORD deleteFile(HANDLE file, const std::wstring& path, DWORD attributes) override;
    DWORD removeFolder(HANDLE folder, const std::wstring& path, const std::vector<FolderEntry>& listed) override;
    void deleteAtRestart(const std::wstring& path) override;

    LONG deleteKey(const RegistryKey& key) override;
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

    bool stopService(SC_HANDLE service, const std::wstring& name) override;
    DWORD deleteService(SC_HANDLE service, const std::wstring& name, const RegistryKey& key) override;
    bool removeSessionFont(const std::wstring& path) override;
    HRESULT deleteScheduledTask(ITaskFolder* folder, const std::wstring& name, const std::wstring& path,
                                const std::wstring& definition) override;
    HRESULT deleteTaskFolder(ITaskFolder* parent, const std::wstring& name, const std::wstring& path) override;
    void announceSettingChange(const std::wstring& area) override;

    bool removedEarlier(const RegistryKey& parent, const std::wstring& name) const override;
    EarlierValue earlierValue(const RegistryKey& key, const std::wstring& name) const override;
    bool presentAfterRun(const std::wstring& path) const override;
    bool releasedInRun(const std::wstring& path) const override;
    bool stoppedInRun(const std::wstring& serviceName) const override;

    void beginCommand() override;
    void endCommand() override;

private:
    enum class Kind { File, Folder, Deferred, Kept, KeyTree, Value, Other };
    struct Listed {
        Kind kind;
        std::wstring line; // written as it is, or for a key tree the key's name and view
        std::wstring path; // folded, for a key tree
        int keys = 1;
        bool link = false; // a key tree that is one registry link
    };

    void add(Kind kind, std::wstring line) { listed_.push_back({kind, std::move(line), {}, 1, false}); }
    std::wstring viewName(const RegistryKey& key) const;
    // "key\name" (view), and which value that is when the name is empty.
    std::wstring valueText(const RegistryKey& key, const std::wstring& name) const;
    // Whether a real run would have removed the file or folder: it, or a folder link above it.
    bool isGoneFile(const std::wstring& folded) const;
    // Whether a real run would find the file mapped as the image of a process it has not ended.
    bool mappedInRun(const std::wstring& folded);

    using Names = std::unordered_set<std::wstring>; // folded: looked up without regard to case

    RunLog& log_;
    bool namesViews_;
    std::vector<Listed> listed_; // the current command's objects, in order
    // What a real run would have removed so far. A folder or key is removed only after all that is
    // below it, so each lookup is of one name, however deep it lies; only the links removed whole
    // stand for what is below them.
    Names goneFiles_;
    std::vector<std::wstring> goneLinks_; // folded, with a trailing backslash
    Names deferred_;
    Names goneKeys_; // view, then the folded key path
    std::unordered_map<std::wstring, DWORD> goneSubKeys_; // a key not gone yet: how many of its subkeys are
    Names goneValues_;
    Names stoppedServices_;
    Names removedFonts_;
    std::unordered_map<std::wstring, DWORD> sharedCounts_; // value key -> the count a real run would have set
    // The processes a real run would have ended, the identities of the files they held open, and
    // the images of every running process with the processes that map them (read once).
    std::unordered_set<DWORD> endedProcesses_;
    Names releasedFiles_;
    bool imagesRead_ = false;
    std::unordered_map<std::wstring, std::vector<DWORD>> images_;
};
