#include "files/path_guard.h"

#include "base/handles.h"
#include "base/text.h"
#include "files/path_placeholders.h"

#include <windows.h>
#include <shlobj.h>

#include <algorithm>

namespace {

bool IsSeparator(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

bool IsDriveLetter(wchar_t c)
{
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}

bool StartsWithIgnoreCase(std::wstring_view text, std::wstring_view prefix)
{
    return text.size() >= prefix.size() && EqualsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

// The end of the path component that starts at `from`.
std::size_t ComponentEnd(std::wstring_view path, std::size_t from)
{
    while (from < path.size() && !IsSeparator(path[from]))
        ++from;
    return from;
}

// "\\?\" and "\\.\" reach the same files without the normalising: the path is judged, and then
// used, without them. "\\?\UNC\server\share" is "\\server\share".
std::wstring WithoutDevicePrefix(std::wstring_view path)
{
    const bool devicePrefix = path.size() >= 4 && IsSeparator(path[0]) && IsSeparator(path[1]) &&
        (path[2] == L'?' || path[2] == L'.') && IsSeparator(path[3]);
    if (!devicePrefix)
        return std::wstring(path);
    std::wstring_view rest = path.substr(4);
    if (rest.size() >= 4 && StartsWithIgnoreCase(rest, L"UNC") && IsSeparator(rest[3]))
        return L"\\\\" + std::wstring(rest.substr(4));
    return std::wstring(rest);
}

// The CSIDLs of protected folders that have no placeholder: the other Program Files, Common
// Files and system folders of a 32-bit process on 64-bit Windows.
const int ExtraProtectedCsidls[] = {CSIDL_PROGRAM_FILESX86, CSIDL_PROGRAM_FILES_COMMONX86, CSIDL_SYSTEMX86};
// The 64-bit Program Files folders, which a 32-bit process sees only through these variables.
const wchar_t* const ExtraProtectedVariables[] = {L"ProgramW6432", L"CommonProgramW6432"};

std::optional<std::wstring> EnvironmentFolder(const wchar_t* name)
{
    wchar_t value[MAX_PATH] = {};
    const DWORD length = GetEnvironmentVariableW(name, value, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return std::nullopt;
    return std::wstring(value, length);
}

// The path the file system gives an open file or folder, without its "\\?\" prefix; empty when
// it cannot be opened.
std::optional<std::wstring> FinalPath(const std::wstring& path)
{
    const UniqueHandle file(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file)
        return std::nullopt;
    const DWORD flags = FILE_NAME_NORMALIZED | VOLUME_NAME_DOS;
    const DWORD needed = GetFinalPathNameByHandleW(file.get(), nullptr, 0, flags);
    if (needed == 0)
        return std::nullopt;
    std::wstring final(needed, L'\0');
    const DWORD length = GetFinalPathNameByHandleW(file.get(), &final[0], needed, flags);
    if (length == 0 || length >= needed)
        return std::nullopt;
    final.resize(length);
    return WithoutDevicePrefix(final);
}

// A protected folder in its normal form and, where it differs (a short TEMP, say), its real one.
void AddProtected(std::vector<std::wstring>& folders, const std::optional<std::wstring>& folder)
{
    if (!folder)
        return;
    const std::optional<std::wstring> normal = NormalFullPath(*folder);
    if (!normal)
        return;
    const std::wstring normalFolder = WithTrailingBackslash(*normal);
    std::wstring realFolder = RealFolder(normalFolder);
    if (!EqualsIgnoreCase(realFolder, normalFolder))
        folders.push_back(std::move(realFolder));
    folders.push_back(normalFolder);
}

// "", "\" or "C:" followed by separators only: the root of the current or a named drive.
bool NamesCurrentRoot(std::wstring_view path)
{
    if (path.size() >= 2 && IsDriveLetter(path[0]) && path[1] == L':')
        path.remove_prefix(2);
    for (wchar_t c : path)
        if (!IsSeparator(c))
            return false;
    return true;
}

} // namespace

std::wstring WithoutTrailingSeparators(std::wstring_view path)
{
    while (!path.empty() && IsSeparator(path.back()))
        path.remove_suffix(1);
    return std::wstring(path);
}

bool IsFullyQualifiedPath(std::wstring_view path)
{
    if (path.size() >= 3 && IsDriveLetter(path[0]) && path[1] == L':' && IsSeparator(path[2]))
        return true;
    if (path.size() < 5 || !IsSeparator(path[0]) || !IsSeparator(path[1]))
        return false;
    const std::size_t serverEnd = ComponentEnd(path, 2);
    const std::wstring_view server = path.substr(2, serverEnd - 2);
    if (server.empty() || server == L"." || server == L"?" || serverEnd >= path.size())
        return false;
    return ComponentEnd(path, serverEnd + 1) > serverEnd + 1;
}

std::optional<std::wstring> NormalFullPath(std::wstring_view path)
{
    const std::wstring text = WithoutDevicePrefix(path);
    if (!IsFullyQualifiedPath(text))
        return std::nullopt;
    const DWORD needed = GetFullPathNameW(text.c_str(), 0, nullptr, nullptr);
    if (needed == 0)
        return std::nullopt;
    std::wstring full(needed, L'\0');
    const DWORD length = GetFullPathNameW(text.c_str(), needed, &full[0], nullptr);
    if (length == 0 || length >= needed)
        return std::nullopt;
    full.resize(length);
    if (!IsFullyQualifiedPath(full))
        return std::nullopt;
    return full;
}

bool IsVolumeRoot(std::wstring_view normalPath)
{
    const std::wstring path = WithoutTrailingSeparators(normalPath);
    if (path.size() == 2 && IsDriveLetter(path[0]) && path[1] == L':')
        return true;
    if (path.size() < 5 || !IsSeparator(path[0]) || !IsSeparator(path[1]))
        return false;
    const std::size_t serverEnd = ComponentEnd(path, 2);
    return serverEnd < path.size() && ComponentEnd(path, serverEnd + 1) == path.size();
}

bool IsSameOrAbove(std::wstring_view folder, std::wstring_view other)
{
    const std::wstring above = WithTrailingBackslash(WithoutTrailingSeparators(folder));
    const std::wstring below = WithTrailingBackslash(WithoutTrailingSeparators(other));
    return StartsWithIgnoreCase(below, above);
}

std::vector<std::wstring> MachineProtectedFolders()
{
    std::vector<std::wstring> folders;
    for (const std::wstring& folder : PlaceholderFolders())
        AddProtected(folders, folder);
    for (int csidl : ExtraProtectedCsidls)
        AddProtected(folders, ShellFolder(csidl));
    for (const wchar_t* variable : ExtraProtectedVariables)
        AddProtected(folders, EnvironmentFolder(variable));
    return folders;
}

std::vector<std::wstring> ProtectedFoldersWith(const std::vector<std::wstring>& userFolders)
{
    std::vector<std::wstring> folders = MachineProtectedFolders();
    for (const std::wstring& folder : userFolders)
        AddProtected(folders, folder);
    return folders;
}

bool IsProtectedFolder(std::wstring_view normalFolder, const std::vector<std::wstring>& protectedFolders)
{
    for (const std::wstring& folder : protectedFolders)
        if (IsSameOrAbove(normalFolder, folder))
            return true;
    return false;
}

bool IsProtectedFolder(std::wstring_view normalFolder)
{
    return IsProtectedFolder(normalFolder, MachineProtectedFolders());
}

bool operator==(const FileIdentity& a, const FileIdentity& b)
{
    return a.volumeSerial == b.volumeSerial && a.indexHigh == b.indexHigh && a.indexLow == b.indexLow;
}

std::optional<FileIdentity> IdentityOf(const std::wstring& path)
{
    const UniqueHandle file(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION information = {};
    if (!file || !GetFileInformationByHandle(file.get(), &information))
        return std::nullopt;
    return FileIdentity{information.dwVolumeSerialNumber, information.nFileIndexHigh, information.nFileIndexLow};
}

GuardedFolders GuardFolders(std::vector<std::wstring> protectedFolders)
{
    GuardedFolders guarded;
    const auto add = [](std::vector<FileIdentity>& identities, const std::wstring& path) {
        const std::optional<FileIdentity> identity = IdentityOf(path);
        if (identity && std::find(identities.begin(), identities.end(), *identity) == identities.end())
            identities.push_back(*identity);
    };
    // Each protected folder, then each folder above it by name, up to and apart from its root.
    for (const std::wstring& folder : protectedFolders) {
        for (std::wstring path = WithTrailingBackslash(WithoutTrailingSeparators(folder)); !IsVolumeRoot(path);) {
            add(guarded.protectedFolders, path);
            const std::wstring bare = WithoutTrailingSeparators(path);
            const std::size_t slash = bare.rfind(L'\\');
            if (slash == std::wstring::npos)
                break;
            path = bare.substr(0, slash + 1);
            if (IsVolumeRoot(path))
                add(guarded.roots, path);
        }
    }
    guarded.names = std::move(protectedFolders);
    return guarded;
}

GuardedFolders MachineGuardedFolders()
{
    return GuardFolders(MachineProtectedFolders());
}

FolderJudgement JudgeFolderDeletion(std::wstring_view folder, const std::vector<std::wstring>& protectedFolders)
{
    return JudgeFolderDeletion(folder, GuardedFolders{protectedFolders, {}, {}});
}

FolderJudgement JudgeFolderDeletion(std::wstring_view folder, const GuardedFolders& guarded)
{
    const std::vector<std::wstring>& protectedFolders = guarded.names;
    const std::optional<std::wstring> normal = NormalFullPath(folder);
    if (!normal)
        return {NamesCurrentRoot(folder) ? FolderVerdict::Root : FolderVerdict::NotQualified, {}, {}};
    std::wstring normalFolder = WithTrailingBackslash(*normal);
    std::wstring realFolder = IsVolumeRoot(normalFolder) ? normalFolder : RealFolder(normalFolder);
    // A folder that is itself a link is removed, never walked: what it reaches does not matter.
    const std::optional<FileIdentity> identity =
        IsFolderLink(WithoutTrailingSeparators(normalFolder)) ? std::nullopt : IdentityOf(normalFolder);
    const auto among = [&identity](const std::vector<FileIdentity>& identities) {
        const FileIdentity target = identity.value_or(FileIdentity{});
        return identity && std::find(identities.begin(), identities.end(), target) != identities.end();
    };
    FolderVerdict verdict = FolderVerdict::Deletable;
    if (IsVolumeRoot(normalFolder) || IsVolumeRoot(realFolder) || among(guarded.roots))
        verdict = FolderVerdict::Root;
    else if (IsProtectedFolder(normalFolder, protectedFolders) || IsProtectedFolder(realFolder, protectedFolders) ||
             among(guarded.protectedFolders))
        verdict = FolderVerdict::Protected;
    return {verdict, std::move(normalFolder), std::move(realFolder)};
}

std::wstring RealFolder(const std::wstring& normalFolder)
{
    const std::wstring path = WithoutTrailingSeparators(normalFolder);
    std::optional<std::wstring> real;
    const std::size_t slash = path.rfind(L'\\');
    if (!IsFolderLink(path)) {
        real = FinalPath(path);
    } else if (slash != std::wstring::npos) {
        if (const std::optional<std::wstring> parent = FinalPath(path.substr(0, slash + 1)))
            real = WithTrailingBackslash(*parent) + path.substr(slash + 1);
    }
    return real ? WithTrailingBackslash(*real) : normalFolder;
}

std::wstring AsReachedFrom(const FolderJudgement& judged, const std::wstring& normalFolder)
{
    const std::wstring real = RealFolder(normalFolder);
    if (judged.realFolder.empty() || !IsSameOrAbove(judged.realFolder, real))
        return normalFolder;
    return judged.normalFolder + real.substr(WithTrailingBackslash(WithoutTrailingSeparators(judged.realFolder)).size());
}

bool IsFolderLink(const std::wstring& folder)
{
    // Without the trailing backslash the attributes are the link's own, not its target's.
    const std::wstring link = WithoutTrailingSeparators(folder);
    const DWORD attributes = GetFileAttributesW(link.c_str());
    const DWORD linkToFolder = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & linkToFolder) == linkToFolder;
}
