#include "draft/snapshot_places.h"

#include "base/handles.h"
#include "base/text.h"
#include "files/path_guard.h"
#include "files/path_placeholders.h"

#include <windows.h>
#include <shlobj.h>

#include <algorithm>

namespace {

// ---------------------------------------------------------------------------------------------
// The places left out. A folder is named by a placeholder and the path below it; "" is the
// placeholder's folder itself.
struct ExcludedFolder {
    const wchar_t* placeholder;
    const wchar_t* below;
};
const ExcludedFolder ExcludedFolders[] = {
    {L"?TEMP?", L""},                                        // the user's temporary folder
    {L"?LOCAL_APPDATA?", L"Temp"},                           // the same under another name
    {L"?WINDOWS?", L"Temp"},                                 // the system's temporary folder
    {L"?WINDOWS?", L"Logs"},                                 // setup and servicing logs
    {L"?WINDOWS?", L"Prefetch"},                             // start-up traces of every program run
    {L"?WINDOWS?", L"SoftwareDistribution"},                 // the update service's downloads
    {L"?LOCAL_APPDATA?", L"Microsoft\\Windows\\INetCache"},  // the browser cache
    {L"?LOCAL_APPDATA?", L"Microsoft\\Windows\\Explorer"},   // icon and thumbnail caches
    {L"?LOCAL_APPDATA?", L"Microsoft\\Windows\\WER"},        // error reports
    {L"?COMMON_APPDATA?", L"Microsoft\\Windows\\WER"},
    {L"?APPDATA?", L"Microsoft\\Windows\\Recent"},           // the recent documents list
    {L"?COMMON_APPDATA?", L"Package Cache"},                 // bundles' copies of their packages
};

const wchar_t* const ExcludedKeys[] = {
    // Recent lists and what the shell remembers of folders and programs it showed or ran.
    L"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\RecentDocs",
    L"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\ComDlg32",
    L"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\UserAssist",
    L"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\MountPoints2",
    L"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\Shell",
    L"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\ShellNoRoam",
    L"HKEY_CURRENT_USER\\Software\\Classes\\Local Settings",
    // The system's editors' and accessories' own settings, written when one is started.
    L"HKEY_CURRENT_USER\\Software\\Microsoft\\Notepad",
    L"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Applets",
    // The random seed, renewed as the system runs.
    L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Cryptography\\RNG",
    // The spooler's own per-user lists of the printers it knows.
    L"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Devices",
    L"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows NT\\CurrentVersion\\PrinterPorts",
    // The compatibility layer's own settings and state, where the system is Wine.
    L"HKEY_CURRENT_USER\\Software\\Wine",
    L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Wine",
    // Services' run-time state.
    L"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\bam",
    L"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters\\Interfaces",
};
// ---------------------------------------------------------------------------------------------

Record PlaceRecord(Section section, const std::wstring& path)
{
    Record record;
    record.section = section;
    record.path = WithoutTrailingSeparators(path);
    record.makeOrder();
    return record;
}

// True when the record is one of the places or lies in one, whatever its section of the registry.
bool LiesIn(const Record& record, const std::vector<Record>& places)
{
    for (const Record& place : places) {
        const std::wstring& outer = place.order;
        const std::wstring& order = record.order;
        // The section is the first character: both registry sections hold the same paths.
        if (order.size() < outer.size() || order.compare(1, outer.size() - 1, outer, 1, outer.size() - 1) != 0)
            continue;
        if (order.size() == outer.size() || order[outer.size()] == L'\x01')
            return true;
    }
    return false;
}

std::wstring EnvironmentFolder(const wchar_t* name)
{
    wchar_t value[MAX_PATH] = {};
    const DWORD length = GetEnvironmentVariableW(name, value, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return {};
    return std::wstring(value, length);
}

std::wstring ShellFolderPath(int csidl)
{
    const std::optional<std::wstring> folder = MachineShellFolders().folder(csidl);
    return folder ? WithoutTrailingSeparators(*folder) : std::wstring();
}

// The places without duplicates and without any that lies in another.
std::vector<std::wstring> Outermost(std::vector<std::wstring> places)
{
    std::vector<std::wstring> normal;
    for (const std::wstring& place : places) {
        if (place.empty())
            continue;
        if (const std::optional<std::wstring> full = NormalFullPath(place))
            normal.push_back(WithoutTrailingSeparators(*full));
    }
    std::vector<std::wstring> result;
    for (const std::wstring& place : normal) {
        bool inside = false;
        for (const std::wstring& other : normal)
            if (&other != &place && IsSameOrAbove(other, place) &&
                (!EqualsIgnoreCase(other, place) || &other < &place))
                inside = true;
        if (!inside)
            result.push_back(place);
    }
    return result;
}

// A folder's identity: its volume and file index; nothing when it cannot be opened.
std::optional<std::pair<DWORD, unsigned long long>> FolderIdentity(const std::wstring& folder)
{
    const UniqueHandle handle(CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                          FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION information = {};
    if (!handle || !GetFileInformationByHandle(handle.get(), &information))
        return std::nullopt;
    return std::make_pair(information.dwVolumeSerialNumber,
                          (static_cast<unsigned long long>(information.nFileIndexHigh) << 32) | information.nFileIndexLow);
}

// The roots of the fixed drives, but for a drive letter that names a folder recorded already
// (a letter mapped to the Windows folder).
std::vector<std::wstring> FixedDriveRoots(const std::vector<std::wstring>& folders)
{
    std::vector<std::pair<DWORD, unsigned long long>> recorded;
    for (const std::wstring& folder : folders)
        if (const auto identity = FolderIdentity(folder))
            recorded.push_back(*identity);
    std::vector<std::wstring> roots;
    const DWORD drives = GetLogicalDrives();
    for (wchar_t letter = L'A'; letter <= L'Z'; ++letter) {
        const std::wstring root = std::wstring(1, letter) + L":\\";
        if ((drives & (1u << (letter - L'A'))) == 0 || GetDriveTypeW(root.c_str()) != DRIVE_FIXED)
            continue;
        const auto identity = FolderIdentity(root);
        if (identity && std::find(recorded.begin(), recorded.end(), *identity) == recorded.end())
            roots.push_back(root);
    }
    return roots;
}

} // namespace

const ShellFolders& MachineShellFolders()
{
    static const ShellFolders shell;
    return shell;
}

std::wstring PlaceholderFolder(const wchar_t* token)
{
    const std::wstring noInstallPath;
    const std::optional<std::wstring> folder = ExpandPathPlaceholders(token, PathFolders(MachineShellFolders(), noInstallPath));
    return folder ? *folder : std::wstring();
}

SnapshotPlaces StandardPlaces()
{
    SnapshotPlaces places;
    places.folders = Outermost({
        ShellFolderPath(CSIDL_PROGRAM_FILES), ShellFolderPath(CSIDL_PROGRAM_FILES_COMMON),
        EnvironmentFolder(L"ProgramW6432"), EnvironmentFolder(L"CommonProgramW6432"),
        ShellFolderPath(CSIDL_COMMON_APPDATA), ShellFolderPath(CSIDL_WINDOWS), ShellFolderPath(CSIDL_SYSTEM),
        ShellFolderPath(CSIDL_SYSTEMX86), ShellFolderPath(CSIDL_APPDATA), ShellFolderPath(CSIDL_LOCAL_APPDATA),
        ShellFolderPath(CSIDL_DESKTOPDIRECTORY), ShellFolderPath(CSIDL_STARTMENU), ShellFolderPath(CSIDL_PROGRAMS),
        ShellFolderPath(CSIDL_STARTUP), ShellFolderPath(CSIDL_SENDTO), ShellFolderPath(CSIDL_COMMON_DESKTOPDIRECTORY),
        ShellFolderPath(CSIDL_COMMON_STARTMENU), ShellFolderPath(CSIDL_COMMON_PROGRAMS),
        ShellFolderPath(CSIDL_COMMON_STARTUP), ShellFolderPath(CSIDL_COMMON_DOCUMENTS),
        ShellFolderPath(CSIDL_PERSONAL),
    });
    places.keys = {L"HKEY_CURRENT_USER\\Software", L"HKEY_LOCAL_MACHINE\\SOFTWARE",
                   L"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services", L"HKEY_CURRENT_USER\\Environment",
                   L"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment"};
    places.driveRoots = FixedDriveRoots(places.folders);
    return places;
}

bool PlacesGiven(const std::vector<std::wstring>& given, SnapshotPlaces& result)
{
    result = SnapshotPlaces();
    result.printers = result.restartQueue = false;
    std::vector<std::wstring> folders;
    for (const std::wstring& place : given) {
        if (EqualsIgnoreCase(place, L"printers"))
            result.printers = true;
        else if (EqualsIgnoreCase(place, L"restart-queue"))
            result.restartQueue = true;
        else if (place.compare(0, 5, L"HKEY_") == 0) {
            const std::wstring key = WithoutTrailingSeparators(place);
            if (key.find(L'\\') == std::wstring::npos)
                return false;
            result.keys.push_back(key);
        } else if (IsFullyQualifiedPath(place))
            folders.push_back(place);
        else
            return false;
        result.scope += place + L"\n";
    }
    result.folders = Outermost(folders);
    return true;
}

ExcludedPlaces::ExcludedPlaces(const std::vector<std::wstring>& ownFiles)
{
    for (const ExcludedFolder& place : ExcludedFolders) {
        const std::wstring folder = PlaceholderFolder(place.placeholder);
        if (!folder.empty())
            folders_.push_back(PlaceRecord(Section::Files, folder + place.below));
    }
    for (const std::wstring& file : ownFiles)
        if (const std::optional<std::wstring> full = NormalFullPath(file))
            folders_.push_back(PlaceRecord(Section::Files, *full));
    for (const wchar_t* key : ExcludedKeys)
        keys_.push_back(PlaceRecord(Section::Registry, key));
}

bool ExcludedPlaces::excludesFile(const std::wstring& path) const
{
    return LiesIn(PlaceRecord(Section::Files, path), folders_);
}

bool ExcludedPlaces::excludesKey(const std::wstring& keyPath) const
{
    return LiesIn(PlaceRecord(Section::Registry, keyPath), keys_);
}

bool ExcludedPlaces::excludes(const Record& record) const
{
    switch (record.section) {
    case Section::Files:
        return LiesIn(record, folders_);
    case Section::Registry:
    case Section::Registry32:
        return LiesIn(record, keys_);
    default:
        return false;
    }
}
