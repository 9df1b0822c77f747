#include "commands/files/file_deletion.h"

#include "base/handles.h"
#include "base/text.h"
#include "files/file_owner.h"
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

// What a file's deletion status means: locked or denied, it is queued for the restart.
ObjectOutcome FileOutcome(DWORD status, const std::wstring& path, MachineChanges& changes, bool& restartNeeded)
{
    // Not there (a preview's earlier step removed it) is as good as deleted.
    if (status == ERROR_SUCCESS || IsNotThereError(status))
        return ObjectOutcome::Gone;
    if (status == ERROR_ACCESS_DENIED || status == ERROR_SHARING_VIOLATION)
        return DeleteAtRestart(path, changes, restartNeeded);
    return ObjectOutcome::Failed;
}

// What the entries of a folder left in it.
struct LeftInFolder {
    bool kept = false;     // exceptions
    bool deferred = false; // waiting for the restart
    bool failed = false;   // staying: no restart removes the folder then

    void add(ObjectOutcome outcome)
    {
        kept = kept || outcome == ObjectOutcome::Kept;
        deferred = deferred || outcome == ObjectOutcome::Deferred;
        failed = failed || outcome == ObjectOutcome::Failed || outcome == ObjectOutcome::Refused;
    }
};

// What a folder's removal status means, given what its entries left. It is queued for the restart
// only when the restart can remove it: when all that is left in it is queued before it.
ObjectOutcome FolderOutcome(DWORD status, const std::wstring& path, const LeftInFolder& left,
                            MachineChanges& changes, bool& restartNeeded)
{
    if (status == ERROR_SUCCESS || IsNotThereError(status))
        return ObjectOutcome::Gone;
    if (status != ERROR_DIR_NOT_EMPTY && status != ERROR_ACCESS_DENIED && status != ERROR_SHARING_VIOLATION)
        return ObjectOutcome::Failed;
    if (left.failed)
        return ObjectOutcome::Failed;
    if (left.kept)
        return left.deferred ? ObjectOutcome::Deferred : ObjectOutcome::Kept;
    if (status == ERROR_DIR_NOT_EMPTY && !left.deferred)
        return ObjectOutcome::Failed; // something came in after the listing
    return DeleteAtRestart(path, changes, restartNeeded);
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
    RunLog& log;
    bool& restartNeeded;
};

// `name` is the folder's HandleNameOf, as its opening asked or made sure of it.
ObjectOutcome DeleteTree(HANDLE folder, const std::wstring& path, const std::wstring& name, Walk& walk);

// A child whose handle is not what the listing showed: swapped since, or a link that does not
// show as one. Nothing is done through it.
ObjectOutcome PassedOver(const std::wstring& path, Walk& walk)
{
    walk.log.list(L"\t\tChanged since it was listed, passed over: \"%s\"\n", path);
    return ObjectOutcome::Failed;
}

ObjectOutcome DeleteChildFile(HANDLE parent, const std::wstring& parentName, const FolderEntry& entry,
                              const std::wstring& path, Walk& walk)
{
    DWORD error = ERROR_SUCCESS;
    const UniqueHandle file =
        OpenChild(parent, entry.name, FileDeletionAccess | walk.changes.keepingAccess(), false, error);
    if (walk.exceptions.keepFile && walk.exceptions.keepFile(file.get(), path))
        return ObjectOutcome::Kept;
    // In use now: a preview may know it gone by then (an earlier command), or let go by a process
    // an earlier command ended.
    if (!file && error == ERROR_SHARING_VIOLATION && !walk.changes.presentAfterRun(path))
        return ObjectOutcome::Gone;
    if (!file && error == ERROR_SHARING_VIOLATION && walk.changes.releasedInRun(path))
        return walk.changes.deleteFile(nullptr, path, entry.attributes) == ERROR_SUCCESS ? ObjectOutcome::Gone
                                                                                         : ObjectOutcome::Failed;
    // Locked or denied: left for the restart by its exact name.
    if (!file)
        return FileOutcome(error, path, walk.changes, walk.restartNeeded);
    if (!IsOpenedAsListed(file.get(), entry, parentName))
        return PassedOver(path, walk);
    if (IsOwnedBySystemInstaller(file.get()))
        return ObjectOutcome::Failed;
    // The read-only bit as listed: when it has changed since, the deletion is refused and queued.
    return FileOutcome(walk.changes.deleteFile(file.get(), path, entry.attributes), path, walk.changes,
                       walk.restartNeeded);
}

