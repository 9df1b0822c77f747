#include "commands/shared_files/shared_file_counts.h"

#include "base/handles.h"
#include "base/text.h"
#include "files/file_handles.h"
#include "files/path_guard.h"

namespace {

// Value names are full paths: MAX_PATH characters with the terminator; nothing of the data.
constexpr DWORD CountedPathChars = MAX_PATH;

// The last component of a path.
std::wstring_view LastName(std::wstring_view path)
{
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring_view::npos ? path : path.substr(slash + 1);
}

// A count as released_ holds it.
std::wstring ReleasedName(const RegistryKey& list, const std::wstring& name)
{
    return (list.view().is64Bit() ? L"64|" : L"32|") + FoldedCase(name);
}

UniqueHandle OpenToAsk(const std::wstring& path)
{
    return UniqueHandle(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, 0, nullptr));
}

// The name a counted path's file has in a folder listing: its last name, in its long form when it
// is written as an 8.3 name and the file is there.
std::wstring ListedName(const std::wstring& normal)
{
    std::wstring name(LastName(normal));
    if (name.find(L'~') == std::wstring::npos)
        return name;
    wchar_t longForm[MAX_PATH] = {};
    const DWORD length = GetLongPathNameW(normal.c_str(), longForm, MAX_PATH);
    return length > 0 && length < MAX_PATH ? std::wstring(LastName(longForm)) : name;
}

} // namespace

std::optional<std::wstring> SharedCountName(const RegistryKey& list, const std::wstring& path, HANDLE file)
{
    if (list.hasValue(path))
        return path;
    if (file == nullptr)
        return std::nullopt;
    const std::optional<std::wstring> longForm = FinalPathOf(file);
    const std::optional<FileIdentity> identity = longForm ? IdentityOf(file) : std::nullopt;
    if (!identity)
        return std::nullopt;
    wchar_t shortForm[MAX_PATH] = {};
    const DWORD shortLength = GetShortPathNameW(path.c_str(), shortForm, MAX_PATH);
    const std::wstring shortName(shortLength > 0 && shortLength < MAX_PATH ? LastName(shortForm) : std::wstring_view());
    const std::wstring_view longName = LastName(*longForm);

    for (DWORD index = 0; const std::optional<RegistryValue> value = list.valueAt(index, CountedPathChars, 0); ++index) {
        const std::optional<std::wstring> normal = value->fits ? NormalFullPath(value->name) : std::nullopt;
        if (!normal)
            continue;
        if (EqualsIgnoreCase(*normal, path) || EqualsIgnoreCase(*normal, *longForm))
            return value->name;
        // An 8.3 name is opened whatever it is: while a folder walk holds the file's folder open,
        // Wine answers neither the file's short name nor the value's long one.
        const std::wstring_view name = LastName(*normal);
        if (!EqualsIgnoreCase(name, longName) && !(shortName.size() > 0 && EqualsIgnoreCase(name, shortName)) &&
            name.find(L'~') == std::wstring_view::npos)
            continue;
        const UniqueHandle other = OpenToAsk(*normal);
        const std::optional<FileIdentity> otherIdentity = other ? IdentityOf(other.get()) : std::nullopt;
        if (otherIdentity && *otherIdentity == *identity)
            return value->name;
    }
    return std::nullopt;
}

std::optional<std::wstring> SharedCountName(const RegistryKey& list, const std::wstring& path)
{
    const UniqueHandle file = OpenToAsk(path);
    return SharedCountName(list, path, file.get());
}

SharedCount ReadSharedCount(const RegistryKey& list, const std::wstring& name, const MachineChanges& changes)
{
    const EarlierValue earlier = changes.earlierValue(list, name);
    if (earlier.deleted)
        return {};
    SharedCount read;
    DWORD size = sizeof(read.count);
    const LONG status = RegQueryValueExW(list.get(), name.c_str(), nullptr, &read.type,
                                         reinterpret_cast<BYTE*>(&read.count), &size);
    if (status == ERROR_FILE_NOT_FOUND)
        return {};
    read.kind = status == ERROR_SUCCESS && read.type == REG_DWORD && size == sizeof(read.count)
                    ? SharedCount::Kind::Count
                    : SharedCount::Kind::NotACount;
    if (read.kind == SharedCount::Kind::Count && earlier.sharedCount)
        read.count = *earlier.sharedCount;
    return read;
}

SharedFileLists::SharedFileLists(const RunContext& context)
{
    std::vector<RegistryView> views = {context.registryView(false)};
    if (context.uses64BitView(true))
        views.push_back(context.registryView(true));
    for (const RegistryView view : views) {
        RegistryKey list = RegistryKey::Open(HKEY_LOCAL_MACHINE, SharedFileList, KEY_QUERY_VALUE, view);
        if (!list)
            continue;
        for (DWORD index = 0; const std::optional<RegistryValue> value = list.valueAt(index, CountedPathChars, 0); ++index)
            if (const std::optional<std::wstring> normal = value->fits ? NormalFullPath(value->name) : std::nullopt)
                names_.insert(FoldedCase(ListedName(*normal)));
        lists_.push_back(std::move(list));
    }
}

bool SharedFileLists::usedByOthers(HANDLE file, const std::wstring& path, const MachineChanges& changes,
                                   bool productHolds) const
{
    // In a preview, a file an earlier command would have deleted is not asked about.
    if (names_.count(FoldedCase(ListedName(path))) == 0 || !changes.presentAfterRun(path))
        return false;
    UniqueHandle opened;
    if (file == nullptr) {
        opened = OpenToAsk(path);
        file = opened.get();
    }
    if (file == nullptr)
        return false;
    for (const RegistryKey& list : lists_) {
        const std::optional<std::wstring> name = SharedCountName(list, path, file);
        if (!name)
            continue;
        const SharedCount count = ReadSharedCount(list, *name, changes);
        const DWORD own = productHolds && released_.count(ReleasedName(list, *name)) == 0 ? 1 : 0;
        if (count.kind == SharedCount::Kind::Count && count.count > own)
            return true;
    }
    return false;
}

bool SharedFileLists::namesPath(const std::wstring& path, const MachineChanges& changes) const
{
    for (const RegistryKey& list : lists_)
        if (list.hasValue(path) && ReadSharedCount(list, path, changes).kind != SharedCount::Kind::Absent)
            return true;
    return false;
}

void SharedFileLists::noteReleased(const RegistryKey& list, const std::wstring& name)
{
    released_.insert(ReleasedName(list, name));
}

SharedFileLists& SharedFilesOf(RunContext& context)
{
    if (!context.sharedFiles)
        context.sharedFiles = std::make_shared<SharedFileLists>(context);
    return *context.sharedFiles;
}
