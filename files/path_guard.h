#pragma once
// Paths as the file guards judge them: absolute and normal, compared without regard to case.
// A path that is not fully qualified would resolve against whatever folder happens to be current.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// True for "X:\..." and "\\server\share..." (either separator): a path that names the same place
// whatever the current folder and drive are. "sub", "C:sub" and "\sub" are not.
bool IsFullyQualifiedPath(std::wstring_view path);

// The absolute, normal form (GetFullPathNameW: ".", "..", "/" and doubled separators resolved),
// judged without a "\\?\" or "\\.\" prefix ("\\?\UNC\server\share" becomes "\\server\share").
// Empty when the path is not fully qualified or cannot be normalised.
std::optional<std::wstring> NormalFullPath(std::wstring_view path);

// True when the normal path, with or without its trailing backslash, is a drive root ("C:\") or
// a share root ("\\server\share\").
bool IsVolumeRoot(std::wstring_view normalPath);

// True when `folder` is `other` or a folder above it; both normal, compared without regard to
// case, with or without trailing backslashes.
bool IsSameOrAbove(std::wstring_view folder, std::wstring_view other);

// The folders no command deletes: the folder of every path placeholder (the Windows and system
// folders, both Program Files and Common Files folders under WOW64, ProgramData, the profile and
// its shell folders, Temp, the shared ones), in normal form with a trailing backslash.
std::vector<std::wstring> MachineProtectedFolders();

// True when the normal folder is one of the protected folders or above one of them.
bool IsProtectedFolder(std::wstring_view normalFolder, const std::vector<std::wstring>& protectedFolders);
// The same against the machine's protected folders.
bool IsProtectedFolder(std::wstring_view normalFolder);

// What may be done with a folder a script names for deletion.
enum class FolderVerdict {
    Deletable,
    NotQualified, // not a fully qualified path, or not normalisable
    Root,         // a drive or share root
    Protected,    // a protected folder or one above it
};
struct FolderJudgement {
    FolderVerdict verdict;
    std::wstring normalFolder; // the normal form with a trailing backslash, unless NotQualified
};
FolderJudgement JudgeFolderDeletion(std::wstring_view folder, const std::vector<std::wstring>& protectedFolders);
