#pragma once
// Paths as the file guards judge them: absolute and normal, compared without regard to case.
// A path that is not fully qualified would resolve against whatever folder happens to be current.
#include "files/file_handles.h"
#include "files/named_path.h"
#include "files/shell_folders.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <windows.h>

// True for "X:\..." and "\\server\share..." (either separator): a path that names the same place
// whatever the current folder and drive are. "sub", "C:sub" and "\sub" are not.
bool IsFullyQualifiedPath(std::wstring_view path);

// The path without the separators it ends with ("C:\" becomes "C:").
std::wstring WithoutTrailingSeparators(std::wstring_view path);

// True when the folder's own attributes (asked by name, with or without its trailing backslash)
// make it a link to a folder: a junction, a symbolic link, or a Unix link under Wine, which shows a
// link only there and not on a handle.
bool IsFolderLink(const std::wstring& folder);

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

// Where a path is named: the folder it starts from (the folder its leading placeholder names, or
// its volume's root), the folders on the way below it and the last component.
struct PathWhereNamed {
    std::wstring start;
    std::vector<std::wstring> onTheWay;
    std::wstring last;
    // The path goes through "Sysnative", the alias a 32-bit process under WOW64 has for the 64-bit
    // system folder: it is walked as "System32" with the file-system redirection off.
    bool unredirected = false;
};
// `namedFolder` is the folder the path's leading placeholder stands for, or empty. The components
// are the long forms of the names as written. Empty when a ".." leads out of the named folder, or
// the path is not fully qualified or is a volume's root.
std::optional<PathWhereNamed> SplitWhereNamed(std::wstring_view normalPath, std::wstring_view namedFolder);

// The folders no command deletes: the folder of every path placeholder (the Windows and system
// folders, both Program Files and Common Files folders under WOW64, ProgramData, the profile and
// its shell folders, Temp, the shared ones), in normal form with a trailing backslash.
std::vector<std::wstring> MachineProtectedFolders(const ShellFolders& shell);

// The machine's protected folders and, for a run in another user's profile, that profile's
// folder and shell folders.
std::vector<std::wstring> ProtectedFoldersWith(const ShellFolders& shell, const std::vector<std::wstring>& userFolders);

// True when the normal folder is one of the folders or below one of them.
bool IsBelowAny(std::wstring_view normalFolder, const std::vector<std::wstring>& folders);

// True when the normal folder is one of the protected folders or above one of them.
bool IsProtectedFolder(std::wstring_view normalFolder, const std::vector<std::wstring>& protectedFolders);

// What opening the protected folders tells: each one's real name where it differs from the shell's,
// and the identities of the protected folders and every folder above them. Opened with the
// file-system redirection of WOW64 off, so that the 64-bit system folder is among them.
struct ProtectedIdentities {
    std::vector<std::wstring> realNames; // with a trailing backslash
    IdentitySet roots;                   // the volume root of each protected folder
    IdentitySet protectedFolders;        // each protected folder and every folder above it, by either name
    IdentitySet volumeRoots;             // the root of every local drive
    IdentitySet wholeFolders;            // the folders whose every subfolder is theirs: the Windows folder
};

// The protected folders by name and by identity, worked out once for a run. The names are the
// shell's; the identities and real names are opened on first need, each protected folder and each
// folder above it once, however many protected folders lie below it: a folder that is not there
// is judged by the shell's names alone (no protected folder that is there can lie below it).
class GuardedFolders {
public:
    // `wholeFolders`: the folders protected with every folder below them (WholeProtectedFolders).
    explicit GuardedFolders(std::vector<std::wstring> protectedFolders, std::vector<std::wstring> wholeFolders = {});
    // The folders of `base` and more (a profile's own, for the pass that works in it). What the
    // base names and opens is shared, not copied: only the more folders, and those above them that
    // the base did not ask, are opened, so that a run opens each protected folder once however many
    // passes it makes, and a pass costs what its own folders cost however many the run's are.
    GuardedFolders(std::shared_ptr<const GuardedFolders> base, const std::vector<std::wstring>& moreFolders);

