#include "files/path_guard.h"

#include "base/handles.h"
#include "base/text.h"
#include "files/file_owner.h"
#include "files/path_placeholders.h"

#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <map>
#include <set>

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
// Files and system folders of a 32-bit process on 64-bit Windows. A 32-bit process gets the 32-bit
// Program Files folders from their placeholders' CSIDLs already, so it asks only the system one.
#ifdef _WIN64
const int ExtraProtectedCsidls[] = {CSIDL_PROGRAM_FILESX86, CSIDL_PROGRAM_FILES_COMMONX86, CSIDL_SYSTEMX86};
#else
const int ExtraProtectedCsidls[] = {CSIDL_SYSTEMX86};
#endif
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

// Under Wine a drive's root is a folder of the Unix tree, which another drive (Z:, the Unix root)
// reaches too: each folder above it holds the whole drive, and the prefix's registry files beside
// it, so it counts as a folder above a protected one. Only Wine's kernel32 has these two functions;
// on Windows a volume's root has nothing above it, and the list is empty.
std::vector<std::wstring> FoldersAboveDriveOnHost(const std::wstring& root)
{
    using UnixNameFunction = char*(CDECL*)(const wchar_t*);
    using DosNameFunction = wchar_t*(CDECL*)(const char*);
    const HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
    const auto unixName = LibraryFunction<UnixNameFunction>(kernel32, "wine_get_unix_file_name");
    const auto dosName = LibraryFunction<DosNameFunction>(kernel32, "wine_get_dos_file_name");
    std::vector<std::wstring> folders;
    if (unixName == nullptr || dosName == nullptr)
        return folders;
    const UniqueProcessHeapMemory rootOnHost(unixName(root.c_str()));
    if (!rootOnHost)
        return folders;
    std::string path(static_cast<const char*>(rootOnHost.get()));
    while (!path.empty() && path.back() == '/')
        path.pop_back();
    while (!path.empty()) {
        const std::size_t slash = path.rfind('/');
        if (slash == std::string::npos)
            break;
        path.resize(slash);
        const UniqueProcessHeapMemory above(dosName(path.empty() ? "/" : path.c_str()));
        if (above)
            folders.emplace_back(static_cast<const wchar_t*>(above.get()));
    }
    return folders;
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

namespace {

// "C:\" or "\\server\share\" of a fully qualified path.
std::wstring VolumeRootOf(std::wstring_view path)
{
    if (path.size() >= 2 && path[1] == L':')
        return std::wstring(path.substr(0, 2)) + L'\\';
    const std::size_t serverEnd = ComponentEnd(path, 2);
    return WithTrailingBackslash(std::wstring(path.substr(0, ComponentEnd(path, serverEnd + 1))));
}

std::optional<std::wstring> LongFormOf(const std::wstring& path)
{
    const DWORD needed = GetLongPathNameW(path.c_str(), nullptr, 0);
    if (needed == 0)
        return std::nullopt;
    std::wstring form(needed, L'\0');
    const DWORD length = GetLongPathNameW(path.c_str(), &form[0], needed);
    if (length == 0 || length >= needed)
        return std::nullopt;
    form.resize(length);
    return form;
}

// "<Windows>\Sysnative\..." as a 32-bit process under WOW64 names the 64-bit system folder, which
// a walk relative to the Windows folder reaches as "System32" with the redirection off.
void RedirectSystemAlias(PathWhereNamed& where)
{
    BOOL underWow64 = FALSE;
    wchar_t windowsFolder[MAX_PATH] = {};
    const UINT length = GetSystemWindowsDirectoryW(windowsFolder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH || !IsWow64Process(GetCurrentProcess(), &underWow64) || !underWow64)
        return;
    const std::optional<std::wstring> windows = WithTrailingBackslash(windowsFolder);
    std::wstring full = where.start;
    std::size_t windowsComponents = 0; // the components of the Windows folder below the start
    for (const std::wstring& component : where.onTheWay) {
        if (EqualsIgnoreCase(WithTrailingBackslash(WithoutTrailingSeparators(full)), *windows))
            break;
        full = WithTrailingBackslash(full) + component;
        ++windowsComponents;
    }
    if (!EqualsIgnoreCase(WithTrailingBackslash(WithoutTrailingSeparators(full)), *windows) ||
        windowsComponents + 1 >= where.onTheWay.size() ||
        !EqualsIgnoreCase(where.onTheWay[windowsComponents], L"Sysnative"))
        return;
    where.onTheWay[windowsComponents] = L"System32";
    where.unredirected = true;
}

} // namespace

std::optional<PathWhereNamed> SplitWhereNamed(std::wstring_view normalPath, std::wstring_view namedFolder)
{
    const std::optional<std::wstring> normal = NormalFullPath(normalPath);
    if (!normal || IsVolumeRoot(*normal))
        return std::nullopt;
    const std::wstring target = WithoutTrailingSeparators(*normal);
    PathWhereNamed where;
    where.start = VolumeRootOf(target);
    if (!namedFolder.empty()) {
        const std::optional<std::wstring> named = NormalFullPath(namedFolder);
        if (!named || !IsSameOrAbove(*named, target))
            return std::nullopt;
        where.start = WithTrailingBackslash(WithoutTrailingSeparators(*named));
        // The named folder itself is opened from the folder that holds it.
        if (where.start.size() == target.size() + 1)
            where.start = target.substr(0, target.rfind(L'\\') + 1);
    }
    std::wstring rest = target.substr(where.start.size());
    // A short name on the way would not be the name the file system gives the folder opened.
    if (rest.find(L'~') != std::wstring::npos)
        if (const std::optional<std::wstring> longForm = LongFormOf(target))
            if (IsSameOrAbove(where.start, *longForm) && longForm->size() > where.start.size())
                rest = longForm->substr(where.start.size());
    for (std::size_t from = 0; from < rest.size();) {
        const std::size_t end = ComponentEnd(rest, from);
        where.onTheWay.push_back(rest.substr(from, end - from));
        from = end + 1;
    }
    if (where.onTheWay.empty())
        return std::nullopt;
    RedirectSystemAlias(where);
    where.last = std::move(where.onTheWay.back());
    where.onTheWay.pop_back();
    return where;
}

namespace {

void AddProtected(std::vector<std::wstring>& folders, const std::optional<std::wstring>& folder)
{
    if (const std::optional<std::wstring> normal = folder ? NormalFullPath(*folder) : std::nullopt)
        folders.push_back(WithTrailingBackslash(*normal));
}

} // namespace

std::vector<std::wstring> MachineProtectedFolders(const ShellFolders& shell)
{
    std::vector<std::wstring> folders;
    for (const std::wstring& folder : PlaceholderFolders(shell))
        AddProtected(folders, folder);
    for (int csidl : ExtraProtectedCsidls)
        AddProtected(folders, shell.folder(csidl));
    for (const wchar_t* variable : ExtraProtectedVariables)
        AddProtected(folders, EnvironmentFolder(variable));
    return folders;
}

std::vector<std::wstring> ProtectedFoldersWith(const ShellFolders& shell, const std::vector<std::wstring>& userFolders)
{
    std::vector<std::wstring> folders = MachineProtectedFolders(shell);
    for (const std::wstring& folder : userFolders)
        AddProtected(folders, folder);
    return folders;
}

bool IsBelowAny(std::wstring_view normalFolder, const std::vector<std::wstring>& folders)
{
    for (const std::wstring& folder : folders)
        if (IsSameOrAbove(folder, normalFolder))
            return true;
    return false;
}

bool IsProtectedFolder(std::wstring_view normalFolder, const std::vector<std::wstring>& protectedFolders)
{
    // IsSameOrAbove for each, with the judged folder's form made once.
    const std::wstring above = WithTrailingBackslash(WithoutTrailingSeparators(normalFolder));
    for (const std::wstring& folder : protectedFolders) {
        std::wstring_view below(folder);
        while (!below.empty() && IsSeparator(below.back()))
            below.remove_suffix(1);
        // below + "\" starts with above, which ends with its backslash.
        if (below.size() + 1 == above.size() ? EqualsIgnoreCase(below, std::wstring_view(above).substr(0, below.size()))
                                             : StartsWithIgnoreCase(below, above))
            return true;
    }
    return false;
}

GuardedFolders::GuardedFolders(std::vector<std::wstring> protectedFolders, std::vector<std::wstring> wholeFolders)
    : names(protectedFolders), asked_(std::move(protectedFolders))
{
    for (const std::wstring& folder : wholeFolders)
        AddProtected(wholeNames, folder);
}

GuardedFolders::GuardedFolders(std::shared_ptr<const GuardedFolders> base, const std::vector<std::wstring>& moreFolders)
    : base_(std::move(base))
{
    for (const std::wstring& folder : moreFolders)
        AddProtected(asked_, folder);
    names = asked_;
}

bool GuardedFolders::protectsByName(std::wstring_view normalFolder) const
{
    for (const GuardedFolders* guard = this; guard != nullptr; guard = guard->base_.get())
        if (IsProtectedFolder(normalFolder, guard->names) || IsBelowAny(normalFolder, guard->wholeNames))
            return true;
    return false;
}

const GuardedFolders::AskedFolder* GuardedFolders::askedBefore(const std::wstring& folded) const
{
    for (const GuardedFolders* guard = this; guard != nullptr; guard = guard->base_.get())
        if (const auto place = guard->opened_.find(folded); place != guard->opened_.end())
            return &place->second;
    return nullptr;
}

GuardedFolders::AskedFolder& GuardedFolders::ownRecord(const std::wstring& folded) const
{
    if (const auto place = opened_.find(folded); place != opened_.end())
        return place->second;
    const AskedFolder* before = base_ ? base_->askedBefore(folded) : nullptr;
    return opened_.emplace(folded, before != nullptr ? *before : AskedFolder()).first->second;
}

ProtectedIdentities& GuardedFolders::identities()
{
    return const_cast<ProtectedIdentities&>(static_cast<const GuardedFolders&>(*this).identities());
}

const ProtectedIdentities& GuardedFolders::identities() const
{
    if (identities_)
        return *identities_;
    // A guard that grows from a base starts from what the base opened.
    ProtectedIdentities& opened = base_ ? identities_.emplace(base_->identities()) : identities_.emplace();
    // Each protected folder, then each folder above it by name down to its volume root, each asked
    // once however many protected folders lie below it; the same for the real name of each
    // protected folder where it differs, so that a folder reached by any name is known by identity.
    struct Asked {
        std::wstring path;
        std::wstring folded;
        bool root;  // the volume root of a protected folder as the shell names it
        bool named; // a protected folder itself, whose real name counts as well
        bool known; // opened before (by the base): only its real name may still be asked
        DWORD attributes = INVALID_FILE_ATTRIBUTES; // by name: a link shows as itself
        UniqueHandle handle;
        bool missing = false; // not there, or below a folder that is not there
    };
    std::vector<Asked> folders;
    std::map<std::wstring, std::size_t> seen; // folded path, its place in folders
    const auto ask = [this, &folders, &seen](const std::wstring& folder, bool named, bool rootsCount) {
        for (std::wstring path = WithoutTrailingSeparators(folder); !path.empty();) {
            const bool root = IsVolumeRoot(path);
            std::wstring folded = FoldedCase(path);
            if (const AskedFolder* before = askedBefore(folded)) {
                // This folder and every one above it are opened already; its real name may not be.
                if (named && !before->realNameAsked && seen.emplace(folded, folders.size()).second)
                    folders.push_back({root ? WithTrailingBackslash(path) : path, std::move(folded), false, true, true,
                                       INVALID_FILE_ATTRIBUTES, {}});
                break;
            }
            const auto [place, added] = seen.emplace(folded, folders.size());
            if (!added) {
                folders[place->second].named = folders[place->second].named || named;
                break; // this folder and every one above it are asked already
            }
            folders.push_back({root ? WithTrailingBackslash(path) : path, std::move(folded), root && rootsCount, named, false,
                               INVALID_FILE_ATTRIBUTES, {}});
            named = false;
            const std::size_t slash = path.rfind(L'\\');
            if (root || slash == std::wstring::npos)
                break;
            path = WithoutTrailingSeparators(path.substr(0, slash + 1));
        }
    };
    for (const std::wstring& folder : asked_)
        ask(folder, true, true);

    const Wow64RedirectionOff unredirected;
    const auto open = [](const std::wstring& path) {
        return UniqueHandle(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    };
    // Opens the folders from `from` on, each folder above another first. Most of the profiles'
    // folders by the default layout are not there, which the attributes by name tell for a fraction
    // of what a failed open costs, and which a folder not there tells of every folder below it.
    const auto openFrom = [&folders, &seen, &open](std::size_t from) {
        std::vector<std::size_t> order(folders.size() - from);
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = from + i;
        std::stable_sort(order.begin(), order.end(),
                         [&folders](std::size_t a, std::size_t b) { return folders[a].path.size() < folders[b].path.size(); });
        for (std::size_t i : order) {
            Asked& folder = folders[i];
            const auto above = seen.find(folder.folded.substr(0, folder.folded.rfind(L'\\')));
            if (!IsVolumeRoot(folder.path) && above != seen.end() && folders[above->second].missing) {
                folder.missing = true;
                continue;
            }
            folder.attributes = GetFileAttributesW(folder.path.c_str());
            folder.missing = folder.attributes == INVALID_FILE_ATTRIBUTES &&
                (GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND);
            if (!folder.known && !folder.missing)
                folder.handle = open(folder.path);
        }
    };
    openFrom(0);
    const std::size_t shellNamed = folders.size();

    // A folder is named as it is when neither it nor a folder above it is a link (a junction, a
    // mount point, a symbolic or Unix link) and its volume root is no other folder's alias (a
    // substituted or network drive): then the file system gives it the name the shell gives, short
    // names and letter case aside, and every folder above its real name is one of those above it
    // by name, opened already. Only a folder named otherwise is asked for its real name.
    const auto namedAsItIs = [this, &folders, &seen](std::size_t index) {
        std::vector<std::size_t> chain; // the folder, then those above it, up to one already judged
        bool plain = false;
        for (std::size_t i = index;;) {
            const Asked& folder = folders[i];
            if (const AskedFolder* judged = askedBefore(folder.folded); judged != nullptr && judged->judged) {
                plain = judged->namedAsItIs;
                break;
            }
            chain.push_back(i);
            const bool link = folder.attributes == INVALID_FILE_ATTRIBUTES ||
                (folder.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
            if (link)
                break;
            if (IsVolumeRoot(folder.path)) {
                const std::optional<std::wstring> real = folder.handle ? FinalPathOf(folder.handle.get()) : std::nullopt;
                plain = real && EqualsIgnoreCase(WithoutTrailingSeparators(*real), WithoutTrailingSeparators(folder.path));
                break;
            }
            const std::wstring above = WithoutTrailingSeparators(folder.path.substr(0, folder.path.rfind(L'\\') + 1));
            const auto place = seen.find(FoldedCase(above));
            if (place == seen.end()) {
                // Opened by the base: judged there.
                const AskedFolder* judged = askedBefore(FoldedCase(above));
                plain = judged != nullptr && judged->judged && judged->namedAsItIs;
                break;
            }
            i = place->second;
        }
        for (std::size_t i : chain) {
            AskedFolder& record = ownRecord(folders[i].folded);
            record.judged = true;
            record.namedAsItIs = plain;
        }
        return plain;
    };
    for (std::size_t i = 0; i < shellNamed; ++i) {
        Asked& folder = folders[i];
        AskedFolder& record = ownRecord(folder.folded);
        const bool realNameToAsk = folder.named && !record.realNameAsked;
        record.realNameAsked = record.realNameAsked || folder.named;
        if (!realNameToAsk || namedAsItIs(i))
            continue;
        UniqueHandle reopened = folder.known ? open(folder.path) : UniqueHandle();
        const HANDLE handle = folder.known ? reopened.get() : folder.handle.get();
        if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
            continue;
        if (const std::optional<std::wstring> real = FinalPathOf(handle))
            if (!EqualsIgnoreCase(WithoutTrailingSeparators(*real), WithoutTrailingSeparators(folder.path))) {
                opened.realNames.push_back(WithTrailingBackslash(*real));
                ask(*real, false, false);
            }
    }
    // The folders above the real names, as they were found.
    openFrom(shellNamed);
    std::set<std::wstring> answered; // the folders opened here (folded, without trailing separators)
    for (Asked& folder : folders) {
        ownRecord(folder.folded); // known from now on, for a guard that grows from this one
        IdentitySet& set = folder.root ? opened.roots : opened.protectedFolders;
        if (!folder.known && folder.handle && set.add(std::move(folder.handle)))
            answered.insert(folder.folded);
    }
    if (base_)
        return opened; // the drives and the folders protected whole are the base's
    // The root of every local drive: a folder that is one (a drive letter mapped to it) is a root
    // whatever name reaches it. Drives that may wait for a network or a medium are not asked; a
    // drive whose root has answered already (the root of a protected folder, a folder above a
    // drive on the host) is known by identity and need not be asked what it is.
    const DWORD drives = GetLogicalDrives();
    for (wchar_t letter = L'A'; letter <= L'Z'; ++letter) {
        const std::wstring root = std::wstring(1, letter) + L":\\";
        if (!(drives & (1u << (letter - L'A'))))
            continue;
        const bool known = answered.count(FoldedCase(WithoutTrailingSeparators(root))) != 0;
        if (!known) {
            const UINT type = GetDriveTypeW(root.c_str());
            if (type != DRIVE_FIXED && type != DRIVE_RAMDISK)
                continue;
            opened.volumeRoots.add(open(root));
        }
        for (const std::wstring& above : FoldersAboveDriveOnHost(root)) {
            std::wstring folded = FoldedCase(WithoutTrailingSeparators(above));
            if (!answered.count(folded) && opened.protectedFolders.add(open(above)))
                answered.insert(std::move(folded));
        }
    }
    for (const std::wstring& folder : wholeNames)
        opened.wholeFolders.add(open(folder));
    return opened;
}

std::vector<std::wstring> WholeProtectedFolders(const ShellFolders& shell)
{
    std::vector<std::wstring> folders;
    if (const std::optional<std::wstring> windows = shell.folder(CSIDL_WINDOWS))
        folders.push_back(*windows);
    return folders;
}

GuardedFolders MachineGuardedFolders(const ShellFolders& shell)
{
    return GuardedFolders(MachineProtectedFolders(shell), WholeProtectedFolders(shell));
}

FolderJudgement JudgeFolderDeletion(std::wstring_view folder, const GuardedFolders& guarded,
                                    std::wstring_view namedFolder)
{
    FolderJudgement judgement;
    // Without its trailing separators the folder's last name loses its trailing dots and spaces,
    // as the Win32 path rules read it ("C:\Windows " is "C:\Windows").
    const std::optional<std::wstring> normal = NormalFullPath(folder);
    const std::optional<std::wstring> named =
        normal && !IsVolumeRoot(*normal) ? NormalFullPath(WithoutTrailingSeparators(*normal)) : normal;
    if (!normal || !named) {
        judgement.verdict = NamesCurrentRoot(folder) ? FolderVerdict::Root : FolderVerdict::NotQualified;
        return judgement;
    }
    judgement.normalFolder = WithTrailingBackslash(*named);
    judgement.verdict = FolderVerdict::Deletable;
    if (IsVolumeRoot(judgement.normalFolder)) {
        judgement.verdict = FolderVerdict::Root;
        return judgement;
    }
    const auto protectedByName = [&](const std::vector<std::wstring>& realNames) {
        return guarded.protectsByName(judgement.normalFolder) || IsProtectedFolder(judgement.normalFolder, realNames);
    };
    if (protectedByName({})) {
        judgement.verdict = FolderVerdict::Protected;
        return judgement;
    }
    const std::optional<PathWhereNamed> where = SplitWhereNamed(judgement.normalFolder, namedFolder);
    if (!where) {
        judgement.verdict = FolderVerdict::ThroughLink; // a ".." led out of the named folder
        return judgement;
    }
    const ProtectedIdentities& identities = guarded.identities();
    if (protectedByName(identities.realNames)) {
        judgement.verdict = FolderVerdict::Protected;
        return judgement;
    }

    // One open serves the judgement and the deletion after it. Without the right to delete, the
    // folder can still be emptied and then left for the restart.
    const std::wstring name = WithoutTrailingSeparators(judgement.normalFolder);
    const NamedParent parent = OpenParentWhereNamed(where->start, where->onTheWay, &identities.wholeFolders);
    if (parent.status == NamedPathStatus::ThroughLink) {
        judgement.verdict = FolderVerdict::ThroughLink;
        return judgement;
    }
    // The start or a folder on the way may be the Windows folder by identity alone (a share onto
    // it, a drive letter mapped to it): every folder below it is the system's.
    if (parent.passesWhole) {
        judgement.verdict = FolderVerdict::Protected;
        return judgement;
    }
    if (parent.status == NamedPathStatus::NotThere)
        return judgement; // judged by the names: no protected folder that is there lies below it
    if (parent.status == NamedPathStatus::Opened) {
        DWORD error = ERROR_SUCCESS;
        judgement.folder = OpenChild(parent.folder.get(), where->last, DeletionAccess, true, error);
        if (!judgement.folder)
            judgement.folder = OpenChild(parent.folder.get(), where->last,
                                         SYNCHRONIZE | FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, true, error);
    }
    const std::optional<HandleAttributes> attributes =
        judgement.folder ? AttributesOf(judgement.folder.get()) : std::nullopt;
    if (!attributes || !(attributes->attributes & FILE_ATTRIBUTE_DIRECTORY))
        judgement.folder.reset(); // nothing to delete as a folder
    const bool handleIsLink = attributes && IsLink(attributes->attributes, attributes->reparseTag);
    // Wine shows a Unix link only in the attributes asked by name (its handle is the target's).
    judgement.link = handleIsLink || IsFolderLink(name);

    // A folder that is itself a link is removed, never walked: what it reaches does not matter.
    // Any other is judged by its identity too: whatever name reaches a protected folder, a folder
    // above one (by the shell's name or by its real name) or a drive's root, the identity is the
    // same, so no final name of the handle needs asking.
    const std::optional<ULONGLONG> index =
        judgement.folder && !judgement.link ? FileIndexOf(judgement.folder.get()) : std::nullopt;
    const bool judgedByHandle = index.has_value();
    const ULONGLONG folderIndex = index.value_or(0);
    // A protected folder may be the root of a drive letter mapped to it, which Wine then names it
    // by: a root only by that name is refused as the protected folder it is.
    if (judgedByHandle && identities.roots.contains(judgement.folder.get(), folderIndex))
        judgement.verdict = FolderVerdict::Root;
    else if (judgedByHandle && (identities.protectedFolders.contains(judgement.folder.get(), folderIndex) ||
                                identities.wholeFolders.contains(judgement.folder.get(), folderIndex)))
        judgement.verdict = FolderVerdict::Protected;
    else if (judgedByHandle && identities.volumeRoots.contains(judgement.folder.get(), folderIndex))
        judgement.verdict = FolderVerdict::Root;
    else if (judgedByHandle && IsOwnedBySystemInstaller(judgement.folder.get()))
        judgement.verdict = FolderVerdict::Protected; // what Windows installed is the system's wherever it lies
    if (judgement.folder && !judgement.link && !index)
        judgement.folder.reset(); // a folder whose identity cannot be asked is not judged, so not deleted
    // A link whose handle is not the link itself (Wine opens a Unix link's target) cannot be removed
    // through it: that would remove what the link reaches.
    if (judgement.verdict != FolderVerdict::Deletable || (judgement.link && !handleIsLink))
        judgement.folder.reset();
    if (judgement.folder)
        judgement.handleName = ChildHandleName(parent.name, where->last);
    return judgement;
}

FolderJudgement JudgeFolderDeletion(std::wstring_view folder, const std::vector<std::wstring>& protectedFolders)
{
    GuardedFolders guarded({});
    guarded.names = protectedFolders;
    return JudgeFolderDeletion(folder, guarded);
}

bool IsFolderLink(const std::wstring& folder)
{
    // Without the trailing backslash the attributes are the link's own, not its target's.
    const std::wstring link = WithoutTrailingSeparators(folder);
    const DWORD attributes = GetFileAttributesW(link.c_str());
    const DWORD linkToFolder = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & linkToFolder) == linkToFolder;
}
