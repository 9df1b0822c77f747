#pragma once
// The changes of a backup run: the real ones, each registry deletion or change preceded by saving
// what it removes in regedit's format, one file per command and view; each file the run deletes is
// moved into the backup folder through its handle instead (copied, then deleted, from another
// volume), a file in use is queued to move there at the restart, and each folder's metadata is
// kept. manifest.txt lists every kept object with its digest, for "/restore"; restore.cmd imports
// the registry data where the tool is gone. A deletion whose data cannot be saved is not carried
// out, and without the folder nothing at all is changed. Only administrators and the system can
// change the folder.
#include "changes/backup_manifest.h"
#include "changes/machine_changes.h"
#include "log/run_log.h"

#include <memory>
#include <string>
#include <vector>

class BackupChanges : public MachineChanges {
public:
    // The backup folder is made beside the log before the first change, so a run that changes
    // nothing leaves none; when it cannot be made, no change at all is carried out.
    // `toolPath` is the tool that restore.cmd calls when it is still there.
    BackupChanges(std::unique_ptr<MachineChanges> real, RunLog& log, std::wstring logPath, std::wstring toolPath);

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
    bool restartSystem() override { return real_->restartSystem(); }

    bool stopService(SC_HANDLE service, const std::wstring& name) override;
    DWORD deleteService(SC_HANDLE service, const std::wstring& name, const RegistryKey& key) override;
    bool removeSessionFont(const std::wstring& path) override;
    HRESULT deleteScheduledTask(ITaskFolder* folder, const std::wstring& name, const std::wstring& path,
                                const std::wstring& definition) override;
    HRESULT deleteTaskFolder(ITaskFolder* parent, const std::wstring& name, const std::wstring& path) override;
    void announceSettingChange(const std::wstring& area) override;

    bool refusedChanges() const override { return refused_; }
    DWORD keepingAccess() const override;
    void enteringFolder(HANDLE folder, const std::wstring& path) override;

    void beginCommand() override;
    void endCommand() override;
    // The digests of the registry files and a copy of the closed log go into the manifest.
    void endRun() override;

private:
    // Appends the text to the current command's file for the key's view; false when it cannot.
    bool save(const RegistryKey& key, const std::optional<std::wstring>& text);
    // The backup folder with its lists, created on first use; false when it cannot be.
    bool haveFolder();
    void listRemoved(const std::wstring& path, const wchar_t* note);
    // The next name in the files folder ("000012").
    std::wstring nextKeptName();
    // "files\\003\\000800": the kept files' folder for the last name handed out, and its own.
    std::wstring shardName() const;
    std::wstring keptPath(const std::wstring& name) const;
    // That folder, made when first needed; null when it cannot be.
    HANDLE keptShard();
    void addToManifest(const KeptObject& object);
    // A file of the backup folder as the manifest lists it: its kind, its name there and its digest.
    KeptObject storedInFolder(KeptKind kind, const std::wstring& name) const;
    void flushManifest();
    bool writeRestoreScript() const;
    // restart-queue.reg: the restart queue as it is now without the entries this run added.
    bool writeRestartQueue() const;

    std::unique_ptr<MachineChanges> real_;
    RunLog& log_;
    std::wstring logPath_;
    std::wstring toolPath_;
    UniqueHandle keptFiles_; // the files folder inside the backup folder
    UniqueHandle keptShard_; // the folder in it that the next files go to
    std::wstring keptShardName_;
    unsigned keptCount_ = 0;
    UniqueHandle manifest_;
    std::wstring manifestLines_; // written in batches
    // The folders the walk is inside, with their metadata from before anything in them went.
    std::vector<std::pair<std::wstring, std::optional<ObjectMetadata>>> enteredFolders_;
    std::wstring folder_; // ends with a backslash; empty until it is created
    bool folderFailed_ = false;
    bool refused_ = false; // a change was not made because what it removes could not be saved
    int command_ = 1;
    // The current command's: own view, 64-bit view; then the same for another user's keys.
    UniqueHandle registryFiles_[4];
    struct SavedFile {
        std::wstring name;
        bool view64;
        // For another user's keys: the SID, and the hive files restore.cmd loads when that user's
        // hives are not loaded.
        std::wstring userSid;
        std::wstring userFile;
        std::wstring classesFile;
    };
    std::vector<SavedFile> saved_; // the .reg files written, in order
    struct SavedTask {
        std::wstring file; // its definition, beside restore.cmd
        std::wstring path; // the task's full name
    };
    std::vector<SavedTask> tasks_; // the scheduled tasks deleted, in order
    struct Queued {
        std::wstring path;
        std::wstring target; // where it moves at the restart; empty for a deletion
    };
    std::vector<Queued> queued_; // what this run left for the restart
    UniqueHandle removedFiles_;
};

// Creates "Quorvex backup <date> <time>" (with " (2)" and so on when that exists) in the folder
// of the log, so that only administrators and the system can change it (and the user who made it,
// when that is no administrator); the new folder with a trailing backslash, or empty when it
// cannot be created.
std::wstring CreateBackupFolder(const std::wstring& logPath);
