#pragma once
// Deleting files and folder trees. Whatever cannot be deleted now because it is locked or access
// is denied is queued for deletion at the next restart, and restartNeeded is set; never a root, a
// protected folder or a folder link.
#include "changes/machine_changes.h"
#include "script/run_context.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What a folder walk keeps: one folder (ending with "\"), compared with each folder of the walk
// as a whole string without regard to case, and files whose extension is in the list (entries
// written with their dot, ".ini", compared without regard to case).
struct FolderExceptions {
    std::optional<std::wstring> folder;
    std::vector<std::wstring> extensions;
};

// Deletes one file, clearing its read-only attribute first: Gone, NotThere (also when its folder or
// drive is missing), Deferred (queued for deletion at the restart), Refused (a folder, which is
// never deleted or queued as a file) or Failed (also when the path does not fit a path buffer).
[[nodiscard]] ObjectOutcome DeleteFileForced(const std::wstring& path, MachineChanges& changes, bool& restartNeeded);

// Deletes the folder (ending with "\") and, when recursive, every folder below it, keeping the
// exceptions. True when the folder is gone or only exceptions are left in it. A folder link
// (a reparse point) is never walked: only the link itself is removed.
[[nodiscard]] bool DeleteFolderTree(const std::wstring& folder, bool recursive, const FolderExceptions& exceptions,
                                    MachineChanges& changes, bool& restartNeeded);

// The "ExceptionExts" text split at its commas. An empty entry ends the list (",.ini" keeps
// nothing, ".ini,,.log" keeps only .ini); spaces are kept as written.
std::vector<std::wstring> ParseExtensionList(std::wstring_view text);

// Removes a folder link itself, never what it leads to. A link that cannot be removed is not
// left for the restart, whose deletion could reach its target.
[[nodiscard]] bool RemoveFolderLink(const std::wstring& link, MachineChanges& changes, bool& restartNeeded);
