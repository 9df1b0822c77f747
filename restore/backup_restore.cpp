#include "restore/backup_restore.h"

#include "base/system_library.h"
#include "base/text.h"
#include "changes/backup_manifest.h"
#include "files/file_handles.h"
#include "files/file_keeping.h"
#include "files/named_path.h"
#include "files/path_guard.h"
#include "registry/registry_path.h"
#include "registry/user_hive.h"
#include "restore/backup_trust.h"

#include <optional>
#include <vector>

namespace {

constexpr DWORD ExistingFolderAccess = FILE_LIST_DIRECTORY | FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_TRAVERSE |
                                       FILE_READ_ATTRIBUTES | SYNCHRONIZE;
constexpr DWORD MadeFolderAccess = ExistingFolderAccess | FILE_WRITE_ATTRIBUTES;
constexpr DWORD KeptReadAccess = FILE_READ_DATA | FILE_READ_ATTRIBUTES | READ_CONTROL | SYNCHRONIZE;
// reg.exe is given this long for one file.
constexpr DWORD ImportWaitMs = 120000;

// The backup folder as it was judged, with the folders inside it open.
struct Backup {
    std::wstring path; // ends with a backslash
    UniqueHandle folder;
    UniqueHandle keptFiles;
    std::vector<KeptObject> objects;
    // The folder of kept files last opened, which the next one is most likely in.
    mutable std::wstring shardName;
    mutable UniqueHandle shard;
};

bool InKeptFiles(const std::wstring& stored)
{
    return stored.compare(0, wcslen(KeptFilesFolderName) + 1, std::wstring(KeptFilesFolderName) + L"\\") == 0;
}

// A kept object opened in the backup: in a folder of the kept files ("files\\003\\000800") or in
// the backup folder itself.
UniqueHandle OpenKept(const Backup& backup, const std::wstring& stored, DWORD access, DWORD& error,
                      DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE)
{
    if (!InKeptFiles(stored)) {
        if (stored.find(L'\\') != std::wstring::npos) {
            error = ERROR_INVALID_NAME;
            return UniqueHandle();
        }
        return OpenChildSharing(backup.folder.get(), stored, access, share, false, error);
    }
    const std::wstring inFiles = stored.substr(wcslen(KeptFilesFolderName) + 1);
    const std::size_t slash = inFiles.find(L'\\');
    if (slash == std::wstring::npos || inFiles.find(L'\\', slash + 1) != std::wstring::npos) {
        error = ERROR_INVALID_NAME;
        return UniqueHandle();
    }
    const std::wstring shard = inFiles.substr(0, slash);
    if (shard != backup.shardName) {
        backup.shard = OpenChild(backup.keptFiles.get(), shard, FILE_LIST_DIRECTORY | FILE_TRAVERSE, true, error);
        backup.shardName = backup.shard ? shard : std::wstring();
        if (!backup.shard)
            return UniqueHandle();
    }
    return OpenChildSharing(backup.shard.get(), inFiles.substr(slash + 1), access, share, false, error);
}

std::optional<std::wstring> ReadUtf16(HANDLE file)
{
    LARGE_INTEGER size = {};
    if (!GetFileSizeEx(file, &size) || size.QuadPart > 512 * 1024 * 1024 || size.QuadPart % 2 != 0)
        return std::nullopt;
    std::wstring text(static_cast<std::size_t>(size.QuadPart / 2), L'\0');
    DWORD read = 0;
    if (!text.empty() && (!ReadFile(file, &text[0], static_cast<DWORD>(size.QuadPart), &read, nullptr) ||
                          read != size.QuadPart))
        return std::nullopt;
    if (text.empty() || text[0] != 0xFEFF)
        return std::nullopt;
    return text.substr(1);
}

// Opens and judges the backup folder, its folder of kept files and its manifest; false, logged,
// when the backup cannot be used or may not be trusted.
bool OpenBackup(std::wstring text, Backup& backup, RunContext& context)
{
    // "C:\folder\" in quotes reaches the program as C:\folder" (the backslash escapes the quote);
    // no path holds a quote, so it is the folder that was meant.
    if (!text.empty() && text.back() == L'"')
        text.pop_back();
    const std::optional<std::wstring> normal = NormalFullPath(text);
    if (!normal) {
        context.log.write(L"\tBackup folder cannot be opened: \"%s\"\n", text);
        return false;
    }
    backup.path = WithTrailingBackslash(*normal);
    backup.folder = OpenPath(WithoutTrailingSeparators(backup.path), FILE_LIST_DIRECTORY | FILE_TRAVERSE | READ_CONTROL |
                                                                         FILE_READ_ATTRIBUTES | SYNCHRONIZE);
    const std::optional<HandleAttributes> attributes = backup.folder ? AttributesOf(backup.folder.get()) : std::nullopt;
    if (!attributes || !(attributes->attributes & FILE_ATTRIBUTE_DIRECTORY) ||
        IsLink(attributes->attributes, attributes->reparseTag)) {
        context.log.write(L"\tBackup folder cannot be opened: \"%s\"\n", backup.path);
        return false;
    }
    DWORD error = ERROR_SUCCESS;
    backup.keptFiles = OpenChild(backup.folder.get(), KeptFilesFolderName, FILE_LIST_DIRECTORY | FILE_TRAVERSE |
                                                                               READ_CONTROL | SYNCHRONIZE,
                                 true, error);
    const UniqueHandle manifest = OpenChild(backup.folder.get(), ManifestName, KeptReadAccess, false, error);
    if (OthersCanChange(backup.folder.get()) || (backup.keptFiles && OthersCanChange(backup.keptFiles.get())) ||
        (manifest && OthersCanChange(manifest.get()))) {
        context.log.write(L"\tBackup refused, others than the administrators and the system can change it: \"%s\"\n",
                          backup.path);
        return false;
    }
    const std::optional<std::wstring> manifestText = manifest ? ReadUtf16(manifest.get()) : std::nullopt;
    const std::optional<std::vector<KeptObject>> objects =
        manifestText ? ParseManifest(*manifestText) : std::nullopt;
    if (!backup.keptFiles || !objects) {
        context.log.write(L"\tBackup refused, its manifest cannot be read: \"%s\"\n", backup.path + ManifestName);
        return false;
    }
    backup.objects = *objects;
    return true;
}

// What the place of a kept file holds now: the file's digest, or nothing when it is not there.
std::optional<std::wstring> DigestAtPlace(const std::wstring& place)
{
    const UniqueHandle file = OpenFileOnly(place, FILE_READ_DATA | SYNCHRONIZE);
    return file ? DigestOf(file.get()) : std::nullopt;
}

// Every kept object against the manifest: a file in the backup with its digest, or one that is
// back at its place already (an earlier restore), or, kept at the restart, still at its place.
bool MatchesManifest(const Backup& backup, RunContext& context)
{
    for (const KeptObject& object : backup.objects) {
        if (object.kind == KeptKind::Folder)
            continue;
        DWORD error = ERROR_SUCCESS;
        const UniqueHandle kept = OpenKept(backup, object.stored, KeptReadAccess, error);
        bool matches = false;
        if (kept) {
            const std::optional<std::wstring> digest = DigestOf(kept.get());
            matches = digest && !object.digest.empty() && *digest == object.digest;
        } else if (IsNotThereError(error) && object.kind == KeptKind::File) {
            matches = DigestAtPlace(object.place) == std::optional<std::wstring>(object.digest);
        } else if (IsNotThereError(error) && object.kind == KeptKind::FileAtRestart) {
            matches = GetFileAttributesW(object.place.c_str()) != INVALID_FILE_ATTRIBUTES;
        }
        if (!matches) {
            context.log.write(L"\tBackup refused, its contents do not match the manifest: \"%s\"\n",
                              backup.path + object.stored);
            return false;
        }
    }
    return true;
}

// Runs the system's reg.exe on one file of the backup; true when it reports success.
bool ImportRegistryFile(const Backup& backup, const KeptObject& object, RunContext& context)
{
    const std::optional<std::wstring> system = SystemFolder();
    if (!system)
        return false;
    std::wstring command = L"\"" + *system + L"reg.exe\" import \"" + backup.path + object.stored + L"\"";
    if (object.kind == KeptKind::Registry)
        command += object.view64 ? L" /reg:64" : L" /reg:32";
    std::optional<ProcessHandles> started = context.changes().startProgram(command);
    if (!started)
        return false;
    DWORD exitCode = 1;
    if (WaitForSingleObject(started->process.get(), ImportWaitMs) != WAIT_OBJECT_0) {
        TerminateProcess(started->process.get(), 1);
        return false;
    }
    return GetExitCodeProcess(started->process.get(), &exitCode) && exitCode == 0;
}

// The links a .reg file names in comments, which reg.exe passes over, made again in the file's
// view: "; Registry link [<key>] to [<target>]: ...".
bool RestoreRegistryLinks(const Backup& backup, const KeptObject& object, RunContext& context)
{
    DWORD error = ERROR_SUCCESS;
    const UniqueHandle file = OpenKept(backup, object.stored, KeptReadAccess, error);
    const std::optional<std::wstring> text = file ? ReadUtf16(file.get()) : std::nullopt;
    if (!text)
        return false;
    const RegistryView view = context.registryView(object.view64);
    const std::wstring begin = L"; Registry link [";
    const std::wstring middle = L"] to [";
    const std::wstring end = L"]: reg.exe cannot make a link";
    bool restored = true;
    for (std::size_t at = text->find(begin); at != std::wstring::npos; at = text->find(begin, at + 1)) {
        const std::size_t lineEnd = std::min(text->find(L"\r\n", at), text->size());
        const std::wstring line = text->substr(at, lineEnd - at);
        const std::size_t split = line.rfind(middle);
        const std::size_t close = line.rfind(end);
        if (split == std::wstring::npos || close == std::wstring::npos || close < split)
            continue;
        const std::wstring linkPath = line.substr(begin.size(), split - begin.size());
        const std::wstring targetPath = line.substr(split + middle.size(), close - split - middle.size());
        const std::optional<RegistryValuePath> place = SplitRegistryValuePath(linkPath);
        const std::optional<RegistryKeyPath> target = SplitRegistryKeyPath(targetPath);
        const HKEY root = place ? RootKeyFromName(place->rootName) : nullptr;
        const HKEY targetRoot = target ? RootKeyFromName(target->rootName) : nullptr;
        const wchar_t* kernelRoot = targetRoot == HKEY_LOCAL_MACHINE ? L"\\REGISTRY\\MACHINE\\"
                                    : targetRoot == HKEY_USERS       ? L"\\REGISTRY\\USER\\"
                                                                     : nullptr;
        const RegistryKey parent =
            root != nullptr && kernelRoot != nullptr && place->subKey != place->valueName
                ? RegistryKey::Open(root, place->subKey, KEY_CREATE_SUB_KEY | KEY_QUERY_VALUE, view)
                : RegistryKey();
        const LONG made = parent ? context.changes().makeRegistryLink(parent, place->valueName,
                                                                       kernelRoot + target->subKey)
                                 : ERROR_PATH_NOT_FOUND;
        if (made == ERROR_SUCCESS) {
            context.log.write(L"\tRestored registry link: \"%s\"\n", linkPath);
        } else if (made == ERROR_ALREADY_EXISTS) {
            context.log.write(L"\tRegistry link is there already: \"%s\"\n", linkPath);
        } else {
            context.log.write(L"\tRegistry link cannot be restored: \"%s\"\n", linkPath);
            restored = false;
        }
    }
    return restored;
}

// Another user's keys go into that user's hives: loaded under the SID for the import when the
// user is not logged on, and unloaded again.
bool ImportUserRegistryFile(const Backup& backup, const KeptObject& object, RunContext& context)
{
    HKEY opened = nullptr;
    std::unique_ptr<HivePrivileges> privileges;
    LoadedHive user;
    LoadedHive classes;
    if (RegOpenKeyExW(HKEY_USERS, object.userSid.c_str(), 0, KEY_READ, &opened) == ERROR_SUCCESS) {
        RegCloseKey(opened);
    } else {
        privileges = std::make_unique<HivePrivileges>();
        LONG status = ERROR_SUCCESS;
        user = LoadedHive::Load(SystemHiveCalls(), object.userSid, object.userFile, status);
        if (!user)
            return false;
        if (GetFileAttributesW(object.classesFile.c_str()) != INVALID_FILE_ATTRIBUTES)
            classes = LoadedHive::Load(SystemHiveCalls(), object.userSid + L"_Classes", object.classesFile, status);
    }
    return ImportRegistryFile(backup, object, context) && RestoreRegistryLinks(backup, object, context);
}

void RestoreRegistry(const Backup& backup, RunContext& context)
{
    // The restart queue first, so that nothing the run left for the restart goes then; then the
    // registry data newest first, as the run saved it.
    for (const KeptObject& object : backup.objects)
        if (object.kind == KeptKind::RestartQueue) {
            const bool imported = ImportRegistryFile(backup, object, context);
            if (imported)
                context.log.write(L"\tRestored restart queue: \"%s\"\n", object.stored);
            else
                context.log.write(L"\tRestart queue cannot be restored: \"%s\"\n", object.stored);
            context.reportOutcome(imported ? ObjectOutcome::Gone : ObjectOutcome::Failed);
        }
    for (auto object = backup.objects.rbegin(); object != backup.objects.rend(); ++object) {
        if (object->kind != KeptKind::Registry)
            continue;
        const bool imported = object->userSid.empty() ? ImportRegistryFile(backup, *object, context) &&
                                                            RestoreRegistryLinks(backup, *object, context)
                                                      : ImportUserRegistryFile(backup, *object, context);
        if (imported)
            context.log.write(L"\tRestored registry: \"%s\"\n", object->stored);
        else
            context.log.write(L"\tRegistry cannot be restored: \"%s\"\n", object->stored);
        context.reportOutcome(imported ? ObjectOutcome::Gone : ObjectOutcome::Failed);
    }
}

// The folders that objects go back into, innermost last: each one there already opened from its
// volume's root one component at a time and never through a link (OpenParentWhereNamed), or made
// again by the restore. A folder made again gets its times back when the restore leaves it,
// everything in it being back then.
class FolderChain {
public:
    FolderChain(RunContext& context) : context_(context) {}
    ~FolderChain() { leaveTo(L""); }

