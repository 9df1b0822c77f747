#pragma once
// The user profiles of the machine and each profile's own folders, for a run that works in every
// user's profile.
#include "files/path_guard.h"
#include "files/path_placeholders.h"
#include "registry/registry_key.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

struct UserProfile {
    std::wstring sid;
    std::wstring folder; // without a trailing backslash
    // Why no command works in this profile ("is a drive root"), or null: a profile folder that is a
    // drive root, a protected folder or above one, or lies outside the profiles folder.
    const wchar_t* skipped = nullptr;
};

// The machine's profile list, HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion\ProfileList, as
// read once a run (in the machine's own view, the 64-bit one under WOW64): the folders in normal
// form, without a trailing backslash.
struct ListedProfiles {
    struct Entry {
        std::wstring sid;
        std::wstring folder; // its ProfileImagePath
    };
    std::optional<std::wstring> profilesDirectory;
    std::vector<std::wstring> sharedProfiles; // the new user's template and the shared profile
    std::vector<Entry> profiles;              // every subkey with a usable folder, in the list's order
};
ListedProfiles ReadListedProfiles(RegistryView view);

// The listed profiles whose SID is a local or domain user's ("S-1-5-21-"), other than the user the
// tool runs as, and whose profile folder exists now, in the list's order; each judged against the
// machine's protected folders and the list's ProfilesDirectory.
std::vector<UserProfile> OtherUserProfiles(const ListedProfiles& listed, const ShellFolders& shell);

// Every profile of the machine and what it holds, protected in every pass: each listed profile
// (whatever its SID), the Default and Public profiles, each one's folders by the default layout,
// and a logged-on user's shell folders (those below the profile).
std::vector<std::wstring> EveryProfileFolder(const ListedProfiles& listed);

// The folders no command deletes in a run: the machine's and every listed profile's (a pass adds
// the folders of the profile it works in with GuardedFolders(base, more)).
GuardedFolders GuardedFoldersForRun(const ShellFolders& shell, const ListedProfiles& listed);

// The SID of the user the process runs as, in its text form; empty when it cannot be read.
std::wstring OwnUserSid();

// Reads a value of the user's hive: key below the hive root, value name.
using UserValueReader = std::function<std::optional<std::wstring>(const wchar_t* key, const wchar_t* name)>;

// The per-user tokens for a profile: each from the user's "User Shell Folders" value (for "?TEMP?"
// the user's TEMP variable), with %USERPROFILE%, the user's own variables and the machine's
// system folders expanded; where a value is missing, names another variable, does not give a
// fully qualified path that fits or names a folder that is not below the profile folder (noted in
// outsideProfile), the default layout below the profile folder.
ProfileFolders ResolveProfileFolders(const std::wstring& profileFolder, const UserValueReader& read);
// The same from the user's hive.
ProfileFolders ReadProfileFolders(const std::wstring& profileFolder, const RegistryKey& userHive);

// Every folder of a profile: the profile folder and each per-user token's folder.
std::vector<std::wstring> AllFoldersOf(const ProfileFolders& profile);
