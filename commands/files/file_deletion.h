#pragma once
// Deleting files and folder trees, by handle. Whatever cannot be deleted now because it is locked
// or access is denied is queued for deletion at the next restart, and restartNeeded is set; never
// a root, a protected folder or a folder link.
#include "changes/machine_changes.h"
#include "files/file_handles.h"
#include "log/run_log.h"
#include "script/run_context.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class GuardedFolders;

// Asked of each file a deletion is about to delete or leave for the restart, open as `file` (null
// when it could not be opened for deletion) at `path`: true keeps it.
using KeepFile = std::function<bool(HANDLE file, const std::wstring& path)>;

// What a folder walk keeps: the files it reaches that are the excepted folder (by identity, so
// whatever spelling, link or share named it), and files whose extension is in the list (entries
// written with their dot, ".ini", compared without regard to case); with everyFile, every file
// (the walk then removes empty folders only); and the files keepFile keeps.
struct FolderExceptions {
    IdentitySet folders;
    std::vector<std::wstring> extensions;
    bool everyFile = false;
    KeepFile keepFile;
};

// What became of a file a command deletes.
struct FileDeletion {
    ObjectOutcome outcome = ObjectOutcome::Failed;
    bool throughLink = false; // refused: a link or a ".." on the way leads out of the named folder
};

// Deletes one file where it is named (OpenParentWhereNamed from `namedFolder`, the folder of the
// path's leading placeholder, or from its volume's root), the link itself where it is one,
// clearing its read-only attribute first: Gone, NotThere (also when its folder or drive is
// missing), Deferred (queued for deletion at the restart), Refused (a folder, which is never
// deleted or queued as a file, a path through a link, or on Windows a file the installer service
// owns), Kept (by `keep`) or Failed (also when the path does not
// fit a path buffer, or the name reaches another file, as a Unix link does under Wine).
[[nodiscard]] FileDeletion DeleteFileWhereNamed(const std::wstring& path, std::wstring_view namedFolder,
                                                MachineChanges& changes, bool& restartNeeded,
                                                const KeepFile& keep = {});
// True when a link or a ".." on the way of the path leads out of the named folder, as
// DeleteFileWhereNamed would find: a check before a change that precedes the deletion.
bool LeadsThroughLink(const std::wstring& path, std::wstring_view namedFolder);
// The same from the path's volume root.
[[nodiscard]] ObjectOutcome DeleteFileForced(const std::wstring& path, MachineChanges& changes, bool& restartNeeded);

// Deletes the open folder (named by `path`, ending with "\") and everything below it, keeping the
// exceptions, whatever the length of the names below it. Each child is opened relative to its
// folder's handle with its name exactly as listed (a name that is not plain is never opened),
// must be what was listed (its index and its name; a child that changed is passed over and
// logged), is judged by that handle (the excepted, protected and volume-root identities, and on
// Windows its owner: what the installer service owns stays) and is
// deleted through it; a link is removed as a link, never walked. Gone, Kept (only exceptions are
// left), Deferred (what is left waits for the restart, which can remove it) or Failed (something
// stays that no restart removes: nothing of it is queued).
// `folderName`, where given, is the name the folder's handle is to give (FolderJudgement::handleName):
// the walk then holds every child to it instead of asking the handle.
[[nodiscard]] ObjectOutcome DeleteFolderTree(HANDLE folder, const std::wstring& path, const FolderExceptions& exceptions,
                                             const GuardedFolders& guarded, MachineChanges& changes, RunLog& log,
                                             bool& restartNeeded, const std::wstring* folderName = nullptr);

// Removes an open link itself through its handle, never what it leads to: Gone or Failed. A link
// that cannot be removed is not left for the restart, whose deletion by name could reach its target.
[[nodiscard]] ObjectOutcome RemoveFolderLink(HANDLE link, const std::wstring& path, MachineChanges& changes,
                                             bool& restartNeeded);

// The "ExceptionExts" text split at its commas. An empty entry ends the list (",.ini" keeps
// nothing, ".ini,,.log" keeps only .ini); spaces are kept as written.
std::vector<std::wstring> ParseExtensionList(std::wstring_view text);