    // The open folder `path` (ending with a backslash); null when it, or a folder on the way, is
    // not there, is a link or cannot be opened.
    HANDLE open(const std::wstring& path)
    {
        leaveTo(path);
        if (!chain_.empty() && EqualsIgnoreCase(chain_.back().path, path))
            return chain_.back().handle.get();
        const std::wstring root = RootOf(path);
        if (root.empty())
            return nullptr;
        std::vector<std::wstring> onTheWay;
        for (std::size_t from = root.size(); from < path.size();) {
            const std::size_t slash = path.find(L'\\', from);
            onTheWay.push_back(path.substr(from, slash - from));
            from = slash + 1;
        }
        const NamedParent reached = OpenParentWhereNamed(root, onTheWay, nullptr);
        DWORD error = ERROR_SUCCESS;
        UniqueHandle folder = reached.status == NamedPathStatus::Opened
                                  ? ReopenHandle(reached.folder.get(), ExistingFolderAccess,
                                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, error)
                                  : UniqueHandle();
        if (!folder)
            return nullptr;
        chain_.push_back({path, std::move(folder), std::nullopt});
        return chain_.back().handle.get();
    }

    // A folder made again inside the last one opened.
    void enter(const std::wstring& path, UniqueHandle handle, const ObjectMetadata& kept)
    {
        chain_.push_back({path, std::move(handle), kept});
    }

private:
    struct Held {
        std::wstring path;
        UniqueHandle handle;
        std::optional<ObjectMetadata> madeAgain;
    };

