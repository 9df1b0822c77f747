#include "files/user_profiles.h"

#include "base/handles.h"
#include "base/text.h"
#include "files/path_guard.h"

#include <sddl.h>

#include <algorithm>
#include <utility>

namespace {

constexpr const wchar_t* ProfileListPath = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";
constexpr const wchar_t* UserShellFoldersPath =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
constexpr const wchar_t* EnvironmentPath = L"Environment";
// Folder values are read into MAX_PATH characters and a little more for unexpanded variables.
constexpr DWORD FolderValueBytes = 1024;

struct PerUserFolder {
    const wchar_t* token;
    const wchar_t* key;   // below the hive root
    const wchar_t* value; // the value name there
    const wchar_t* defaultBelowProfile;
};

// What a profile holds by the default layout besides the per-user tokens' folders: the shell's
// known folders that no placeholder names.
const wchar_t* const ProfileLayoutFolders[] = {
    L"AppData", L"AppData\\LocalLow", L"Downloads", L"Music", L"Pictures", L"Videos", L"Favorites",
    L"Contacts", L"Links", L"Saved Games", L"Searches",
};

// The values of the ProfileList key that name profiles of no user, the new user's template and
// the shared one: by their full paths (Vista and later), and by their names below the profiles
// folder (XP).
const wchar_t* const SharedProfilePaths[] = {L"Default", L"Public"};
const wchar_t* const SharedProfileNames[] = {L"DefaultUserProfile", L"AllUsersProfile"};

const PerUserFolder PerUserFolders[] = {
    {L"?APPDATA?", UserShellFoldersPath, L"AppData", L"AppData\\Roaming"},
    {L"?LOCAL_APPDATA?", UserShellFoldersPath, L"Local AppData", L"AppData\\Local"},
    {L"?DESKTOPDIRECTORY?", UserShellFoldersPath, L"Desktop", L"Desktop"},
    {L"?PERSONAL?", UserShellFoldersPath, L"Personal", L"Documents"},
    {L"?PROGRAMS?", UserShellFoldersPath, L"Programs", L"AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs"},
    {L"?SENDTO?", UserShellFoldersPath, L"SendTo", L"AppData\\Roaming\\Microsoft\\Windows\\SendTo"},
    {L"?STARTMENU?", UserShellFoldersPath, L"Start Menu", L"AppData\\Roaming\\Microsoft\\Windows\\Start Menu"},
    {L"?STARTUP?", UserShellFoldersPath, L"Startup",
     L"AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup"},
    {L"?TEMP?", EnvironmentPath, L"TEMP", L"AppData\\Local\\Temp"},
};

// Machine-wide variables a user's folder value may name; every other variable of the tool's own
// environment (USERPROFILE, APPDATA, TEMP and the like) belongs to the tool's user.
const wchar_t* const MachineVariables[] = {L"SystemDrive", L"SystemRoot", L"windir", L"ProgramData",
                                           L"ALLUSERSPROFILE", L"PUBLIC"};

std::optional<std::wstring> MachineVariable(std::wstring_view name)
{
    for (const wchar_t* variable : MachineVariables) {
        if (!EqualsIgnoreCase(name, variable))
            continue;
        wchar_t value[MAX_PATH] = {};
        const DWORD length = GetEnvironmentVariableW(variable, value, MAX_PATH);
        if (length == 0 || length >= MAX_PATH)
            return std::nullopt;
        return std::wstring(value, length);
    }
    return std::nullopt;
}

// The text with each %NAME% replaced by lookup(NAME); empty when a name is unknown or a "%" is
// left unmatched.
template <typename Lookup>
std::optional<std::wstring> ExpandVariables(std::wstring_view text, Lookup lookup)
{
    std::wstring expanded;
    for (std::size_t from = 0; from < text.size();) {
        const std::size_t open = text.find(L'%', from);
        if (open == std::wstring_view::npos) {
            expanded.append(text.substr(from));
            break;
        }
        const std::size_t close = text.find(L'%', open + 1);
        if (close == std::wstring_view::npos)
            return std::nullopt;
        const std::optional<std::wstring> value = lookup(text.substr(open + 1, close - open - 1));
        if (!value)
            return std::nullopt;
        expanded.append(text.substr(from, open - from)).append(*value);
        from = close + 1;
    }
    return expanded;
}

} // namespace

