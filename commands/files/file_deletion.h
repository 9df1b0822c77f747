#pragma once
// Deleting files and folder trees, by handle. Whatever cannot be deleted now because it is locked
// or access is denied is queued for deletion at the next restart, and restartNeeded is set; never
// a root, a protected folder or a folder link.
#include "changes/machine_changes.h"
#include "files/file_handles.h"
#include "script/run_context.h"

#include <string>
#include <string_view>
#include <vector>

class GuardedFolders;

// What a folder walk keeps: the files it reaches that are the excepted folder (by identity, so
// whatever spelling, link or share named it), and files whose extension is in the list (entries
// written with their dot, ".ini", compared without regard to case); with everyFile, every file
// (the walk then removes empty folders only).
struct FolderExceptions {
    IdentitySet folders;
    std::vector<std::wstring> extensions;
    bool everyFile = false;
};

// Deletes one file, the link itself where it is one, clearing its read-only attribute first: Gone,
// NotThere (also when its folder or drive is missing), Deferred (queued for deletion at the
// restart), Refused (a folder, which is never deleted or queued as a file) or Failed (also when the
// path does not fit a path buffer).
[[nodiscard]] ObjectOutcome DeleteFileForced(const std::wstring& path, MachineChanges& changes, bool& restartNeeded);

// Deletes the open folder (named by `path`, ending with "\") and everything below it, keeping the
// exceptions. Each child is opened relative to its folder's handle with its name exactly as listed
// (a name that is not plain is never opened), judged by that handle (the excepted, protected and
// volume-root identities) and deleted through it; a link is removed as a link, never walked. True
// when the folder is gone or only exceptions are left in it.
[[nodiscard]] bool DeleteFolderTree(HANDLE folder, const std::wstring& path, const FolderExceptions& exceptions,
                                    const GuardedFolders& guarded, MachineChanges& changes, bool& restartNeeded);

// Removes an open link itself through its handle, never what it leads to. A link that cannot be
// removed is not left for the restart, whose deletion by name could reach its target.
[[nodiscard]] bool RemoveFolderLink(HANDLE link, const std::wstring& path, MachineChanges& changes,
                                    bool& restartNeeded);

// The "ExceptionExts" text split at its commas. An empty entry ends the list (",.ini" keeps
// nothing, ".ini,,.log" keeps only .ini); spaces are kept as written.
std::vector<std::wstring> ParseExtensionList(std::wstring_view text);