    // The protected folders this guard adds, as the shell names them (a pass's guard: its own; its
    // base's count as well).
    std::vector<std::wstring> names;
    // The system's folders that are protected whole, with every folder below them (the Windows
    // folder), as the shell names them; the containers (Program Files, the profiles' folder) are
    // protected themselves only, as products and profiles live below them. A pass's guard has
    // its base's.
    std::vector<std::wstring> wholeNames;

    // True when the normal folder is one of the protected folders by name (this guard's or its
    // base's) or above one, or lies below a folder protected whole.
    bool protectsByName(std::wstring_view normalFolder) const;

    // Opens the protected folders and those above them the first time it is asked.
    const ProtectedIdentities& identities() const;
    ProtectedIdentities& identities();

private:
    std::shared_ptr<const GuardedFolders> base_;
    std::vector<std::wstring> asked_; // the protected folders to open, as given
    mutable std::optional<ProtectedIdentities> identities_;
    // Every folder asked for the identities (folded): whether its real name was asked, and whether
    // it is named as it is (no link on the way, no aliased drive), once that has been judged.
    struct AskedFolder {
        bool realNameAsked = false;
        bool judged = false;
        bool namedAsItIs = false;
    };
    mutable std::map<std::wstring, AskedFolder> opened_; // this guard's own; the base's are the base's
    // The record of a folder asked by this guard or its base, this guard's first; null when none asked it.
    const AskedFolder* askedBefore(const std::wstring& folded) const;
    // This guard's own record of a folder, made from its base's when it has none yet.
    AskedFolder& ownRecord(const std::wstring& folded) const;
};
// The system's folders protected with every folder below them: the Windows folder.
std::vector<std::wstring> WholeProtectedFolders(const ShellFolders& shell);
GuardedFolders MachineGuardedFolders(const ShellFolders& shell);
// What may be done with a folder a script names for deletion.
enum class FolderVerdict {
    Deletable,
    NotQualified, // not a fully qualified path, or not normalisable
    Root,         // a drive or share root
    Protected,    // a protected folder or one above it, or a folder below the Windows folder
    ThroughLink,  // a link on the way, or a ".." that leads out of the folder the path names
};
struct FolderJudgement {
    FolderVerdict verdict = FolderVerdict::NotQualified;
    std::wstring normalFolder; // the normal form with a trailing backslash, unless NotQualified
    // The folder opened for its judgement, with DeletionAccess where that is granted, and the walk
    // that deletes it; empty when it is no folder that can be opened.
    UniqueHandle folder;
    bool link = false; // the folder is itself a link: removed as a link, never walked
    // The name the folder's handle gives below its volume, as it was opened where it is named: the
    // HandleNameOf of the folder that holds it and its own name. A walk holds every child to it, so
    // that a handle that reached elsewhere than the name says (a Unix link, which Wine opens as its
    // target, swapped for a folder before the judgement asked) has nothing walked. Empty without
    // the folder.
    std::wstring handleName;
};
// Judged by the normal form and by the identity of the folder opened: a short name
// ("C:\PROGRA~1") or a share reaches a protected folder as surely as its own name does. A folder
// that is itself a link is judged by its name alone, as it is never walked. Costs an open, the
// handle's attributes and name for each component below the start, the last one's index, and the
// folder's attributes by name; a folder that is not there costs the opens up to where it is missing.
// The folder is opened where it is named (OpenParentWhereNamed, from `namedFolder`, the folder of
// its leading placeholder, or else from its volume's root): a link or a ".." on the way that would
// lead out of it is ThroughLink.
FolderJudgement JudgeFolderDeletion(std::wstring_view folder, const GuardedFolders& guarded,
                                    std::wstring_view namedFolder = {});
// The same by name and real name only.
FolderJudgement JudgeFolderDeletion(std::wstring_view folder, const std::vector<std::wstring>& protectedFolders);
