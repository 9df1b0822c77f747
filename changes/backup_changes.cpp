#include "changes/backup_changes.h"

#include "base/system_library.h"
#include "base/text.h"
#include "changes/system_changes.h"
#include "files/file_handles.h"
#include "files/file_keeping.h"
#include "registry/registry_export.h"

#include <sddl.h>

namespace {

constexpr const wchar_t* RestoreScriptName = L"restore.cmd";
constexpr const wchar_t* RemovedFilesName = L"removed-files.txt";
constexpr const wchar_t* RestartQueueName = L"restart-queue.reg";
constexpr const wchar_t* SessionManagerPath = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
constexpr const wchar_t* RestartQueueValue = L"PendingFileRenameOperations";
constexpr const wchar_t* LogCopyName = L"Quorvexlog.txt";
// The kept files go into folders of this many each inside the files folder: a file system that
// looks a missing name up in the whole folder (Wine's, case-insensitively) then looks in few.
constexpr unsigned KeptFilesPerFolder = 256;
// Manifest lines are written in batches of about this many characters.
constexpr std::size_t ManifestBatchChars = 16 * 1024;
// What a kept file is read with, besides the deletion's access: its data for the digest, its
// security for a copy onto another volume.
constexpr DWORD KeepingAccess = FILE_READ_DATA | READ_CONTROL;

std::wstring Padded(unsigned value, std::size_t width)
{
    std::wstring text = std::to_wstring(value);
    if (text.size() < width)
        text.insert(0, width - text.size(), L'0');
    return text;
}

bool WriteBytes(HANDLE file, const void* data, DWORD size)
{
    DWORD written = 0;
    return WriteFile(file, data, size, &written, nullptr) && written == size;
}

bool WriteAll(HANDLE file, std::wstring_view text)
{
    return WriteBytes(file, text.data(), static_cast<DWORD>(text.size() * sizeof(wchar_t)));
}

// Text inside a quoted argument of a batch file, where cmd would expand "%".
std::wstring EscapedForBatch(const std::wstring& text)
{
    std::wstring escaped;
    for (const wchar_t c : text) {
        escaped += c;
        if (c == L'%')
            escaped += L'%';
    }
    return escaped;
}

// A new UTF-16 text file, its byte-order mark written; empty when it cannot be created.
UniqueHandle CreateTextFile(const std::wstring& path, DWORD disposition)
{
    UniqueHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, disposition,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    const wchar_t byteOrderMark = 0xFEFF;
    if (file && !WriteAll(file.get(), std::wstring_view(&byteOrderMark, 1)))
        file.reset();
    return file;
}

// The digest of a file in the backup folder, read through a handle of its own.
std::wstring DigestOfPath(const std::wstring& path)
{
    const UniqueHandle file(CreateFileW(path.c_str(), FILE_READ_DATA | SYNCHRONIZE, FILE_SHARE_READ, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    return file ? DigestOf(file.get()).value_or(std::wstring()) : std::wstring();
}

// True when the process's token holds the Administrators group.
bool RunsAsAdministrator()
{
    BYTE sid[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof(sid);
    BOOL member = FALSE;
    return CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, sid, &size) &&
           CheckTokenMembership(nullptr, sid, &member) && member;
}

// The process's user as SDDL text ("S-1-5-21-..."); empty when it cannot be asked.
std::wstring ProcessUserSid()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    const UniqueHandle owned(token);
    BYTE buffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    DWORD size = 0;
    wchar_t* text = nullptr;
    if (!GetTokenInformation(token, TokenUser, buffer, sizeof(buffer), &size) ||
        !ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &text))
        return {};
    const UniqueLocalMemory ownedText(text);
    return text;
}

// Full control for the system and the administrators, and nobody else, passed down to everything
// made inside; a user who is no administrator keeps the right to the backup of that user's run.
std::wstring BackupFolderSecurity()
{
    std::wstring sddl = L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
    const std::wstring user = RunsAsAdministrator() ? std::wstring() : ProcessUserSid();
    if (!user.empty())
        sddl += L"(A;OICI;FA;;;" + user + L")";
    return sddl;
}

} // namespace

