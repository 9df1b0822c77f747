#include "changes/preview_changes.h"

#include "base/text.h"
#include "files/file_handles.h"
#include "process/held_files.h"
#include "process/process_protection.h"
#include "registry/registry_key.h"

#include <algorithm>
#include <iterator>

namespace {

std::wstring WithoutTrailingBackslash(std::wstring path)
{
    if (path.size() > 1 && path.back() == L'\\')
        path.pop_back();
    return path;
}

// A file or folder (with or without its trailing backslash) as the removed places keep it.
std::wstring FilePlace(const std::wstring& path)
{
    return RemovedPlaces::PlaceOf(FoldedCase(WithoutTrailingBackslash(path)));
}

// The registry view as part of a remembered key's place: a key of one view is not gone in the other.
std::wstring KeyPlace(const RegistryKey& key, const std::wstring& name)
{
    return std::wstring(key.view().is64Bit() ? L"64|" : L"32|") +
           RemovedPlaces::PlaceOf(FoldedCase(name.empty() ? key.path() : key.path() + L"\\" + name));
}

std::wstring IdentityText(const FileIdentity& identity)
{
    return std::to_wstring(identity.volumeSerial) + L":" + std::to_wstring(identity.index);
}

std::wstring ValueName(const std::wstring& keyName, const std::wstring& name)
{
    return keyName + L"\n" + FoldedCase(name);
}

std::wstring WindowText(HWND window, bool className)
{
    wchar_t text[256] = {};
    const int length = className ? GetClassNameW(window, text, 256) : GetWindowTextW(window, text, 256);
    return std::wstring(text, length > 0 ? static_cast<std::size_t>(length) : 0);
}

} // namespace

std::wstring PreviewChanges::viewName(const RegistryKey& key) const
{
    if (!namesViews_)
        return {};
    return key.view().is64Bit() ? L" (64-bit view)" : L" (32-bit view)";
}

std::wstring PreviewChanges::valueText(const RegistryKey& key, const std::wstring& name) const
{
    return Quoted(key.path() + L"\\" + name) + viewName(key) + (name.empty() ? L", the key's default value" : L"");
}

void PreviewChanges::listObject(Kind kind, const std::wstring& line)
{
    writePendingKeyTrees();
    ++counts_[static_cast<int>(kind)];
    log_.list(L"\t%s\n", line);
}

void PreviewChanges::writePendingKeyTrees()
{
    for (const PendingKeyTree& tree : pendingKeyTrees_) {
        ++counts_[static_cast<int>(Kind::KeyTree)];
        if (tree.link && tree.keys == 1)
            log_.list(L"\tWould delete registry link: %s\n", tree.line);
        else
            log_.list(L"\tWould delete key tree: %s, %s\n", tree.line,
                      std::to_wstring(tree.keys) + (tree.keys == 1 ? L" key" : L" keys"));
    }
    pendingKeyTrees_.clear();
}

bool PreviewChanges::mappedInRun(const std::wstring& place)
{
    if (!imagesRead_) {
        imagesRead_ = true;
        for (const PROCESSENTRY32W& process : RunningProcesses())
            for (const std::wstring& module : ModulePathsOf(process.th32ProcessID))
                images_[FilePlace(module)].push_back(process.th32ProcessID);
    }
    const auto image = images_.find(place);
    if (image == images_.end())
        return false;
    for (DWORD processId : image->second)
        if (endedProcesses_.count(processId) == 0)
            return true;
    return false;
}

DWORD PreviewChanges::deleteFile(HANDLE, const std::wstring& path, DWORD)
{
    // The file is open for deletion (or free again once a process is ended), so a real run would
    // delete it now, unless an earlier step would have removed it already, or it is the image of a
    // running program, which cannot be deleted while the program runs.
    std::wstring place = FilePlace(path);
    if (goneFiles_.contains(place))
        return ERROR_FILE_NOT_FOUND;
    if (mappedInRun(place))
        return ERROR_ACCESS_DENIED;
    goneFiles_.add(std::move(place));
    listObject(Kind::File, L"Would delete file: " + Quoted(path));
    return ERROR_SUCCESS;
}

