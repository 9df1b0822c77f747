#include "commands/files/file_deletion.h"

#include "base/handles.h"
#include "base/text.h"
#include "files/path_guard.h"
#include "files/path_placeholders.h"

#include <windows.h>

#include <algorithm>

namespace {

bool FitsPathBuffer(const std::wstring& path)
{
    return path.size() <= MaxPathChars;
}

// The restart deletes by name, so what it may delete is judged here once more: never a root, and
// never a folder link, whose target that deletion could reach. (Every folder a walk defers was
// judged by its handle against the protected identities; DeleteFile refuses folders.)
bool MayDeleteAtRestart(const std::wstring& path)
{
    const std::optional<std::wstring> normal = NormalFullPath(path);
    if (!normal || IsVolumeRoot(*normal))
        return false;
    const DWORD attributes = GetFileAttributesW(WithoutTrailingSeparators(*normal).c_str());
    return attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
           !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Deferred when the path was queued for deletion at the restart, Failed when it may not be.
ObjectOutcome DeleteAtRestart(const std::wstring& path, MachineChanges& changes, bool& restartNeeded)
{
    if (!MayDeleteAtRestart(path))
        return ObjectOutcome::Failed;
    // The result is not checked: the restart is offered either way.
    changes.deleteAtRestart(path);
    restartNeeded = true;
    return ObjectOutcome::Deferred;
}

// Whether a path no longer names a file or folder: an error that is not "not found" proves
// nothing (an unreachable share, a folder given as a file). The name is looked up without its
// trailing backslash, which a file would not match.
bool IsGone(const std::wstring& path)
{
    if (GetFileAttributesW(WithoutTrailingSeparators(path).c_str()) != INVALID_FILE_ATTRIBUTES)
        return false;
    return IsNotThereError(GetLastError());
}

// What a deletion's status means for the tree. Locked or denied: queued for the restart. A folder
// that is not empty counts as deleted when only exceptions are left in it (allDeleted). Anything
// else leaves the object where it is: its handle is still open on it.
bool Deleted(DWORD status, const std::wstring& path, bool allDeleted, MachineChanges& changes, bool& restartNeeded)
{
    // Not there (a preview's earlier step removed it) is as good as deleted for the tree.
    if (IsNotThereError(status))
        return true;
    switch (status) {
    case ERROR_SUCCESS:
        return true;
    case ERROR_DIR_NOT_EMPTY:
        if (allDeleted)
            return true;
        DeleteAtRestart(path, changes, restartNeeded);
        return false;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        DeleteAtRestart(path, changes, restartNeeded);
        return false;
    default:
        return false;
    }
}

bool IsKeptExtension(std::wstring_view path, const std::vector<std::wstring>& extensions)
{
    const std::wstring_view extension = ExtensionOf(path);
    if (extension.empty())
        return false;
    for (const std::wstring& kept : extensions)
        if (EqualsIgnoreCase(extension, kept))
            return true;
    return false;
}

struct Walk {
    const FolderExceptions& exceptions;
    const GuardedFolders& guarded;
    MachineChanges& changes;
    bool& restartNeeded;
};

bool DeleteTree(HANDLE folder, const std::wstring& path, Walk& walk);

// A child that could not be opened: locked or denied is left for the restart (by its exact name);
// one that is not plain, has gone or cannot be reached otherwise is not deleted.
bool NotOpened(DWORD error, const std::wstring& path, Walk& walk)
{
    if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION)
        DeleteAtRestart(path, walk.changes, walk.restartNeeded);
    return false;
}

bool DeleteChildFile(HANDLE parent, const FolderEntry& entry, const std::wstring& path, Walk& walk)
{
    DWORD error = ERROR_SUCCESS;
    const UniqueHandle file = OpenChild(parent, entry.name, FileDeletionAccess, false, error);
    // In use now: a preview may know it gone by then (an earlier command), or let go by a process
    // an earlier command ended.
    if (!file && error == ERROR_SHARING_VIOLATION && !walk.changes.presentAfterRun(path))
        return true;
    if (!file && error == ERROR_SHARING_VIOLATION && walk.changes.releasedInRun(path))
        return walk.changes.deleteFile(nullptr, path, entry.attributes) == ERROR_SUCCESS;
    if (!file)
        return NotOpened(error, path, walk);
    // The read-only bit as listed: when it has changed since, the deletion is refused and queued.
    return Deleted(walk.changes.deleteFile(file.get(), path, entry.attributes), path, true, walk.changes,
                   walk.restartNeeded);
}

bool DeleteChildFolder(HANDLE parent, const FolderEntry& entry, const std::wstring& path, Walk& walk)
{
    DWORD error = ERROR_SUCCESS;
    const UniqueHandle folder = OpenChild(parent, entry.name, DeletionAccess, true, error);
    if (!folder)
        return NotOpened(error, path, walk);
    const std::optional<ULONGLONG> index = FileIndexOf(folder.get());
    if (!index)
        return false;
    // The excepted folder stays, as does everything in it; a protected folder or a volume root
    // reached in the tree (through a link that did not show as one, say) is never touched.
    if (walk.exceptions.folders.contains(folder.get(), *index))
        return true;
    const ProtectedIdentities& guarded = walk.guarded.identities();
    if (guarded.roots.contains(folder.get(), *index) || guarded.protectedFolders.contains(folder.get(), *index))
        return false;
    const std::optional<HandleAttributes> attributes = AttributesOf(folder.get());
    if (!attributes)
        return false;
    const bool handleIsLink = IsLink(attributes->attributes, attributes->reparseTag);
    if (handleIsLink || IsLink(entry.attributes, entry.reparseTag)) {
        // Wine shows a Unix link only in the listing and opens what it reaches: removing through
        // that handle would remove the target, so nothing is done through it.
        return handleIsLink && RemoveFolderLink(folder.get(), path, walk.changes, walk.restartNeeded);
    }
    return DeleteTree(folder.get(), path, walk);
}

bool DeleteTree(HANDLE folder, const std::wstring& path, Walk& walk)
{
    // The names below must fit a path buffer, as the log, the preview and the restart queue show them.
    if (!FitsPathBuffer(path + L"*"))
        return false;
    bool allDeleted = true;
    // A folder that cannot be listed is tried as it is: the deletion fails unless it is empty.
    const std::vector<FolderEntry> entries = ListFolder(folder).value_or(std::vector<FolderEntry>());
    for (const FolderEntry& entry : entries) {
        const std::wstring full = path + entry.name;
        bool deleted = true;
        if (!IsPlainName(entry.name))
            deleted = false; // a name that would reach elsewhere once parsed: never opened
        else if (entry.attributes & FILE_ATTRIBUTE_DIRECTORY)
            deleted = DeleteChildFolder(folder, entry, full + L"\\", walk);
        else if (!FitsPathBuffer(full))
            deleted = false;
        else if (!walk.exceptions.everyFile && !IsKeptExtension(full, walk.exceptions.extensions))
            deleted = DeleteChildFile(folder, entry, full, walk);
        allDeleted = allDeleted && deleted;
    }
    return Deleted(walk.changes.removeFolder(folder, path, entries), path, allDeleted, walk.changes, walk.restartNeeded);
}

} // namespace

