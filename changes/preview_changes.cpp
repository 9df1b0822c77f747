#include "changes/preview_changes.h"

#include "base/text.h"
#include "files/file_handles.h"
#include "process/held_files.h"
#include "process/process_protection.h"
#include "registry/registry_key.h"

namespace {

std::wstring WithoutTrailingBackslash(std::wstring path)
{
    if (path.size() > 1 && path.back() == L'\\')
        path.pop_back();
    return path;
}

// The registry view as part of a remembered key's name: a key of one view is not gone in the other.
std::wstring KeyName(const RegistryKey& key, const std::wstring& name)
{
    return std::wstring(key.view().is64Bit() ? L"64|" : L"32|") + FoldedCase(name.empty() ? key.path() : key.path() + L"\\" + name);
}

bool IsBelow(const std::wstring& path, const std::wstring& ancestor)
{
    return path.size() > ancestor.size() && path[ancestor.size()] == L'\\' && path.compare(0, ancestor.size(), ancestor) == 0;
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

bool PreviewChanges::isGoneFile(const std::wstring& folded) const
{
    if (goneFiles_.count(folded) != 0)
        return true;
    for (const std::wstring& link : goneLinks_)
        if (folded.compare(0, link.size(), link) == 0)
            return true;
    return false;
}

bool PreviewChanges::mappedInRun(const std::wstring& folded)
{
    if (!imagesRead_) {
        imagesRead_ = true;
        for (const PROCESSENTRY32W& process : RunningProcesses())
            for (const std::wstring& module : ModulePathsOf(process.th32ProcessID))
                images_[FoldedCase(module)].push_back(process.th32ProcessID);
    }
    const auto image = images_.find(folded);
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
    const std::wstring folded = FoldedCase(path);
    if (isGoneFile(folded))
        return ERROR_FILE_NOT_FOUND;
    if (mappedInRun(folded))
        return ERROR_ACCESS_DENIED;
    goneFiles_.insert(folded);
    add(Kind::File, L"\tWould delete file: " + Quoted(path));
    return ERROR_SUCCESS;
}

DWORD PreviewChanges::removeFolder(HANDLE folder, const std::wstring& name, const std::vector<FolderEntry>& listed)
{
    const std::wstring path = WithoutTrailingBackslash(name);
    const std::wstring folded = FoldedCase(path);
    if (isGoneFile(folded))
        return ERROR_FILE_NOT_FOUND;

    // A folder link goes by itself; a folder only when everything in it would be gone.
    const std::optional<HandleAttributes> attributes = AttributesOf(folder);
    if (!attributes || !(attributes->attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        std::vector<std::wstring> left;
        for (const FolderEntry& entry : listed) {
            if (!isGoneFile(folded + L"\\" + FoldedCase(entry.name)))
                left.push_back(path + L"\\" + entry.name + (entry.attributes & FILE_ATTRIBUTE_DIRECTORY ? L"\\" : L""));
        }
        if (!left.empty()) {
            for (const std::wstring& kept : left)
                if (deferred_.count(FoldedCase(WithoutTrailingBackslash(kept))) == 0)
                    add(Kind::Kept, L"\tKept: " + Quoted(kept));
            return ERROR_DIR_NOT_EMPTY;
        }
    }
    goneFiles_.insert(folded);
    if (attributes && (attributes->attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        goneLinks_.push_back(folded + L"\\");
    add(Kind::Folder, L"\tWould remove folder: " + Quoted(name));
    return ERROR_SUCCESS;
}

void PreviewChanges::deleteAtRestart(const std::wstring& path)
{
    deferred_.insert(FoldedCase(WithoutTrailingBackslash(path)));
    add(Kind::Deferred, L"\tIn use, would be deleted at the restart: " + Quoted(path));
}

LONG PreviewChanges::deleteKey(const RegistryKey& key)
{
    // A key gone already is still enumerated in a preview: a walk that meets it again passes it
    // as a real walk, which would not see it, does.
    const std::wstring gone = KeyName(key, L"");
    if (goneKeys_.count(gone) != 0)
        return ERROR_SUCCESS;
    DWORD subKeys = 0;
    if (RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr) != ERROR_SUCCESS)
        return ERROR_ACCESS_DENIED; // a key that cannot be read cannot be told empty
    // A key goes only when every subkey would be gone before it; a link has none of its own. The
    // keys counted gone below it are among its subkeys (each was listed there and counted once),
    // so as many as it has means all of them, without listing them again.
    const auto below = goneSubKeys_.find(gone);
    if (subKeys != (below == goneSubKeys_.end() ? 0 : below->second))
        return ERROR_ACCESS_DENIED;
    goneKeys_.insert(gone);
    goneSubKeys_.erase(gone);
    if (const std::size_t slash = gone.rfind(L'\\'); slash != std::wstring::npos)
        ++goneSubKeys_[gone.substr(0, slash)];

    // The walk deletes the deepest keys first: the tree's root takes the count of those below it.
    int keys = 1;
    while (!listed_.empty() && listed_.back().kind == Kind::KeyTree && IsBelow(listed_.back().path, gone)) {
        keys += listed_.back().keys;
        listed_.pop_back();
    }
    std::wstring line = Quoted(key.path()) + viewName(key);
    if (key.isLink())
        line += L", a registry link to " + Quoted(key.linkTarget().value_or(L"a key outside the root keys"));
    listed_.push_back({Kind::KeyTree, std::move(line), gone, keys, key.isLink()});
    return ERROR_SUCCESS;
}

LONG PreviewChanges::deleteValue(const RegistryKey& key, const std::wstring& name)
{
    if (goneKeys_.count(KeyName(key, L"")) != 0)
        return ERROR_FILE_NOT_FOUND;
    const std::wstring gone = ValueName(KeyName(key, L""), name);
    if (goneValues_.count(gone) != 0)
        return ERROR_FILE_NOT_FOUND;
    const LONG status = RegQueryValueExW(key.get(), name.c_str(), nullptr, nullptr, nullptr, nullptr);
    if (status != ERROR_SUCCESS)
        return status;
    goneValues_.insert(gone);
    add(Kind::Value, L"\tWould delete value: " + valueText(key, name));
    return ERROR_SUCCESS;
}

LONG PreviewChanges::setValue(const RegistryKey& key, const std::wstring& name, DWORD, const void*, DWORD)
{
    add(Kind::Other, L"\tWould set value: " + valueText(key, name));
    return ERROR_SUCCESS;
}

LONG PreviewChanges::setSharedCount(const RegistryKey& list, const std::wstring& file, DWORD, DWORD count)
{
    sharedCounts_[ValueName(KeyName(list, L""), file)] = count;
    add(Kind::Other, L"\tWould lower the shared count of " + Quoted(file) + L" to " + std::to_wstring(count) +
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
    add(Kind::Other, L"\tWould end process: " + Quoted(shownAs) + L" (process id " + std::to_wstring(processId) + L")");
    return true;
}

bool PreviewChanges::postClose(HWND window)
{
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    add(Kind::Other, L"\tWould close window: class " + Quoted(WindowText(window, true)) + L", title " +
                         Quoted(WindowText(window, false)) + L" (process id " + std::to_wstring(processId) +
                         L"), and end its process if it does not close");
    // Not posted, so the command does not wait for the window to go.
    return false;
}

std::optional<ProcessHandles> PreviewChanges::startProgram(const std::wstring& commandLine)
{
    add(Kind::Other, L"\tWould start: " + Quoted(commandLine));
    return std::nullopt;
}

std::optional<ProcessHandles> PreviewChanges::unregisterDll(const std::wstring& dllPath, const std::wstring& commandLine)
{
    add(Kind::Other, L"\tWould unregister DLL: " + Quoted(dllPath) + L" with " + commandLine);
    return std::nullopt;
}

HRESULT PreviewChanges::startOfficeApplication(const std::wstring& progId, const std::wstring& request,
                                               ComPtr<IDispatch>&)
{
    add(Kind::Other, L"\tWould start " + Quoted(progId) + L" through automation and ask it to " + request);
    return E_ABORT;
}

bool PreviewChanges::deletePrinter(const std::wstring& printerName)
{
    add(Kind::Other, L"\tWould delete printer: " + Quoted(printerName));
    return true;
}

bool PreviewChanges::deletePrinterDriver(const std::wstring& environment, const std::wstring& driverName)
{
    add(Kind::Other, L"\tWould delete printer driver: " + Quoted(driverName) + L" (" + environment + L")");
    return true;
}

bool PreviewChanges::restartSystem()
{
    add(Kind::Other, L"\tWould restart the system");
    return false;
}

bool PreviewChanges::stopService(SC_HANDLE, const std::wstring& name)
{
    if (stoppedServices_.insert(FoldedCase(name)).second)
        add(Kind::Other, L"\tWould stop service: " + Quoted(name));
    return true;
}

DWORD PreviewChanges::deleteService(SC_HANDLE, const std::wstring& name, const RegistryKey&)
{
    add(Kind::Other, L"\tWould delete service: " + Quoted(name));
    return ERROR_SUCCESS;
}

bool PreviewChanges::stoppedInRun(const std::wstring& serviceName) const
{
    return stoppedServices_.count(FoldedCase(serviceName)) != 0;
}

bool PreviewChanges::removeSessionFont(const std::wstring& path)
{
    // Taken out once, it is out of the session for the rest of the run.
    if (!removedFonts_.insert(FoldedCase(path)).second)
        return false;
    add(Kind::Other, L"\tWould remove the font from the session: " + Quoted(path));
    return true;
}

HRESULT PreviewChanges::deleteScheduledTask(ITaskFolder*, const std::wstring&, const std::wstring& path,
                                            const std::wstring&)
{
    add(Kind::Other, L"\tWould delete scheduled task: " + Quoted(path));
    return S_OK;
}

HRESULT PreviewChanges::deleteTaskFolder(ITaskFolder*, const std::wstring&, const std::wstring& path)
{
    add(Kind::Other, L"\tWould delete task folder: " + Quoted(path));
    return S_OK;
}

void PreviewChanges::announceSettingChange(const std::wstring&) {}

bool PreviewChanges::removedEarlier(const RegistryKey& parent, const std::wstring& name) const
{
    return goneKeys_.count(KeyName(parent, name)) != 0;
}

EarlierValue PreviewChanges::earlierValue(const RegistryKey& key, const std::wstring& name) const
{
    EarlierValue earlier;
    const std::wstring value = ValueName(KeyName(key, L""), name);
    earlier.deleted = goneKeys_.count(KeyName(key, L"")) != 0 || goneValues_.count(value) != 0;
    if (const auto count = sharedCounts_.find(value); count != sharedCounts_.end())
        earlier.sharedCount = count->second;
    return earlier;
}

bool PreviewChanges::presentAfterRun(const std::wstring& path) const
{
    const std::wstring name = WithoutTrailingBackslash(path);
    return !isGoneFile(FoldedCase(name)) && MachineChanges::presentAfterRun(name);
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
    listed_.clear();
    log_.holdLines(true);
}

void PreviewChanges::endCommand()
{
    log_.holdLines(false);
    int counts[static_cast<int>(Kind::Other) + 1] = {};
    for (const Listed& entry : listed_) {
        ++counts[static_cast<int>(entry.kind)];
        if (entry.kind == Kind::KeyTree && entry.link && entry.keys == 1)
            log_.list(L"\tWould delete registry link: %s\n", entry.line);
        else if (entry.kind == Kind::KeyTree)
            log_.list(L"\tWould delete key tree: %s, %s\n", entry.line, std::to_wstring(entry.keys) +
                                                                             (entry.keys == 1 ? L" key" : L" keys"));
        else
            log_.list(L"\t%s\n", std::wstring_view(entry.line).substr(1)); // every such line starts with its tab
    }
    const auto count = [&counts](Kind kind) { return std::to_wstring(counts[static_cast<int>(kind)]); };
    if (counts[static_cast<int>(Kind::Folder)] + counts[static_cast<int>(Kind::Kept)] > 0)
        log_.list(L"\tFolder tree: %s files and %s folders would be deleted, %s only at the restart, %s kept\n",
                  count(Kind::File), count(Kind::Folder), count(Kind::Deferred), count(Kind::Kept));
    listed_.clear();
}
