#include "files/file_deletion.h"

#include "app/handles.h"
#include "app/text.h"
#include "script/path_placeholders.h"

#include <windows.h>

#include <algorithm>

namespace {

bool FitsPathBuffer(const std::wstring& path)
{
    return path.size() <= MaxPathChars;
}

void DeleteAtRestart(const std::wstring& path, bool& restartNeeded)
{
    // The result is not checked: the restart is offered either way.
    MoveFileExW(path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    restartNeeded = true;
}

// Whether a path no longer names a file or folder: an error that is not "not found" proves
// nothing (an unreachable share, a folder given as a file).
bool IsGone(const std::wstring& path)
{
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES)
        return false;
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// DeleteFileW after clearing the read-only bit of the attributes given (INVALID_FILE_ATTRIBUTES
// when they could not be read). Errors other than "not found", "access denied" and "in use" count
// as deleted when the file is gone all the same.
bool DeleteFileWithAttributes(const std::wstring& path, DWORD attributes, bool& restartNeeded)
{
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        SetFileAttributesW(path.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    if (DeleteFileW(path.c_str()))
        return true;
    switch (GetLastError()) {
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        DeleteAtRestart(path, restartNeeded);
        return false;
    case ERROR_FILE_NOT_FOUND:
        return false;
    default:
        return IsGone(path);
    }
}

// RemoveDirectoryW with the same rules for what is left: when only exceptions remain
// (allDeleted) a folder that is not empty counts as deleted; otherwise it is queued for restart.
bool RemoveFolder(const std::wstring& folder, bool allDeleted, bool& restartNeeded)
{
    if (RemoveDirectoryW(folder.c_str()))
        return true;
    switch (GetLastError()) {
    case ERROR_DIR_NOT_EMPTY:
        if (allDeleted)
            return true;
        DeleteAtRestart(folder, restartNeeded);
        return false;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        DeleteAtRestart(folder, restartNeeded);
        return false;
    case ERROR_FILE_NOT_FOUND:
        return false;
    default:
        return IsGone(folder);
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

} // namespace

bool DeleteFileForced(const std::wstring& path, bool& restartNeeded)
{
    if (!FitsPathBuffer(path))
        return false;
    return DeleteFileWithAttributes(path, GetFileAttributesW(path.c_str()), restartNeeded);
}

bool DeleteFolderTree(const std::wstring& folder, bool recursive, const FolderExceptions& exceptions,
                      bool& restartNeeded)
{
    if (exceptions.folder && EqualsIgnoreCase(*exceptions.folder, folder))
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
                const bool deleted = (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
                    ? RemoveFolderLink(full, restartNeeded)
                    : DeleteFolderTree(full + L"\\", recursive, exceptions, restartNeeded);
                if (!deleted)
                    allDeleted = false;
            } else if (!FitsPathBuffer(full)) {
                allDeleted = false;
            } else if (!IsKeptExtension(full, exceptions.extensions)) {
                // The attributes come with the entry: no second look-up per file.
                if (!DeleteFileWithAttributes(full, entry.dwFileAttributes, restartNeeded))
                    allDeleted = false;
            }
        } while (FindNextFileW(find.get(), &entry));
        find.reset();
    }
    return RemoveFolder(folder, allDeleted, restartNeeded);
}

bool IsFolderLink(const std::wstring& folder)
{
    std::wstring link = folder;
    while (!link.empty() && link.back() == L'\\')
        link.pop_back();
    // Without the trailing backslash the attributes are the link's own, not its target's.
    const DWORD attributes = GetFileAttributesW(link.c_str());
    const DWORD linkToFolder = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & linkToFolder) == linkToFolder;
}

bool RemoveFolderLink(const std::wstring& link, bool& restartNeeded)
{
    std::wstring name = link;
    while (!name.empty() && name.back() == L'\\')
        name.pop_back();
    return FitsPathBuffer(name) && RemoveFolder(name, false, restartNeeded);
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