BackupChanges::BackupChanges(std::unique_ptr<MachineChanges> real, RunLog& log, std::wstring logPath,
                             std::wstring toolPath)
    : real_(std::move(real)), log_(log), logPath_(std::move(logPath)), toolPath_(std::move(toolPath))
{
}

bool BackupChanges::haveFolder()
{
    if (!folder_.empty())
        return true;
    // Asked for a folder, this run wanted to change something: without it, that is refused.
    if (folderFailed_) {
        refused_ = true;
        return false;
    }
    folder_ = CreateBackupFolder(logPath_);
    if (folder_.empty()) {
        folderFailed_ = true;
        refused_ = true;
        log_.write(L"\tBackup folder cannot be created, so nothing is changed\n");
        return false;
    }
    // Without the folder for the kept files and the manifest, nothing can be kept.
    const std::wstring keptFolder = folder_ + KeptFilesFolderName;
    if (CreateDirectoryW(keptFolder.c_str(), nullptr))
        keptFiles_.reset(CreateFileW(keptFolder.c_str(), FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_TRAVERSE | SYNCHRONIZE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    manifest_ = CreateTextFile(folder_ + ManifestName, CREATE_NEW);
    if (!keptFiles_ || !manifest_ || !WriteAll(manifest_.get(), std::wstring(ManifestFirstLine) + L"\r\n")) {
        folder_.clear();
        folderFailed_ = true;
        refused_ = true;
        log_.write(L"\tBackup folder cannot be created, so nothing is changed\n");
        return false;
    }
    log_.write(L"Backup folder: \"%s\"\n", folder_);
    removedFiles_ = CreateTextFile(folder_ + RemovedFilesName, CREATE_NEW);
    if (removedFiles_)
        WriteAll(removedFiles_.get(), L"Files and folders the run deleted, kept in the folder \"files\" (see manifest.txt):\r\n");
    writeRestoreScript();
    return true;
}

std::wstring BackupChanges::nextKeptName()
{
    return Padded(++keptCount_, 6);
}

std::wstring BackupChanges::shardName() const
{
    return Padded((keptCount_ - 1) / KeptFilesPerFolder, 3);
}

std::wstring BackupChanges::keptPath(const std::wstring& name) const
{
    return std::wstring(KeptFilesFolderName) + L"\\" + shardName() + L"\\" + name;
}

HANDLE BackupChanges::keptShard()
{
    const std::wstring shard = shardName();
    if (shard != keptShardName_) {
        DWORD error = ERROR_SUCCESS;
        keptShard_ = CreateChild(keptFiles_.get(), shard, FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_TRAVERSE, true,
                                 nullptr, error);
        keptShardName_ = keptShard_ ? shard : std::wstring();
    }
    return keptShard_.get();
}

void BackupChanges::addToManifest(const KeptObject& object)
{
    manifestLines_ += ManifestLine(object);
    if (manifestLines_.size() >= ManifestBatchChars)
        flushManifest();
}

void BackupChanges::flushManifest()
{
    if (manifest_ && !manifestLines_.empty() && !WriteAll(manifest_.get(), manifestLines_))
        refused_ = true; // what was kept can no longer be found again
    manifestLines_.clear();
}

namespace {

std::optional<ObjectMetadata> FolderMetadata(HANDLE folder)
{
    DWORD error = ERROR_SUCCESS;
    const UniqueHandle asked = ReopenHandle(folder, FILE_READ_ATTRIBUTES | READ_CONTROL,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, error);
    return asked ? MetadataOf(asked.get()) : std::nullopt;
}

} // namespace

void BackupChanges::enteringFolder(HANDLE folder, const std::wstring& path)
{
    enteredFolders_.emplace_back(path, FolderMetadata(folder));
}

DWORD BackupChanges::keepingAccess() const
{
    return KeepingAccess;
}

DWORD BackupChanges::deleteFile(HANDLE file, const std::wstring& path, DWORD attributes)
{
    // The file is open, so it is there: without the folder it stays.
    if (!haveFolder())
        return ERROR_WRITE_FAULT;
    if (file == nullptr)
        return real_->deleteFile(file, path, attributes);
    KeptObject kept;
    kept.kind = KeptKind::File;
    kept.place = path;
    const std::optional<std::wstring> digest = DigestOf(file);
    if (!digest) {
        log_.write(L"\tBackup cannot be written, so the file is not deleted: \"%s\"\n", path);
        refused_ = true;
        return ERROR_WRITE_FAULT;
    }
    kept.digest = *digest;
    const std::wstring name = nextKeptName();
    kept.stored = keptPath(name);
    const HANDLE shard = keptShard();
    if (shard == nullptr) {
        log_.write(L"\tBackup cannot be written, so the file is not deleted: \"%s\"\n", path);
        refused_ = true;
        return ERROR_WRITE_FAULT;
    }
    // A move keeps everything of the file; from another volume it is copied, then deleted.
    DWORD status = MoveInto(file, shard, name);
    if (status == ERROR_NOT_SAME_DEVICE) {
        status = CopyInto(file, shard, name);
        if (status == ERROR_SUCCESS) {
            status = real_->deleteFile(file, path, attributes);
        } else {
            log_.write(L"\tBackup cannot be written, so the file is not deleted: \"%s\"\n", path);
            refused_ = true;
            return ERROR_WRITE_FAULT;
        }
    }
    if (status != ERROR_SUCCESS)
        return status;
    addToManifest(kept);
    listRemoved(path, L"");
    return status;
}

DWORD BackupChanges::removeFolder(HANDLE folder, const std::wstring& path, const std::vector<FolderEntry>& listed)
{
    if (!haveFolder())
        return ERROR_WRITE_FAULT;
    const std::optional<HandleAttributes> attributes = AttributesOf(folder);
    const bool link = attributes && IsLink(attributes->attributes, attributes->reparseTag);
    // A folder is made again from what is kept of it; a link is removed as before and listed.
    KeptObject kept;
    kept.kind = KeptKind::Folder;
    kept.place = path;
    if (!link) {
        // As the folder was when the walk entered it, before its contents went.
        std::optional<ObjectMetadata> metadata;
        if (!enteredFolders_.empty() && enteredFolders_.back().first == path) {
            metadata = enteredFolders_.back().second;
            enteredFolders_.pop_back();
        } else {
            metadata = FolderMetadata(folder);
        }
        if (!metadata) {
            log_.write(L"\tBackup cannot be written, so the folder is not deleted: \"%s\"\n", path);
            refused_ = true;
            return ERROR_WRITE_FAULT;
        }
        kept.metadata = *metadata;
    }
    const DWORD status = real_->removeFolder(folder, path, listed);
    if (status == ERROR_SUCCESS && !link)
        addToManifest(kept);
    if (status == ERROR_SUCCESS)
        listRemoved(path, link ? L"  (a link, not kept)" : L"");
    return status;
}

void BackupChanges::deleteAtRestart(const std::wstring& path)
{
    if (!haveFolder())
        return;
    const DWORD listed = GetFileAttributesW(path.c_str());
    const bool folder = listed != INVALID_FILE_ATTRIBUTES && (listed & FILE_ATTRIBUTE_DIRECTORY);
    KeptObject kept;
    kept.place = path;
    std::wstring target;
    if (folder) {
        const UniqueHandle asked = OpenPath(path, FILE_READ_ATTRIBUTES | READ_CONTROL);
        const std::optional<ObjectMetadata> metadata = asked ? MetadataOf(asked.get()) : std::nullopt;
        kept.kind = KeptKind::Folder;
        kept.metadata = metadata.value_or(ObjectMetadata());
        real_->deleteAtRestart(path);
    } else {
        // In use: it moves into the backup at the restart, where Windows allows that (the same
        // volume); its digest where it can be read now.
        const std::wstring name = nextKeptName();
        kept.stored = keptPath(name);
        target = folder_ + kept.stored;
        const UniqueHandle readable = OpenFileOnly(path, FILE_READ_DATA | SYNCHRONIZE);
        kept.kind = KeptKind::FileAtRestart;
        kept.digest = readable ? DigestOf(readable.get()).value_or(std::wstring()) : std::wstring();
        if (keptShard() == nullptr ||
            !MoveFileExW(ExactRestartName(path).c_str(), ExactRestartName(target).c_str(), MOVEFILE_DELAY_UNTIL_REBOOT)) {
            target.clear();
            real_->deleteAtRestart(path);
        }
    }
    if (folder || !target.empty())
        addToManifest(kept);
    queued_.push_back({path, target});
    listRemoved(path, folder ? L"  (deleted at the restart)"
                             : target.empty() ? L"  (deleted at the restart, not kept)" : L"  (kept at the restart)");
    writeRestartQueue();
    writeRestoreScript();
}

bool BackupChanges::endProcess(DWORD processId, const std::wstring& shownAs)
{
    return haveFolder() && real_->endProcess(processId, shownAs);
}

bool BackupChanges::postClose(HWND window)
{
    return haveFolder() && real_->postClose(window);
}

std::optional<ProcessHandles> BackupChanges::startProgram(const std::wstring& commandLine)
{
    if (!haveFolder())
        return std::nullopt;
    return real_->startProgram(commandLine);
}

std::optional<ProcessHandles> BackupChanges::unregisterDll(const std::wstring& dllPath, const std::wstring& commandLine)
{
    if (!haveFolder())
        return std::nullopt;
    return real_->unregisterDll(dllPath, commandLine);
}

HRESULT BackupChanges::startOfficeApplication(const std::wstring& progId, const std::wstring& request,
                                              ComPtr<IDispatch>& application)
{
    if (!haveFolder())
        return E_ABORT;
    return real_->startOfficeApplication(progId, request, application);
}

bool BackupChanges::deletePrinter(const std::wstring& printerName)
{
    return haveFolder() && real_->deletePrinter(printerName);
}

bool BackupChanges::deletePrinterDriver(const std::wstring& environment, const std::wstring& driverName)
{
    return haveFolder() && real_->deletePrinterDriver(environment, driverName);
}

bool BackupChanges::stopService(SC_HANDLE service, const std::wstring& name)
{
    return haveFolder() && real_->stopService(service, name);
}

DWORD BackupChanges::deleteService(SC_HANDLE service, const std::wstring& name, const RegistryKey& key)
{
    // The service manager rebuilds a service from its key at the next start of Windows.
    if (!save(key, RegFileTreeText(key))) {
        log_.write(L"\tBackup cannot be written, so the service is not deleted: \"%s\"\n", name);
        refused_ = true;
        return ERROR_WRITE_FAULT;
    }
    return real_->deleteService(service, name, key);
}

bool BackupChanges::removeSessionFont(const std::wstring& path)
{
    return haveFolder() && real_->removeSessionFont(path);
}

HRESULT BackupChanges::deleteScheduledTask(ITaskFolder* folder, const std::wstring& name, const std::wstring& path,
                                           const std::wstring& definition)
{
    const std::wstring file = Padded(static_cast<unsigned>(command_), 3) + L"-task-" +
                              std::to_wstring(tasks_.size() + 1) + L".xml";
    const UniqueHandle saved = haveFolder() && !definition.empty() ? CreateTextFile(folder_ + file, CREATE_ALWAYS)
                                                                    : UniqueHandle();
    if (!saved || !WriteAll(saved.get(), definition)) {
        log_.write(L"\tBackup cannot be written, so the task is not deleted: \"%s\"\n", path);
        refused_ = true;
        return E_ABORT;
    }
    tasks_.push_back({file, path});
    writeRestoreScript();
    return real_->deleteScheduledTask(folder, name, path, definition);
}

HRESULT BackupChanges::deleteTaskFolder(ITaskFolder* parent, const std::wstring& name, const std::wstring& path)
{
    // Registering a task again makes its folder again.
    if (!haveFolder())
        return E_ABORT;
    return real_->deleteTaskFolder(parent, name, path);
}

void BackupChanges::announceSettingChange(const std::wstring& area)
{
    real_->announceSettingChange(area);
}

void BackupChanges::beginCommand()
{
    if (folderFailed_)
        log_.write(L"\tBackup folder cannot be created, so nothing is changed\n");
}

LONG BackupChanges::deleteKey(const RegistryKey& key, bool everySubKeyGone)
{
    // The walk deletes the deepest keys first, so each key's own values are all that is left to save.
    // A key that could be deleted but not read is kept: its values could not be saved. A link is
    // saved as what it is, which reg.exe cannot make again.
    if (!save(key, key.isLink() ? RegFileLinkText(key) : RegFileKeyText(key))) {
        log_.write(L"\tBackup cannot be written, so the key is not deleted: \"%s\"\n", key.path());
        refused_ = true;
        return ERROR_WRITE_FAULT;
    }
    return real_->deleteKey(key, everySubKeyGone);
}

LONG BackupChanges::deleteValue(const RegistryKey& key, const std::wstring& name)
{
    if (RegQueryValueExW(key.get(), name.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
        !save(key, RegFileValueText(key, name))) {
        log_.write(L"\tBackup cannot be written, so the value is not deleted: \"%s\"\n", key.path() + L"\\" + name);
        refused_ = true;
        return ERROR_WRITE_FAULT;
    }
    return real_->deleteValue(key, name);
}

LONG BackupChanges::setValue(const RegistryKey& key, const std::wstring& name, DWORD type, const void* data,
                             DWORD size)
{
    if (!save(key, RegFileValueText(key, name))) {
        log_.write(L"\tBackup cannot be written, so the value is not changed: \"%s\"\n", key.path() + L"\\" + name);
        refused_ = true;
        return ERROR_WRITE_FAULT;
    }
    return real_->setValue(key, name, type, data, size);
}

LONG BackupChanges::setSharedCount(const RegistryKey& list, const std::wstring& file, DWORD type, DWORD count)
{
    if (!save(list, RegFileValueText(list, file))) {
        log_.write(L"\tBackup cannot be written, so the shared count is not changed: \"%s\"\n", file);
        refused_ = true;
        return ERROR_WRITE_FAULT;
    }
    return real_->setSharedCount(list, file, type, count);
}

void BackupChanges::endCommand()
{
    for (UniqueHandle& file : registryFiles_)
        file.reset();
    ++command_;
    flushManifest();
}

KeptObject BackupChanges::storedInFolder(KeptKind kind, const std::wstring& name) const
{
    KeptObject kept;
    kept.kind = kind;
    kept.stored = name;
    kept.digest = DigestOfPath(folder_ + name);
    return kept;
}

void BackupChanges::endRun()
{
    if (folder_.empty())
        return;
    for (const SavedFile& saved : saved_) {
        KeptObject kept = storedInFolder(KeptKind::Registry, saved.name);
        kept.view64 = saved.view64;
        kept.userSid = saved.userSid;
        kept.userFile = saved.userFile;
        kept.classesFile = saved.classesFile;
        addToManifest(kept);
    }
    for (const SavedTask& task : tasks_) {
        KeptObject kept = storedInFolder(KeptKind::ScheduledTask, task.file);
        kept.place = task.path;
        addToManifest(kept);
    }
    if (!queued_.empty())
        addToManifest(storedInFolder(KeptKind::RestartQueue, RestartQueueName));
    if (CopyFileW(logPath_.c_str(), (folder_ + LogCopyName).c_str(), TRUE))
        addToManifest(storedInFolder(KeptKind::Log, LogCopyName));
    flushManifest();
    manifest_.reset();
    keptShard_.reset();
    keptFiles_.reset();
}

bool BackupChanges::save(const RegistryKey& key, const std::optional<std::wstring>& text)
{
    if (!text || !haveFolder())
        return false;
    const bool view64 = key.view().is64Bit();
    const UserHiveRoots* user = key.view().user();
    UniqueHandle& file = registryFiles_[(view64 ? 1 : 0) + (user != nullptr ? 2 : 0)];
    if (!file) {
        // Named by the command's number and the view, so that restore.cmd imports them newest first.
        const std::wstring name = Padded(static_cast<unsigned>(command_), 3) + (user != nullptr ? L"-user" : L"") +
                                  (view64 ? L"-64.reg" : L"-32.reg");
        file = CreateTextFile(folder_ + name, CREATE_ALWAYS);
        if (!file || !WriteAll(file.get(), RegFileHeader)) {
            file.reset();
            return false;
        }
        SavedFile saved{name, view64, {}, {}, {}};
        if (user != nullptr)
            saved = {name, view64, user->sid, user->userFile, user->classesFile};
        saved_.push_back(std::move(saved));
        if (!writeRestoreScript())
            return false;
    }
    return WriteAll(file.get(), *text);
}

void BackupChanges::listRemoved(const std::wstring& path, const wchar_t* note)
{
    if (haveFolder() && removedFiles_)
        WriteAll(removedFiles_.get(), path + note + L"\r\n");
}

bool BackupChanges::writeRestoreScript() const
{
    const std::optional<std::wstring> system = SystemFolder();
    if (!system)
        return false;
    // The system's own reg.exe by its full path; the saved files are found beside the script.
    const std::wstring reg = L"\"" + *system + L"reg.exe\"";
    // The tool puts everything back where it is still there; the registry alone otherwise.
    std::wstring script = L"@echo off\r\n"
                          L"if not exist \"" + toolPath_ + L"\" goto registry\r\n"
                          L"\"" + toolPath_ + L"\" /restore \"%~dp0.\" /q\r\n"
                          L"exit /b %errorlevel%\r\n"
                          L":registry\r\n"
                          L"rem Imports the registry data that the removal run saved before deleting it, newest first.\r\n"
                          L"set failed=0\r\n";
    // First the restart queue, so that an undo does not delete the files at the next restart.
    if (!queued_.empty()) {
        script += reg + L" import \"%~dp0" + RestartQueueName + L"\"\r\n";
        script += L"if errorlevel 1 set failed=1\r\n";
    }
    // Scheduled tasks by their definitions, each under its own name again.
    const std::wstring tasks = L"\"" + *system + L"schtasks.exe\"";
    for (auto task = tasks_.rbegin(); task != tasks_.rend(); ++task) {
        script += tasks + L" /create /xml \"%~dp0" + task->file + L"\" /tn \"" + EscapedForBatch(task->path) +
                  L"\" /f >nul\r\n";
        script += L"if errorlevel 1 set failed=1\r\n";
    }
    bool otherUsers = false;
    for (auto file = saved_.rbegin(); file != saved_.rend(); ++file) {
        const std::wstring view = file->view64 ? L"/reg:64" : L"/reg:32";
        if (file->userSid.empty()) {
            script += reg + L" import \"%~dp0" + file->name + L"\" " + view + L"\r\n";
            script += L"if errorlevel 1 set failed=1\r\n";
        } else {
            otherUsers = true;
            script += L"call :userimport \"%~dp0" + file->name + L"\" " + view + L" " + file->userSid + L" \"" +
                      file->userFile + L"\" \"" + file->classesFile + L"\"\r\n";
        }
    }
    script += L"exit /b %failed%\r\n";
    if (otherUsers) {
        // Another user's data goes into that user's hives: loaded under the user's SID for the
        // import when the user is not logged on, and unloaded again.
        script += L"\r\n:userimport\r\n"
                  L"set loadeduser=\r\n"
                  L"set loadedclasses=\r\n" +
                  reg + L" query \"HKU\\%3\" >nul 2>&1\r\n"
                  L"if not errorlevel 1 goto userloaded\r\n" +
                  reg + L" load \"HKU\\%3\" %4 >nul\r\n"
                  L"if errorlevel 1 goto userfailed\r\n"
                  L"set loadeduser=1\r\n"
                  L":userloaded\r\n" +
                  reg + L" query \"HKU\\%3_Classes\" >nul 2>&1\r\n"
                  L"if not errorlevel 1 goto classesloaded\r\n"
                  L"if not exist %5 goto classesloaded\r\n" +
                  reg + L" load \"HKU\\%3_Classes\" %5 >nul\r\n"
                  L"if not errorlevel 1 set loadedclasses=1\r\n"
                  L":classesloaded\r\n" +
                  reg + L" import %1 %2\r\n"
                  L"if errorlevel 1 set failed=1\r\n"
                  L"if defined loadedclasses " + reg + L" unload \"HKU\\%3_Classes\" >nul\r\n"
                  L"if defined loadeduser " + reg + L" unload \"HKU\\%3\" >nul\r\n"
                  L"exit /b 0\r\n"
                  L":userfailed\r\n"
                  L"set failed=1\r\n"
                  L"exit /b 0\r\n";
    }

    // cmd reads a script in the OEM code page.
    const int bytes = WideCharToMultiByte(CP_OEMCP, 0, script.data(), static_cast<int>(script.size()), nullptr, 0,
                                          nullptr, nullptr);
    if (bytes <= 0)
        return false;
    std::string encoded(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_OEMCP, 0, script.data(), static_cast<int>(script.size()), &encoded[0], bytes, nullptr,
                        nullptr);
    const UniqueHandle file(CreateFileW((folder_ + RestoreScriptName).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                        CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    return file && WriteBytes(file.get(), encoded.data(), static_cast<DWORD>(encoded.size()));
}

bool BackupChanges::writeRestartQueue() const
{
    // The queue is pairs of strings: "\??\" and the path, then the new name, empty for a deletion.
    const RegistryKey sessionManager = RegistryKey::Open(HKEY_LOCAL_MACHINE, SessionManagerPath, KEY_READ, RegistryView());
    if (!sessionManager)
        return false;
    std::vector<std::wstring> entries;
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(sessionManager.get(), RestartQueueValue, nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
        std::vector<wchar_t> queue(size / sizeof(wchar_t) + 1, L'\0');
        if (RegQueryValueExW(sessionManager.get(), RestartQueueValue, nullptr, &type,
                             reinterpret_cast<BYTE*>(queue.data()), &size) != ERROR_SUCCESS || type != REG_MULTI_SZ)
            return false;
        const wchar_t* text = queue.data();
        const std::size_t chars = size / sizeof(wchar_t);
        for (std::size_t from = 0; from < chars;) {
            std::size_t end = from;
            while (end < chars && text[end] != L'\0')
                ++end;
            entries.emplace_back(text + from, end - from);
            from = end + 1;
        }
        // The list ends with an empty string of its own.
        while (!entries.empty() && entries.size() % 2 != 0 && entries.back().empty())
            entries.pop_back();
    }
    std::vector<std::wstring> kept;
    std::vector<bool> removed(queued_.size(), false);
    for (std::size_t i = 0; i + 1 < entries.size(); i += 2) {
        bool ours = false;
        for (std::size_t q = 0; q < queued_.size() && !ours; ++q)
            if (!removed[q] && EqualsIgnoreCase(entries[i], L"\\??\\" + queued_[q].path) &&
                (queued_[q].target.empty() ? entries[i + 1].empty()
                                           : EqualsIgnoreCase(entries[i + 1], L"\\??\\" + queued_[q].target)))
                removed[q] = ours = true;
        if (!ours) {
            kept.push_back(entries[i]);
            kept.push_back(entries[i + 1]);
        }
    }
    std::wstring text = std::wstring(RegFileHeader) + L"[" + sessionManager.path() + L"]\r\n";
    if (kept.empty()) {
        text += L"\"" + std::wstring(RestartQueueValue) + L"\"=-\r\n\r\n";
    } else {
        std::wstring data;
        for (const std::wstring& entry : kept)
            data += entry + L'\0';
        data += L'\0';
        text += RegFileValueLine(RestartQueueValue, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(data.data()),
                                 static_cast<DWORD>(data.size() * sizeof(wchar_t)));
        text += L"\r\n";
    }
    const UniqueHandle file = CreateTextFile(folder_ + RestartQueueName, CREATE_ALWAYS);
    return file && WriteAll(file.get(), text);
}

std::wstring CreateBackupFolder(const std::wstring& logPath)
{
    const std::size_t slash = logPath.rfind(L'\\');
    if (slash == std::wstring::npos)
        return {};
    SYSTEMTIME now = {};
    GetLocalTime(&now);
    const std::wstring base = logPath.substr(0, slash + 1) + L"Quorvex backup " + Padded(now.wYear, 4) + L"-" +
                              Padded(now.wMonth, 2) + L"-" + Padded(now.wDay, 2) + L" " + Padded(now.wHour, 2) + L"-" +
                              Padded(now.wMinute, 2) + L"-" + Padded(now.wSecond, 2);
    for (unsigned attempt = 1; attempt <= 9; ++attempt) {
        const std::wstring folder = attempt == 1 ? base : base + L" (" + std::to_wstring(attempt) + L")";
        // Room for the longest file name inside.
        if (folder.size() + 1 + 20 >= MAX_PATH)
            return {};
        const SecurityFromText security(BackupFolderSecurity());
        SECURITY_ATTRIBUTES attributes = {sizeof(attributes), security.get(), FALSE};
        if (security && CreateDirectoryW(folder.c_str(), &attributes))
            return folder + L"\\";
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            return {};
    }
    return {};
}
