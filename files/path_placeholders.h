#pragma once
// Path placeholders: "?INSTALLPATH?", "?TEMP?" and the shell-folder tokens, each replaced by a
// folder that ends with a backslash.
#include "files/shell_folders.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Path text is held in MAX_PATH (260) characters, the terminator included.
constexpr std::size_t MaxPathChars = 259;

// Every token, in the order in which they are replaced.
std::vector<std::wstring_view> PlaceholderTokens();

// Resolves one token to its folder; empty when it cannot be resolved.
using FolderResolver = std::function<std::optional<std::wstring>(std::wstring_view token)>;

// The tokens whose folder belongs to a user profile: "?APPDATA?", "?LOCAL_APPDATA?",
// "?DESKTOPDIRECTORY?", "?PERSONAL?", "?PROFILE?", "?PROGRAMS?", "?SENDTO?", "?STARTMENU?",
// "?STARTUP?" and "?TEMP?".
bool IsPerUserToken(std::wstring_view token);
// True when the text holds one of them.
bool UsesPerUserPlaceholder(std::wstring_view text);

// The per-user tokens resolved for one user profile other than the tool's own, each folder
// ending with a backslash.
struct ProfileFolders {
    std::wstring profile; // the profile folder, without a trailing backslash
    std::vector<std::pair<std::wstring_view, std::wstring>> folders; // token, folder
    // The user's values that named a folder outside the profile, which the default layout replaced:
    // token, the folder the value named.
    std::vector<std::pair<std::wstring_view, std::wstring>> outsideProfile;

    std::optional<std::wstring> folderOf(std::wstring_view token) const;
};

// What the placeholders of a command's paths stand for: the shell's folders of the run, the
// current product's install path and, while a run works in another user's profile, that profile's
// folders for the per-user tokens.
struct PathFolders {
    PathFolders(const ShellFolders& shell, const std::wstring& installPath, const ProfileFolders* profile = nullptr)
        : shell(shell), installPath(installPath), profile(profile)
    {
    }
    const ShellFolders& shell;
    const std::wstring& installPath;
    const ProfileFolders* profile;
};

// Replaces every token of the table that occurs in the text, in table order, case-sensitively.
// Empty when a token that occurs cannot be resolved, or when the text or its expansion is longer
// than maxChars (a path: MAX_PATH). Words between question marks that are no token stay as written.
std::optional<std::wstring> ExpandPlaceholders(std::wstring_view text, const FolderResolver& resolve,
                                               std::size_t maxChars = MaxPathChars);

// The machine's folders, with the current product's install path for "?INSTALLPATH?" and a
// profile's own folders for the per-user tokens.
std::optional<std::wstring> ExpandPathPlaceholders(std::wstring_view text, const PathFolders& folders,
                                                   std::size_t maxChars = MaxPathChars);

// An expansion with the reason when there is none, for callers that treat a path that does not
// fit otherwise than one whose token cannot be resolved.
enum class ExpansionStatus { Expanded, UnresolvedToken, TooLong };
struct PathExpansion {
    ExpansionStatus status;
    std::wstring text; // the expansion, when Expanded
};
PathExpansion ExpandPathPlaceholdersWithStatus(std::wstring_view text, const PathFolders& folders,
                                               std::size_t maxChars = MaxPathChars);

// The folder that the placeholder at the start of the text stands for (ending with a backslash);
// empty when the text does not start with one or it cannot be resolved. A path is opened from there:
// in another user's profile, a per-user placeholder's path from the profile folder itself, as
// what lies below it is the user's to change.
std::optional<std::wstring> LeadingPlaceholderFolder(std::wstring_view text, const PathFolders& folders);

// The machine's folder of every placeholder but "?INSTALLPATH?", each ending with a backslash;
// the ones the machine cannot resolve are left out.
std::vector<std::wstring> PlaceholderFolders(const ShellFolders& shell);