ObjectOutcome DeleteChildFolder(HANDLE parent, const std::wstring& parentName, const FolderEntry& entry,
                                const std::wstring& path, Walk& walk)
{
    DWORD error = ERROR_SUCCESS;
    UniqueHandle folder = OpenChild(parent, entry.name, DeletionAccess, true, error);
    // Without the right to delete it, the folder may still be emptied and then left for the restart.
    if (!folder)
        folder = OpenChild(parent, entry.name, SYNCHRONIZE | FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, true, error);
    if (!folder)
        return IsNotThereError(error) ? ObjectOutcome::Gone : ObjectOutcome::Failed;
    const std::optional<ULONGLONG> index = FileIndexOf(folder.get());
    if (!index)
        return ObjectOutcome::Failed;
    // The excepted folder stays, as does everything in it; a protected folder or a volume root
    // reached in the tree (through a link that did not show as one, say) is never touched.
    if (walk.exceptions.folders.contains(folder.get(), *index))
        return ObjectOutcome::Kept;
    const ProtectedIdentities& guarded = walk.guarded.identities();
    if (guarded.roots.contains(folder.get(), *index) || guarded.protectedFolders.contains(folder.get(), *index))
        return ObjectOutcome::Failed;
    const std::optional<HandleAttributes> attributes = AttributesOf(folder.get());
    if (!attributes)
        return ObjectOutcome::Failed;
    const bool handleIsLink = IsLink(attributes->attributes, attributes->reparseTag);
    if (handleIsLink || IsLink(entry.attributes, entry.reparseTag)) {
        // Wine shows a Unix link only in the listing and opens what it reaches: removing through
        // that handle would remove the target, so nothing is done through it.
        return handleIsLink ? RemoveFolderLink(folder.get(), path, walk.changes, walk.restartNeeded)
                            : ObjectOutcome::Failed;
    }
    std::wstring name;
    if (!IsOpenedAsListed(folder.get(), entry, parentName, &name))
        return PassedOver(path, walk);
    if (IsOwnedBySystemInstaller(folder.get()))
        return ObjectOutcome::Failed;
    return DeleteTree(folder.get(), path, name, walk);
}

ObjectOutcome DeleteTree(HANDLE folder, const std::wstring& path, const std::wstring& name, Walk& walk)
{
    // Each child must be reached under the name of this folder and its own.
    LeftInFolder left;
    walk.changes.enteringFolder(folder, path);
    // A folder that cannot be listed is tried as it is: the deletion fails unless it is empty.
    const std::vector<FolderEntry> entries = ListFolder(folder).value_or(std::vector<FolderEntry>());
    for (const FolderEntry& entry : entries) {
        const std::wstring full = path + entry.name;
        if (!IsPlainName(entry.name))
            left.add(ObjectOutcome::Failed); // a name that would reach elsewhere once parsed: never opened
        else if (entry.attributes & FILE_ATTRIBUTE_DIRECTORY)
            left.add(DeleteChildFolder(folder, name, entry, full + L"\\", walk));
        else if (walk.exceptions.everyFile || IsKeptExtension(full, walk.exceptions.extensions))
            left.add(ObjectOutcome::Kept);
        else
            left.add(DeleteChildFile(folder, name, entry, full, walk));
    }
    return FolderOutcome(walk.changes.removeFolder(folder, path, entries), path, left, walk.changes,
                         walk.restartNeeded);
}

} // namespace