    static std::wstring RootOf(const std::wstring& path)
    {
        if (path.size() >= 3 && path[1] == L':' && path[2] == L'\\')
            return path.substr(0, 3);
        if (path.compare(0, 2, L"\\\\") != 0)
            return {};
        const std::size_t server = path.find(L'\\', 2);
        const std::size_t share = server == std::wstring::npos ? server : path.find(L'\\', server + 1);
        return share == std::wstring::npos ? std::wstring() : path.substr(0, share + 1);
    }

    // Leaves the folders that are not above `path`.
    void leaveTo(const std::wstring& path)
    {
        while (!chain_.empty() &&
               !(path.size() >= chain_.back().path.size() &&
                 EqualsIgnoreCase(std::wstring_view(path).substr(0, chain_.back().path.size()), chain_.back().path))) {
            if (chain_.back().madeAgain)
                context_.changes().setTimesAndAttributes(chain_.back().handle.get(), chain_.back().path,
                                                         *chain_.back().madeAgain);
            chain_.pop_back();
        }
    }

    RunContext& context_;
    std::vector<Held> chain_;
};

// The folder above a place and the place's own name; a folder's place ends with a backslash.
std::pair<std::wstring, std::wstring> SplitPlace(const std::wstring& place)
{
    const std::wstring bare = WithoutTrailingSeparators(place);
    const std::size_t slash = bare.rfind(L'\\');
    if (slash == std::wstring::npos)
        return {};
    return {bare.substr(0, slash + 1), bare.substr(slash + 1)};
}

ObjectOutcome RestoreFolder(const KeptObject& object, FolderChain& chain, RunContext& context)
{
    const auto [above, name] = SplitPlace(object.place);
    const HANDLE parent = above.empty() ? nullptr : chain.open(above);
    if (parent == nullptr) {
        context.log.write(L"\tFolder cannot be restored, the folder above it cannot be reached: \"%s\"\n", object.place);
        return ObjectOutcome::Failed;
    }
    DWORD error = ERROR_SUCCESS;
    UniqueHandle there = OpenChild(parent, name, ExistingFolderAccess, true, error);
    if (there) {
        context.log.write(L"\tFolder is there already: \"%s\"\n", object.place);
        return ObjectOutcome::NotThere;
    }
    UniqueHandle made = context.changes().makeFolder(parent, name, object.place, object.metadata, MadeFolderAccess, error);
    if (!made) {
        context.log.write(L"\tFolder cannot be restored: \"%s\"\n", object.place);
        return ObjectOutcome::Failed;
    }
    context.log.write(L"\tRestored folder: \"%s\"\n", object.place);
    chain.enter(WithTrailingBackslash(WithoutTrailingSeparators(object.place)), std::move(made), object.metadata);
    return ObjectOutcome::Gone;
}

ObjectOutcome RestoreFile(const Backup& backup, const KeptObject& object, FolderChain& chain, RunContext& context)
{
    // Held so that nobody can change or move it between its digest and its move.
    DWORD error = ERROR_SUCCESS;
    const UniqueHandle kept =
        OpenKept(backup, object.stored, DELETE | FILE_WRITE_ATTRIBUTES | KeptReadAccess, error, FILE_SHARE_READ);
    if (!kept && IsNotThereError(error)) {
        // Checked against the manifest: back already, or never moved (kept at the restart).
        context.log.write(L"\tFile is in its place already: \"%s\"\n", object.place);
        return ObjectOutcome::NotThere;
    }
    const std::optional<std::wstring> digest = kept ? DigestOf(kept.get()) : std::nullopt;
    const auto [above, name] = SplitPlace(object.place);
    const HANDLE parent = digest && *digest == object.digest && !above.empty() ? chain.open(above) : nullptr;
    const DWORD status = parent == nullptr ? ERROR_PATH_NOT_FOUND
                                           : context.changes().putBack(kept.get(), parent, name, object.place);
    if (status == ERROR_ALREADY_EXISTS || status == ERROR_FILE_EXISTS) {
        context.log.write(L"\tFile not restored, a file was made there since: \"%s\"\n", object.place);
        return ObjectOutcome::Refused;
    }
    if (status != ERROR_SUCCESS) {
        context.log.write(L"\tFile cannot be restored: \"%s\"\n", object.place);
        return ObjectOutcome::Failed;
    }
    context.log.write(L"\tRestored file: \"%s\"\n", object.place);
    return ObjectOutcome::Gone;
}

void RestoreFiles(const Backup& backup, RunContext& context)
{
    // Newest first: each folder is made again before what was in it.
    FolderChain chain(context);
    for (auto object = backup.objects.rbegin(); object != backup.objects.rend(); ++object) {
        if (object->kind == KeptKind::Folder)
            context.reportOutcome(RestoreFolder(*object, chain, context));
        else if (object->kind == KeptKind::File || object->kind == KeptKind::FileAtRestart)
            context.reportOutcome(RestoreFile(backup, *object, chain, context));
    }
}

} // namespace

void RestoreBackup(const std::wstring& folder, RunContext& context)
{
    context.log.write(L"Restore of backup: \"%s\"\n", folder);
    Backup backup;
    if (!OpenBackup(folder, backup, context) || !MatchesManifest(backup, context)) {
        context.reportOutcome(ObjectOutcome::Refused);
        return;
    }
    RestoreRegistry(backup, context);
    RestoreFiles(backup, context);
}