ObjectOutcome DeleteFileForced(const std::wstring& path, MachineChanges& changes, bool& restartNeeded)
{
    if (!FitsPathBuffer(path))
        return ObjectOutcome::Failed;
    // A folder named as a file is neither deleted nor left for the restart: the folder guard
    // judges folders, and only DeleteFolder reaches them. (Opened as a file, a folder answers
    // "access denied", as a locked file does.)
    const DWORD listed = GetFileAttributesW(path.c_str());
    if (listed != INVALID_FILE_ATTRIBUTES && (listed & FILE_ATTRIBUTE_DIRECTORY))
        return ObjectOutcome::Refused;
    // In a preview the file may be gone already, deleted by an earlier command.
    if (!changes.presentAfterRun(path))
        return ObjectOutcome::NotThere;
    const UniqueHandle file = OpenFileOnly(path, FileDeletionAccess);
    if (!file) {
        const DWORD error = GetLastError();
        if (error == ERROR_SHARING_VIOLATION && changes.releasedInRun(path))
            return changes.deleteFile(nullptr, path, listed) == ERROR_SUCCESS ? ObjectOutcome::Gone : ObjectOutcome::Failed;
        if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION)
            return DeleteAtRestart(path, changes, restartNeeded);
        if (IsNotThereError(error))
            return ObjectOutcome::NotThere;
        return IsGone(path) ? ObjectOutcome::Gone : ObjectOutcome::Failed;
    }
    const std::optional<HandleAttributes> attributes = AttributesOf(file.get());
    if (attributes && (attributes->attributes & FILE_ATTRIBUTE_DIRECTORY))
        return ObjectOutcome::Refused;
    const DWORD status =
        changes.deleteFile(file.get(), path, attributes ? attributes->attributes : INVALID_FILE_ATTRIBUTES);
    if (status == ERROR_SUCCESS)
        return ObjectOutcome::Gone;
    if (IsNotThereError(status))
        return ObjectOutcome::NotThere;
    if (status == ERROR_ACCESS_DENIED || status == ERROR_SHARING_VIOLATION)
        return DeleteAtRestart(path, changes, restartNeeded);
    return ObjectOutcome::Failed;
}

bool DeleteFolderTree(HANDLE folder, const std::wstring& path, const FolderExceptions& exceptions,
                      const GuardedFolders& guarded, MachineChanges& changes, bool& restartNeeded)
{
    if (exceptions.folders.contains(folder))
        return true;
    Walk walk{exceptions, guarded, changes, restartNeeded};
    return DeleteTree(folder, path, walk);
}

bool RemoveFolderLink(HANDLE link, const std::wstring& path, MachineChanges& changes, bool& restartNeeded)
{
    return Deleted(changes.removeFolder(link, path, {}), path, false, changes, restartNeeded);
}

std::vector<std::wstring> ParseExtensionList(std::wstring_view text)
{
    std::vector<std::wstring> extensions;
    std::size_t from = 0;
    while (from <= text.size()) {
        const std::size_t comma = std::min(text.find(L',', from), text.size());
        if (comma == from)
            break;
        extensions.emplace_back(text.substr(from, comma - from));
        from = comma + 1;
    }
    return extensions;
}