FileDeletion DeleteFileWhereNamed(const std::wstring& path, std::wstring_view namedFolder, MachineChanges& changes,
                                  bool& restartNeeded, const KeepFile& keep)
{
    if (!FitsPathBuffer(path))
        return {ObjectOutcome::Failed};
    // A folder named as a file is neither deleted nor left for the restart: the folder guard
    // judges folders, and only DeleteFolder reaches them. (Opened as a file, a folder answers
    // "access denied", as a locked file does.)
    const DWORD listed = GetFileAttributesW(path.c_str());
    if (listed != INVALID_FILE_ATTRIBUTES && (listed & FILE_ATTRIBUTE_DIRECTORY))
        return {ObjectOutcome::Refused};
    const std::optional<PathWhereNamed> where = SplitWhereNamed(path, namedFolder);
    if (!where)
        return {ObjectOutcome::Refused, true};
    // In a preview the file may be gone already, deleted by an earlier command.
    if (!changes.presentAfterRun(path))
        return {ObjectOutcome::NotThere};
    std::optional<Wow64RedirectionOff> unredirected;
    if (where->unredirected)
        unredirected.emplace();
    const NamedParent parent = OpenParentWhereNamed(where->start, where->onTheWay, nullptr);
    switch (parent.status) {
    case NamedPathStatus::ThroughLink:
        return {ObjectOutcome::Refused, true};
    case NamedPathStatus::NotThere:
        return {ObjectOutcome::NotThere};
    case NamedPathStatus::Failed:
        return {ObjectOutcome::Failed};
    case NamedPathStatus::Opened:
        break;
    }
    DWORD error = ERROR_SUCCESS;
    const UniqueHandle file =
        OpenChild(parent.folder.get(), where->last, FileDeletionAccess | changes.keepingAccess(), false, error);
    unredirected.reset(); // what follows names the file as the script does
    if (keep && keep(file.get(), path))
        return {ObjectOutcome::Kept};
    if (!file) {
        if (error == ERROR_SHARING_VIOLATION && changes.releasedInRun(path))
            return {changes.deleteFile(nullptr, path, listed) == ERROR_SUCCESS ? ObjectOutcome::Gone
                                                                               : ObjectOutcome::Failed};
        if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION)
            return {DeleteAtRestart(path, changes, restartNeeded)};
        if (IsNotThereError(error))
            return {ObjectOutcome::NotThere};
        return {IsGone(path) ? ObjectOutcome::Gone : ObjectOutcome::Failed};
    }
    const std::optional<HandleAttributes> attributes = AttributesOf(file.get());
    if (attributes && (attributes->attributes & FILE_ATTRIBUTE_DIRECTORY))
        return {ObjectOutcome::Refused};
    // Wine opens a Unix link to a file as its target, under the target's name: deleting through
    // that handle would delete the target.
    const std::optional<std::wstring> name = HandleNameOf(file.get());
    if (!name || !IsNamedAs(*name, parent.name, where->last))
        return {ObjectOutcome::Failed};
    if (IsOwnedBySystemInstaller(file.get()))
        return {ObjectOutcome::Refused};
    const DWORD status =
        changes.deleteFile(file.get(), path, attributes ? attributes->attributes : INVALID_FILE_ATTRIBUTES);
    if (IsNotThereError(status))
        return {ObjectOutcome::NotThere};
    return {FileOutcome(status, path, changes, restartNeeded)};
}

bool LeadsThroughLink(const std::wstring& path, std::wstring_view namedFolder)
{
    const std::optional<PathWhereNamed> where = SplitWhereNamed(path, namedFolder);
    if (!where)
        return true;
    std::optional<Wow64RedirectionOff> unredirected;
    if (where->unredirected)
        unredirected.emplace();
    return OpenParentWhereNamed(where->start, where->onTheWay, nullptr).status == NamedPathStatus::ThroughLink;
}

ObjectOutcome DeleteFileForced(const std::wstring& path, MachineChanges& changes, bool& restartNeeded)
{
    return DeleteFileWhereNamed(path, {}, changes, restartNeeded).outcome;
}

ObjectOutcome DeleteFolderTree(HANDLE folder, const std::wstring& path, const FolderExceptions& exceptions,
                               const GuardedFolders& guarded, MachineChanges& changes, RunLog& log,
                               bool& restartNeeded, const std::wstring* folderName)
{
    if (exceptions.folders.contains(folder))
        return ObjectOutcome::Kept;
    const std::optional<std::wstring> name =
        folderName != nullptr ? std::optional<std::wstring>(*folderName) : HandleNameOf(folder);
    if (!name)
        return ObjectOutcome::Failed;
    Walk walk{exceptions, guarded, changes, log, restartNeeded};
    return DeleteTree(folder, path, *name, walk);
}

ObjectOutcome RemoveFolderLink(HANDLE link, const std::wstring& path, MachineChanges& changes, bool& restartNeeded)
{
    return FolderOutcome(changes.removeFolder(link, path, {}), path, LeftInFolder(), changes, restartNeeded);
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
