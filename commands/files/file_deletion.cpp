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

// What the restart would delete is judged as the folder guard judges a folder: a root, a
// protected folder or a folder link (whose target the restart could reach) is never queued.
bool MayDeleteAtRestart(const std::wstring& path)
{
    const std::optional<std::wstring> normal = NormalFullPath(path);
    if (!normal || IsVolumeRoot(*normal))
        return false;
    const DWORD attributes = GetFileAttributesW(WithoutTrailingSeparators(*normal).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
        ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) || IsProtectedFolder(WithTrailingBackslash(*normal))))
        return false;
    return true;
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

// DeleteFileW after clearing the read-only bit of the attributes given (INVALID_FILE_ATTRIBUTES
// when they could not be read). Errors other than "not there", "access denied" and "in use" count
// as deleted when the file is gone all the same.
ObjectOutcome DeleteFileWithAttributes(const std::wstring& path, DWORD attributes, MachineChanges& changes,
                                       bool& restartNeeded)
{
    const DWORD status = changes.deleteFile(path, attributes);
    if (status == ERROR_SUCCESS)
        return ObjectOutcome::Gone;
    if (IsNotThereError(status))
        return ObjectOutcome::NotThere;
    if (status == ERROR_ACCESS_DENIED || status == ERROR_SHARING_VIOLATION)
        return DeleteAtRestart(path, changes, restartNeeded);
    return IsGone(path) ? ObjectOutcome::Gone : ObjectOutcome::Failed;
}

// RemoveDirectoryW with the same rules for what is left: when only exceptions remain
// (allDeleted) a folder that is not empty counts as deleted; otherwise it is queued for restart.
bool RemoveFolder(const std::wstring& folder, bool allDeleted, MachineChanges& changes, bool& restartNeeded)
{
    const DWORD status = changes.removeFolder(folder);
    if (status == ERROR_SUCCESS)
        return true;
    if (IsNotThereError(status))
        return false;
    switch (status) {
    case ERROR_DIR_NOT_EMPTY:
        if (allDeleted)
            return true;
        DeleteAtRestart(folder, changes, restartNeeded);
        return false;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        DeleteAtRestart(folder, changes, restartNeeded);
        return false;
    default:
        return IsGone(folder);
    }
}

bool IsExceptedFolder(const std::wstring& folder, const FolderExceptions& exceptions)
{
    return exceptions.folder && EqualsIgnoreCase(*exceptions.folder, folder);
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

} // namespace

ObjectOutcome DeleteFileForced(const std::wstring& path, MachineChanges& changes, bool& restartNeeded)
{
    if (!FitsPathBuffer(path))
        return ObjectOutcome::Failed;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // A folder named as a file is neither deleted nor left for the restart: the folder guard
    // judges folders, and only DeleteFolder reaches them.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return ObjectOutcome::Refused;
    return DeleteFileWithAttributes(path, attributes, changes, restartNeeded);
}

bool DeleteFolderTree(const std::wstring& folder, bool recursive, const FolderExceptions& exceptions,
                      MachineChanges& changes, bool& restartNeeded)
{
    if (IsExceptedFolder(folder, exceptions))
        return true;
    const std::wstring pattern = folder + L"*";
    if (!FitsPathBuffer(pattern))
        return false;

    bool allDeleted = true;
    WIN32_FIND_DATAW entry;
    UniqueFindHandle find(FindFirstFileW(pattern.c_str(), &entry));
    if (find) {
        do {
            const std::wstring name = entry.cFileName;
            const std::wstring full = folder + name;
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                if (!recursive || name == L"." || name == L"..")
                    continue;
                // A junction or directory link leads out of the tree: remove the link, never walk it.
                // An excepted link stays, as an excepted folder does.
                const bool deleted = (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
                    ? IsExceptedFolder(full + L"\\", exceptions) || RemoveFolderLink(full, changes, restartNeeded)
                    : DeleteFolderTree(full + L"\\", recursive, exceptions, changes, restartNeeded);
                if (!deleted)
                    allDeleted = false;
            } else if (!FitsPathBuffer(full)) {
                allDeleted = false;
            } else if (!IsKeptExtension(full, exceptions.extensions)) {
                // The attributes come with the entry: no second look-up per file.
                if (DeleteFileWithAttributes(full, entry.dwFileAttributes, changes, restartNeeded) != ObjectOutcome::Gone)
                    allDeleted = false;
            }
        } while (FindNextFileW(find.get(), &entry));
        find.reset();
    }
    return RemoveFolder(folder, allDeleted, changes, restartNeeded);
}

bool RemoveFolderLink(const std::wstring& link, MachineChanges& changes, bool& restartNeeded)
{
    const std::wstring name = WithoutTrailingSeparators(link);
    return FitsPathBuffer(name) && RemoveFolder(name, false, changes, restartNeeded);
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
