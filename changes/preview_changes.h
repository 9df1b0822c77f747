#pragma once
// The changes of a preview: none is made. Each is checked against the machine as a real run would
// meet it (is the object there, would it be deleted now or only at the restart) and remembered,
// so that later steps see it gone, and listed in the log under the command that asked for it as
// it comes. What is remembered is compact: a removed folder or key tree stands for all below it.
#include "changes/machine_changes.h"
#include "changes/removed_places.h"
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

    bool removedEarlier(const RegistryKey& parent, const std::wstring& name) const override;
    EarlierValue earlierValue(const RegistryKey& key, const std::wstring& name) const override;
    bool presentAfterRun(const std::wstring& path) const override;
    bool releasedInRun(const std::wstring& path) const override;

    void beginCommand() override;
    void endCommand() override;

private:
    enum class Kind { File, Folder, Deferred, Kept, KeyTree, Value, Other };
    // A key tree whose line waits: the walk deletes the deepest keys first, and the tree's root,
    // when it goes in the same run of key deletions, takes the count of those below it.
    struct PendingKeyTree {
        std::wstring place; // view and key, as RemovedPlaces keeps it
        std::wstring line;  // the key's name and view
        int keys = 1;
        bool link = false; // one registry link
    };

    // Writes a line of the listing; the key trees that wait are written first.
    void listObject(Kind kind, const std::wstring& line);
    void writePendingKeyTrees();
    std::wstring viewName(const RegistryKey& key) const;
    // "key\name" (view), and which value that is when the name is empty.
    std::wstring valueText(const RegistryKey& key, const std::wstring& name) const;
    // Whether a real run would find the file mapped as the image of a process it has not ended.
    bool mappedInRun(const std::wstring& place);

    using Names = std::unordered_set<std::wstring>; // folded: looked up without regard to case

    RunLog& log_;
    bool namesViews_;
    std::vector<PendingKeyTree> pendingKeyTrees_; // in the order deleted, each below none of the others
    int counts_[static_cast<int>(Kind::Other) + 1] = {}; // the current command's objects of each kind
    // What a real run would have removed so far.
    RemovedPlaces goneFiles_;
    Names deferred_;
    RemovedPlaces goneKeys_; // view, then the folded key path
    Names goneValues_;
    std::unordered_map<std::wstring, DWORD> sharedCounts_; // value key -> the count a real run would have set
    // The processes a real run would have ended, the identities of the files they held open, and
    // the images of every running process with the processes that map them (read once).
    std::unordered_set<DWORD> endedProcesses_;
    Names releasedFiles_;
    bool imagesRead_ = false;
    std::unordered_map<std::wstring, std::vector<DWORD>> images_; // by place, as goneFiles_ keeps it
};