DWORD PreviewChanges::removeFolder(HANDLE folder, const std::wstring& name, const std::vector<FolderEntry>& listed)
{
    const std::wstring path = WithoutTrailingBackslash(name);
    std::wstring place = FilePlace(path);
    if (goneFiles_.contains(place))
        return ERROR_FILE_NOT_FOUND;

    // A folder link goes by itself; a folder only when everything in it would be gone.
    const std::optional<HandleAttributes> attributes = AttributesOf(folder);
    if (!attributes || !(attributes->attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        std::vector<std::wstring> left;
        std::wstring entryPlace = place;
        for (const FolderEntry& entry : listed) {
            entryPlace.resize(place.size());
            RemovedPlaces::AppendName(entryPlace, FoldedCase(entry.name));
            if (!goneFiles_.contains(entryPlace))
                left.push_back(path + L"\\" + entry.name + (entry.attributes & FILE_ATTRIBUTE_DIRECTORY ? L"\\" : L""));
        }
        if (!left.empty()) {
            for (const std::wstring& kept : left)
                if (deferred_.count(FoldedCase(WithoutTrailingBackslash(kept))) == 0)
                    listObject(Kind::Kept, L"Kept: " + Quoted(kept));
            return ERROR_DIR_NOT_EMPTY;
        }
    }
    // Everything below is gone with it, and no longer noted one by one.
    goneFiles_.add(std::move(place));
    listObject(Kind::Folder, L"Would remove folder: " + Quoted(name));
    return ERROR_SUCCESS;
}

void PreviewChanges::deleteAtRestart(const std::wstring& path)
{
    deferred_.insert(FoldedCase(WithoutTrailingBackslash(path)));
    listObject(Kind::Deferred, L"In use, would be deleted at the restart: " + Quoted(path));
}

LONG PreviewChanges::deleteKey(const RegistryKey& key, bool everySubKeyGone)
{
    // A key gone already is still enumerated in a preview: a walk that meets it again passes it
    // as a real walk, which would not see it, does.
    std::wstring gone = KeyPlace(key, L"");
    if (goneKeys_.contains(gone))
        return ERROR_SUCCESS;
    // A key goes only when every subkey would be gone before it, as the walk that listed them
    // tells (a key it could not list cannot be told empty); a link has none of its own.
    if (!everySubKeyGone)
        return ERROR_ACCESS_DENIED;

    // The walk deletes the deepest keys first: the tree's root takes the count of those below it.
    int keys = 1;
    while (!pendingKeyTrees_.empty() && RemovedPlaces::IsBelow(pendingKeyTrees_.back().place, gone)) {
        keys += pendingKeyTrees_.back().keys;
        pendingKeyTrees_.pop_back();
    }
    std::wstring line = Quoted(key.path()) + viewName(key);
    if (key.isLink())
        line += L", a registry link to " + Quoted(key.linkTarget().value_or(L"a key outside the root keys"));
    pendingKeyTrees_.push_back({gone, std::move(line), keys, key.isLink()});
    goneKeys_.add(std::move(gone));
    return ERROR_SUCCESS;
}

LONG PreviewChanges::deleteValue(const RegistryKey& key, const std::wstring& name)
{
    const std::wstring keyPlace = KeyPlace(key, L"");
    if (goneKeys_.contains(keyPlace))
        return ERROR_FILE_NOT_FOUND;
    const std::wstring gone = ValueName(keyPlace, name);
    if (goneValues_.count(gone) != 0)
        return ERROR_FILE_NOT_FOUND;
    const LONG status = RegQueryValueExW(key.get(), name.c_str(), nullptr, nullptr, nullptr, nullptr);
    if (status != ERROR_SUCCESS)
        return status;
    goneValues_.insert(gone);
    listObject(Kind::Value, L"Would delete value: " + valueText(key, name));
    return ERROR_SUCCESS;
}

LONG PreviewChanges::setValue(const RegistryKey& key, const std::wstring& name, DWORD, const void*, DWORD)
{
    listObject(Kind::Other, L"Would set value: " + valueText(key, name));
    return ERROR_SUCCESS;
}

LONG PreviewChanges::setSharedCount(const RegistryKey& list, const std::wstring& file, DWORD, DWORD count)
{
    sharedCounts_[ValueName(KeyPlace(list, L""), file)] = count;
    listObject(Kind::Other, L"Would lower the shared count of " + Quoted(file) + L" to " + std::to_wstring(count) +
                         viewName(list));
    return ERROR_SUCCESS;
}

bool PreviewChanges::endProcess(DWORD processId, const std::wstring& shownAs)
{
    const UniqueHandle process(OpenProcess(PROCESS_TERMINATE, FALSE, processId));
    if (!process)
        return false;
    // Ended, it lets go of its images and open files.
    if (endedProcesses_.insert(processId).second)
        for (const FileIdentity& file : OpenFilesOf(processId))
            releasedFiles_.insert(IdentityText(file));
    listObject(Kind::Other, L"Would end process: " + Quoted(shownAs) + L" (process id " + std::to_wstring(processId) + L")");
    return true;
}

bool PreviewChanges::postClose(HWND window)
{
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    listObject(Kind::Other, L"Would close window: class " + Quoted(WindowText(window, true)) + L", title " +
                         Quoted(WindowText(window, false)) + L" (process id " + std::to_wstring(processId) +
                         L"), and end its process if it does not close");
    // Not posted, so the command does not wait for the window to go.
    return false;
}

std::optional<ProcessHandles> PreviewChanges::startProgram(const std::wstring& commandLine)
{
    listObject(Kind::Other, L"Would start: " + Quoted(commandLine));
    return std::nullopt;
}

std::optional<ProcessHandles> PreviewChanges::unregisterDll(const std::wstring& dllPath, const std::wstring& commandLine)
{
    listObject(Kind::Other, L"Would unregister DLL: " + Quoted(dllPath) + L" with " + commandLine);
    return std::nullopt;
}

HRESULT PreviewChanges::startOfficeApplication(const std::wstring& progId, const std::wstring& request,
                                               ComPtr<IDispatch>&)
{
    listObject(Kind::Other, L"Would start " + Quoted(progId) + L" through automation and ask it to " + request);
    return E_ABORT;
}

bool PreviewChanges::deletePrinter(const std::wstring& printerName)
{
    listObject(Kind::Other, L"Would delete printer: " + Quoted(printerName));
    return true;
}

bool PreviewChanges::deletePrinterDriver(const std::wstring& environment, const std::wstring& driverName)
{
    listObject(Kind::Other, L"Would delete printer driver: " + Quoted(driverName) + L" (" + environment + L")");
    return true;
}

bool PreviewChanges::restartSystem()
{
    listObject(Kind::Other, L"Would restart the system");
    return false;
}

bool PreviewChanges::removedEarlier(const RegistryKey& parent, const std::wstring& name) const
{
    return goneKeys_.contains(KeyPlace(parent, name));
}

EarlierValue PreviewChanges::earlierValue(const RegistryKey& key, const std::wstring& name) const
{
    EarlierValue earlier;
    const std::wstring keyPlace = KeyPlace(key, L"");
    const std::wstring value = ValueName(keyPlace, name);
    earlier.deleted = goneKeys_.contains(keyPlace) || goneValues_.count(value) != 0;
    if (const auto count = sharedCounts_.find(value); count != sharedCounts_.end())
        earlier.sharedCount = count->second;
    return earlier;
}

bool PreviewChanges::presentAfterRun(const std::wstring& path) const
{
    const std::wstring name = WithoutTrailingBackslash(path);
    return !goneFiles_.contains(FilePlace(name)) && MachineChanges::presentAfterRun(name);
}

bool PreviewChanges::releasedInRun(const std::wstring& path) const
{
    if (releasedFiles_.empty() || !presentAfterRun(path))
        return false;
    const std::optional<FileIdentity> identity = IdentityOf(path);
    return identity && releasedFiles_.count(IdentityText(*identity)) != 0;
}

void PreviewChanges::beginCommand()
{
    pendingKeyTrees_.clear();
    std::fill(std::begin(counts_), std::end(counts_), 0);
    log_.holdLines(true);
}

void PreviewChanges::endCommand()
{
    log_.holdLines(false);
    writePendingKeyTrees();
    const auto count = [this](Kind kind) { return std::to_wstring(counts_[static_cast<int>(kind)]); };
    if (counts_[static_cast<int>(Kind::Folder)] + counts_[static_cast<int>(Kind::Kept)] > 0)
        log_.list(L"\tFolder tree: %s files and %s folders would be deleted, %s only at the restart, %s kept\n",
                  count(Kind::File), count(Kind::Folder), count(Kind::Deferred), count(Kind::Kept));
}