std::wstring OwnUserSid()
{
    UniqueHandle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put()))
        return {};
    DWORD size = 0;
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    if (size == 0 || !GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size))
        return {};
    wchar_t* text = nullptr;
    if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text))
        return {};
    const UniqueLocalMemory owner(text);
    std::wstring sid(text);
    return sid;
}

namespace {

// A folder value of the profile list, in normal form without a trailing backslash; the list's own
// text, where %SystemDrive% and the like are machine-wide.
std::optional<std::wstring> ListedFolder(const RegistryKey& key, const wchar_t* name)
{
    const std::optional<std::wstring> path = key.readString(name, FolderValueBytes);
    const std::optional<std::wstring> expanded = path ? ExpandVariables(*path, MachineVariable) : std::nullopt;
    const std::optional<std::wstring> folder = expanded ? NormalFullPath(*expanded) : std::nullopt;
    if (!folder || folder->size() >= MaxPathChars)
        return std::nullopt;
    return IsVolumeRoot(*folder) ? WithTrailingBackslash(WithoutTrailingSeparators(*folder))
                                 : WithoutTrailingSeparators(*folder);
}

// Why a pass may not work in a profile folder, or null.
const wchar_t* ReasonToSkip(const std::wstring& folder, const std::optional<std::wstring>& profilesDirectory,
                            const std::vector<std::wstring>& machineProtected)
{
    if (IsVolumeRoot(folder))
        return L"is a drive root";
    if (IsProtectedFolder(folder, machineProtected))
        return L"is a protected folder or above one";
    if (profilesDirectory && (!IsSameOrAbove(*profilesDirectory, folder) || EqualsIgnoreCase(*profilesDirectory, folder)))
        return L"is not in the profiles folder";
    return nullptr;
}

} // namespace

ListedProfiles ReadListedProfiles(RegistryView view)
{
    ListedProfiles listed;
    const RegistryKey list = RegistryKey::Open(HKEY_LOCAL_MACHINE, ProfileListPath, KEY_READ, view);
    if (!list)
        return listed;
    listed.profilesDirectory = ListedFolder(list, L"ProfilesDirectory");
    for (const wchar_t* value : SharedProfilePaths)
        if (std::optional<std::wstring> folder = ListedFolder(list, value))
            listed.sharedProfiles.push_back(std::move(*folder));
    for (const wchar_t* value : SharedProfileNames)
        if (const std::optional<std::wstring> name = list.readString(value, FolderValueBytes);
            name && listed.profilesDirectory && IsPlainName(*name))
            listed.sharedProfiles.push_back(*listed.profilesDirectory + L"\\" + *name);
    for (DWORD index = 0; const std::optional<std::wstring> sid = list.subKeyName(index); ++index)
        if (std::optional<std::wstring> folder = ListedFolder(list.openChild(*sid, KEY_READ), L"ProfileImagePath"))
            listed.profiles.push_back({*sid, std::move(*folder)});
    return listed;
}

std::vector<UserProfile> OtherUserProfiles(const ListedProfiles& listed, const ShellFolders& shell)
{
    std::vector<UserProfile> profiles;
    const std::wstring ownSid = OwnUserSid();
    const std::vector<std::wstring> machineProtected = MachineProtectedFolders(shell);
    for (const auto& [sid, folder] : listed.profiles) {
        // Digits and dashes only: a profile the system set aside ("...-1001.bak") is no user's.
        if (sid.rfind(L"S-1-5-21-", 0) != 0 || sid.find_first_not_of(L"0123456789-", 9) != std::wstring::npos ||
            EqualsIgnoreCase(sid, ownSid))
            continue;
        const DWORD attributes = GetFileAttributesW(WithTrailingBackslash(folder).c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            continue;
        profiles.push_back({sid, folder, ReasonToSkip(folder, listed.profilesDirectory, machineProtected)});
    }
    return profiles;
}

std::vector<std::wstring> EveryProfileFolder(const ListedProfiles& listed)
{
    std::vector<std::wstring> folders;
    const auto addLayout = [&folders](const std::wstring& profile) {
        if (IsVolumeRoot(profile))
            return;
        folders.push_back(WithTrailingBackslash(profile));
        for (const wchar_t* below : ProfileLayoutFolders)
            folders.push_back(profile + L"\\" + below + L"\\");
        for (const PerUserFolder& entry : PerUserFolders)
            folders.push_back(profile + L"\\" + entry.defaultBelowProfile + L"\\");
    };
    for (const std::wstring& folder : listed.sharedProfiles)
        addLayout(folder);
    if (listed.profilesDirectory)
        addLayout(*listed.profilesDirectory + L"\\Default");
    for (const auto& [sid, folder] : listed.profiles) {
        addLayout(folder);
        // A logged-on user's own shell folders, where they lie in the profile.
        const RegistryKey hive = RegistryKey::Open(HKEY_USERS, sid, KEY_READ, RegistryView());
        if (hive && !IsVolumeRoot(folder))
            for (const std::wstring& shellFolder : AllFoldersOf(ReadProfileFolders(folder, hive)))
                folders.push_back(shellFolder);
    }
    return folders;
}

GuardedFolders GuardedFoldersForRun(const ShellFolders& shell, const ListedProfiles& listed)
{
    return GuardedFolders(ProtectedFoldersWith(shell, EveryProfileFolder(listed)), WholeProtectedFolders(shell));
}

ProfileFolders ResolveProfileFolders(const std::wstring& profileFolder, const UserValueReader& read)
{
    ProfileFolders profile;
    profile.profile = profileFolder;
    // The user's own variables are expanded once, against the profile and the machine only.
    const auto basic = [&](std::wstring_view name) -> std::optional<std::wstring> {
        if (EqualsIgnoreCase(name, L"USERPROFILE"))
            return profileFolder;
        return MachineVariable(name);
    };
    const auto lookup = [&](std::wstring_view name) -> std::optional<std::wstring> {
        if (std::optional<std::wstring> value = basic(name))
            return value;
        const std::optional<std::wstring> own = read(EnvironmentPath, std::wstring(name).c_str());
        return own ? ExpandVariables(*own, basic) : std::nullopt;
    };
    const auto usable = [](const std::optional<std::wstring>& path) -> std::optional<std::wstring> {
        const std::optional<std::wstring> normal = path ? NormalFullPath(*path) : std::nullopt;
        if (!normal)
            return std::nullopt;
        std::wstring folder = WithTrailingBackslash(WithoutTrailingSeparators(*normal));
        if (folder.size() > MaxPathChars || IsVolumeRoot(folder))
            return std::nullopt;
        return folder;
    };
    // What the user writes in her own hive counts only inside her own profile.
    const std::wstring profileWithBackslash = WithTrailingBackslash(profileFolder);
    const auto inProfile = [&profileWithBackslash](const std::wstring& folder) {
        return folder.size() > profileWithBackslash.size() && IsSameOrAbove(profileWithBackslash, folder);
    };

    profile.folders.emplace_back(L"?PROFILE?", profileWithBackslash);
    for (const PerUserFolder& entry : PerUserFolders) {
        const std::optional<std::wstring> value = read(entry.key, entry.value);
        std::optional<std::wstring> folder = usable(value ? ExpandVariables(*value, lookup) : std::nullopt);
        if (folder && !inProfile(*folder)) {
            profile.outsideProfile.emplace_back(entry.token, *folder);
            folder.reset();
        }
        if (!folder)
            folder = usable(profileFolder + L"\\" + entry.defaultBelowProfile);
        if (folder)
            profile.folders.emplace_back(entry.token, std::move(*folder));
    }
    return profile;
}

ProfileFolders ReadProfileFolders(const std::wstring& profileFolder, const RegistryKey& userHive)
{
    // Each key is opened once for all the values read from it.
    std::vector<std::pair<std::wstring, RegistryKey>> opened;
    return ResolveProfileFolders(profileFolder, [&userHive, &opened](const wchar_t* key, const wchar_t* name) {
        auto place = std::find_if(opened.begin(), opened.end(), [key](const auto& entry) { return entry.first == key; });
        if (place == opened.end())
            place = opened.emplace(opened.end(), key, userHive.openChild(key, KEY_READ));
        return place->second.readString(name, FolderValueBytes);
    });
}

std::vector<std::wstring> AllFoldersOf(const ProfileFolders& profile)
{
    std::vector<std::wstring> folders;
    for (const auto& entry : profile.folders)
        folders.push_back(entry.second);
    return folders;
}
