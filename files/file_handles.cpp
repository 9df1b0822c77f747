#include "files/file_handles.h"

#include "base/text.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

// The native calls that open a name relative to an open folder and ask a handle for its index,
// with the few structures they take (declared here: the SDK's winternl.h lacks some of them).
using NtStatus = LONG;

struct NtName {
    USHORT length;
    USHORT maximumLength;
    PWSTR buffer;
};

struct NtObjectAttributes {
    ULONG length;
    HANDLE rootDirectory;
    NtName* objectName;
    ULONG attributes;
    PVOID securityDescriptor;
    PVOID securityQualityOfService;
};

struct NtIoStatus {
    union {
        NtStatus status;
        PVOID pointer;
    };
    ULONG_PTR information;
};

constexpr ULONG CaseInsensitiveName = 0x40; // OBJ_CASE_INSENSITIVE
constexpr ULONG OpenExisting = 1;           // FILE_OPEN
constexpr ULONG CreateNew = 2;              // FILE_CREATE
constexpr ULONG DirectoryOnly = 0x1;        // FILE_DIRECTORY_FILE
constexpr ULONG SynchronousIo = 0x20;       // FILE_SYNCHRONOUS_IO_NONALERT
constexpr ULONG NonDirectoryOnly = 0x40;    // FILE_NON_DIRECTORY_FILE
constexpr ULONG ForBackup = 0x4000;         // FILE_OPEN_FOR_BACKUP_INTENT
constexpr ULONG ReparsePointItself = 0x200000; // FILE_OPEN_REPARSE_POINT
constexpr ULONG InternalInformation = 6;    // FileInternalInformation: the file's index
constexpr ULONG RenameInformation = 10;     // FileRenameInformation

using NtCreateFileFunction = NtStatus(NTAPI*)(HANDLE*, ACCESS_MASK, NtObjectAttributes*, NtIoStatus*, LARGE_INTEGER*,
                                              ULONG, ULONG, ULONG, ULONG, PVOID, ULONG);
using NtQueryInformationFileFunction = NtStatus(NTAPI*)(HANDLE, NtIoStatus*, PVOID, ULONG, ULONG);
using NtSetInformationFileFunction = NtStatus(NTAPI*)(HANDLE, NtIoStatus*, PVOID, ULONG, ULONG);
using RtlNtStatusToDosErrorFunction = ULONG(NTAPI*)(NtStatus);

struct NativeFileCalls {
    NtCreateFileFunction createFile = nullptr;
    NtQueryInformationFileFunction queryInformation = nullptr;
    NtSetInformationFileFunction setInformation = nullptr;
    RtlNtStatusToDosErrorFunction toWin32Error = nullptr;
};

// ntdll is mapped into every process from the system folder before the program's first
// statement, so asking for the mapped one can never load a planted copy.
const NativeFileCalls& Native()
{
    static const NativeFileCalls calls = [] {
        NativeFileCalls found;
        if (const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll")) {
            found.createFile = LibraryFunction<NtCreateFileFunction>(ntdll, "NtCreateFile");
            found.queryInformation = LibraryFunction<NtQueryInformationFileFunction>(ntdll, "NtQueryInformationFile");
            found.setInformation = LibraryFunction<NtSetInformationFileFunction>(ntdll, "NtSetInformationFile");
            found.toWin32Error = LibraryFunction<RtlNtStatusToDosErrorFunction>(ntdll, "RtlNtStatusToDosError");
        }
        return found;
    }();
    return calls;
}

constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

} // namespace

std::optional<ULONGLONG> FileIndexOf(HANDLE file)
{
    const NativeFileCalls& native = Native();
    ULONGLONG index = 0;
    NtIoStatus status = {};
    if (!native.queryInformation || native.queryInformation(file, &status, &index, sizeof(index), InternalInformation) < 0)
        return std::nullopt;
    return index;
}

namespace {

std::optional<DWORD> VolumeSerialOf(HANDLE file)
{
    DWORD serial = 0;
    if (!GetVolumeInformationByHandleW(file, nullptr, 0, &serial, nullptr, nullptr, nullptr, 0))
        return std::nullopt;
    return serial;
}

std::wstring WithoutDevicePrefix(std::wstring path)
{
    if (path.compare(0, 8, L"\\\\?\\UNC\\") == 0)
        return L"\\\\" + path.substr(8);
    if (path.compare(0, 4, L"\\\\?\\") == 0)
        return path.substr(4);
    return path;
}

} // namespace

bool IsPlainName(std::wstring_view name)
{
    return !name.empty() && name != L"." && name != L".." && name.find_first_of(L"\\/:", 0) == std::wstring_view::npos &&
        name.find(L'\0') == std::wstring_view::npos;
}

UniqueHandle OpenPath(const std::wstring& path, DWORD access)
{
    return UniqueHandle(CreateFileW(path.c_str(), access, ShareAll, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

UniqueHandle OpenFileOnly(const std::wstring& path, DWORD access)
{
    return UniqueHandle(
        CreateFileW(path.c_str(), access, ShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

namespace {

// NtCreateFile of `name` relative to the open folder `parent` (an empty name with any open handle
// reopens that object), the link itself where it is one.
UniqueHandle CreateRelative(HANDLE parent, std::wstring_view name, DWORD access, DWORD share, ULONG disposition,
                            ULONG options, PSECURITY_DESCRIPTOR security, DWORD& error)
{
    const NativeFileCalls& native = Native();
    if (name.size() > 32767 / sizeof(wchar_t)) {
        error = ERROR_INVALID_NAME;
        return UniqueHandle();
    }
    if (!native.createFile || !native.toWin32Error) {
        error = ERROR_PROC_NOT_FOUND;
        return UniqueHandle();
    }
    std::wstring text(name);
    const USHORT bytes = static_cast<USHORT>(text.size() * sizeof(wchar_t));
    NtName ntName = {bytes, bytes, text.empty() ? nullptr : &text[0]};
    NtObjectAttributes attributes = {sizeof(attributes), parent, &ntName, CaseInsensitiveName, security, nullptr};
    NtIoStatus status = {};
    HANDLE opened = nullptr;
    const NtStatus result = native.createFile(&opened, access | SYNCHRONIZE, &attributes, &status, nullptr, 0, share,
                                              disposition, options | SynchronousIo | ForBackup | ReparsePointItself,
                                              nullptr, 0);
    if (result < 0) {
        error = native.toWin32Error(result);
        return UniqueHandle();
    }
    error = ERROR_SUCCESS;
    return UniqueHandle(opened);
}

} // namespace

UniqueHandle OpenChild(HANDLE parent, std::wstring_view name, DWORD access, bool folder, DWORD& error)
{
    return OpenChildSharing(parent, name, access, ShareAll, folder, error);
}

UniqueHandle OpenChildSharing(HANDLE parent, std::wstring_view name, DWORD access, DWORD share, bool folder,
                              DWORD& error)
{
    if (!IsPlainName(name)) {
        error = ERROR_INVALID_NAME;
        return UniqueHandle();
    }
    return CreateRelative(parent, name, access, share, OpenExisting, folder ? DirectoryOnly : NonDirectoryOnly, nullptr,
                          error);
}

std::optional<std::vector<FolderEntry>> ListFolder(HANDLE folder)
{
    // 64 KB a call: a few round trips for a large folder.
    std::vector<LONGLONG> buffer(64 * 1024 / sizeof(LONGLONG));
    std::vector<FolderEntry> entries;
    FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
    for (;;) {
        if (!GetFileInformationByHandleEx(folder, kind, buffer.data(), static_cast<DWORD>(buffer.size() * sizeof(LONGLONG)))) {
            if (GetLastError() == ERROR_NO_MORE_FILES)
                return entries;
            return std::nullopt;
        }
        kind = FileIdBothDirectoryInfo;
        const unsigned char* at = reinterpret_cast<const unsigned char*>(buffer.data());
        for (;;) {
            FILE_ID_BOTH_DIR_INFO entry;
            std::memcpy(&entry, at, offsetof(FILE_ID_BOTH_DIR_INFO, FileName));
            std::wstring name(entry.FileNameLength / sizeof(wchar_t), L'\0');
            std::memcpy(&name[0], at + offsetof(FILE_ID_BOTH_DIR_INFO, FileName), entry.FileNameLength);
            if (name != L"." && name != L"..") {
                // For a reparse point the listing gives its tag where the extended attributes' size
                // would be.
                const DWORD tag = (entry.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? entry.EaSize : 0;
                entries.push_back({std::move(name), entry.FileAttributes, tag,
                                   static_cast<ULONGLONG>(entry.FileId.QuadPart)});
            }
            if (entry.NextEntryOffset == 0)
                break;
            at += entry.NextEntryOffset;
        }
    }
}

std::optional<HandleAttributes> AttributesOf(HANDLE file)
{
    FILE_ATTRIBUTE_TAG_INFO information = {};
    if (!GetFileInformationByHandleEx(file, FileAttributeTagInfo, &information, sizeof(information)))
        return std::nullopt;
    const bool reparse = information.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT;
    return HandleAttributes{information.FileAttributes, reparse ? information.ReparseTag : 0};
}

bool IsLink(DWORD attributes, DWORD reparseTag)
{
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) && (reparseTag == 0 || IsReparseTagNameSurrogate(reparseTag));
}

bool ClearReadOnly(HANDLE file, DWORD attributes)
{
    FILE_BASIC_INFO information = {};
    // Zero times leave the times as they are; attributes without any bit left must say "normal".
    const DWORD cleared = attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
    information.FileAttributes = cleared == 0 ? FILE_ATTRIBUTE_NORMAL : cleared;
    return SetFileInformationByHandle(file, FileBasicInfo, &information, sizeof(information)) != FALSE;
}

DWORD DeleteByHandle(HANDLE file)
{
    FILE_DISPOSITION_INFO disposition = {TRUE};
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof(disposition)) ? ERROR_SUCCESS
                                                                                                   : GetLastError();
}

std::optional<std::wstring> HandleNameOf(HANDLE file)
{
    // The name's length comes first; a name that does not fit the first buffer is asked again.
    std::vector<LONGLONG> buffer((sizeof(FILE_NAME_INFO) + (MAX_PATH + 8) * sizeof(wchar_t)) / sizeof(LONGLONG) + 1);
    for (int attempt = 0; attempt < 2; ++attempt) {
        const DWORD bytes = static_cast<DWORD>(buffer.size() * sizeof(LONGLONG));
        if (GetFileInformationByHandleEx(file, FileNameInfo, buffer.data(), bytes)) {
            FILE_NAME_INFO information;
            std::memcpy(&information, buffer.data(), offsetof(FILE_NAME_INFO, FileName));
            std::wstring name(information.FileNameLength / sizeof(wchar_t), L'\0');
            std::memcpy(&name[0], reinterpret_cast<const unsigned char*>(buffer.data()) + offsetof(FILE_NAME_INFO, FileName),
                        information.FileNameLength);
            return name;
        }
        if (GetLastError() != ERROR_MORE_DATA)
            return std::nullopt;
        buffer.resize((sizeof(FILE_NAME_INFO) + 65536 * sizeof(wchar_t)) / sizeof(LONGLONG) + 1);
    }
    return std::nullopt;
}

bool IsOpenedAsListed(HANDLE child, const FolderEntry& entry, std::wstring_view parentName, std::wstring* childName)
{
    const std::optional<ULONGLONG> index = FileIndexOf(child);
    if (!index || *index != entry.fileId)
        return false;
    std::optional<std::wstring> name = HandleNameOf(child);
    if (!name || !IsNamedAs(*name, parentName, entry.name))
        return false;
    if (childName != nullptr)
        *childName = std::move(*name);
    return true;
}

namespace {

// The name with the trailing dots and spaces of each component taken off, folded, as Wine gives it.
std::wstring ComparableName(std::wstring_view name)
{
    std::wstring comparable;
    for (std::size_t from = 0; from <= name.size();) {
        std::size_t end = name.find(L'\\', from);
        if (end == std::wstring_view::npos)
            end = name.size();
        std::wstring_view component = name.substr(from, end - from);
        while (!component.empty() && (component.back() == L'.' || component.back() == L' '))
            component.remove_suffix(1);
        if (from > 0)
            comparable += L'\\';
        comparable.append(component);
        from = end + 1;
    }
    return FoldedCase(std::move(comparable));
}

} // namespace

std::wstring ChildHandleName(std::wstring_view parentName, std::wstring_view child)
{
    std::wstring name(parentName);
    if (name.empty() || name.back() != L'\\')
        name += L'\\';
    name.append(child);
    return name;
}

bool IsNamedAs(std::wstring_view handleName, std::wstring_view parentName, std::wstring_view child)
{
    const std::wstring expected = ChildHandleName(parentName, child);
    return EqualsIgnoreCase(handleName, expected) || ComparableName(handleName) == ComparableName(expected);
}

std::optional<std::wstring> FinalPathOf(HANDLE file)
{
    const DWORD flags = FILE_NAME_NORMALIZED | VOLUME_NAME_DOS;
    wchar_t stack[MAX_PATH + 8];
    DWORD length = GetFinalPathNameByHandleW(file, stack, MAX_PATH + 8, flags);
    if (length == 0)
        return std::nullopt;
    if (length < MAX_PATH + 8)
        return WithoutDevicePrefix(std::wstring(stack, length));
    std::wstring final(length, L'\0');
    const DWORD needed = length;
    length = GetFinalPathNameByHandleW(file, &final[0], needed, flags);
    if (length == 0 || length >= needed)
        return std::nullopt;
    final.resize(length);
    return WithoutDevicePrefix(std::move(final));
}

bool operator==(const FileIdentity& a, const FileIdentity& b)
{
    return a.volumeSerial == b.volumeSerial && a.index == b.index;
}

std::optional<FileIdentity> IdentityOf(HANDLE file)
{
    const std::optional<ULONGLONG> index = FileIndexOf(file);
    const std::optional<DWORD> volume = index ? VolumeSerialOf(file) : std::nullopt;
    if (!volume)
        return std::nullopt;
    return FileIdentity{*volume, *index};
}

std::optional<FileIdentity> IdentityOf(const std::wstring& path)
{
    const UniqueHandle file(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, ShareAll, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file)
        return std::nullopt;
    return IdentityOf(file.get());
}

bool IdentitySet::add(UniqueHandle file)
{
    const std::optional<ULONGLONG> index = file ? FileIndexOf(file.get()) : std::nullopt;
    if (!index)
        return false;
    members_.push_back(std::make_shared<const Member>(Member{*index, std::move(file), std::nullopt}));
    return true;
}

bool IdentitySet::contains(HANDLE file) const
{
    if (members_.empty())
        return false;
    const std::optional<ULONGLONG> index = FileIndexOf(file);
    return index && contains(file, *index);
}

bool IdentitySet::contains(HANDLE file, ULONGLONG index) const
{
    std::optional<DWORD> volume;
    for (const std::shared_ptr<const Member>& shared : members_) {
        const Member& member = *shared;
        if (member.index != index)
            continue;
        if (!member.volumeSerial)
            member.volumeSerial = VolumeSerialOf(member.handle.get());
        if (!volume)
            volume = VolumeSerialOf(file);
        // A volume that cannot be asked counts as the same one: the set then holds too much, never
        // too little.
        if (!member.volumeSerial || !volume || *member.volumeSerial == *volume)
            return true;
    }
    return false;
}

Wow64RedirectionOff::Wow64RedirectionOff()
{
    BOOL underWow64 = FALSE;
    if (IsWow64Process(GetCurrentProcess(), &underWow64) && underWow64)
        off_ = Wow64DisableWow64FsRedirection(&previous_) != FALSE;
}

Wow64RedirectionOff::~Wow64RedirectionOff()
{
    if (off_)
        Wow64RevertWow64FsRedirection(previous_);
}

UniqueHandle ReopenHandle(HANDLE file, DWORD access, DWORD share, DWORD& error)
{
    return CreateRelative(file, L"", access, share, OpenExisting, 0, nullptr, error);
}

UniqueHandle CreateChild(HANDLE parent, std::wstring_view name, DWORD access, bool folder,
                         PSECURITY_DESCRIPTOR security, DWORD& error)
{
    if (!IsPlainName(name)) {
        error = ERROR_INVALID_NAME;
        return UniqueHandle();
    }
    return CreateRelative(parent, name, access, FILE_SHARE_READ, CreateNew, folder ? DirectoryOnly : NonDirectoryOnly,
                          security, error);
}

DWORD MoveInto(HANDLE file, HANDLE folder, std::wstring_view name)
{
    const NativeFileCalls& native = Native();
    if (!IsPlainName(name))
        return ERROR_INVALID_NAME;
    if (!native.setInformation || !native.toWin32Error)
        return ERROR_PROC_NOT_FOUND;
    // FILE_RENAME_INFORMATION: the flag, the folder, the name's length in bytes and the name.
    struct RenameHead {
        BOOLEAN replaceIfExists;
        HANDLE rootDirectory;
        ULONG fileNameLength;
    };
    const std::size_t nameOffset = offsetof(RenameHead, fileNameLength) + sizeof(ULONG);
    std::vector<unsigned char> buffer(nameOffset + name.size() * sizeof(wchar_t) + sizeof(wchar_t), 0);
    const RenameHead head = {FALSE, folder, static_cast<ULONG>(name.size() * sizeof(wchar_t))};
    std::memcpy(buffer.data(), &head, sizeof(head));
    std::memcpy(buffer.data() + nameOffset, name.data(), name.size() * sizeof(wchar_t));
    NtIoStatus status = {};
    const NtStatus result =
        native.setInformation(file, &status, buffer.data(), static_cast<ULONG>(buffer.size()), RenameInformation);
    return result < 0 ? native.toWin32Error(result) : ERROR_SUCCESS;
}

UniqueHandle ReopenStream(HANDLE file, const std::wstring& stream, DWORD access, bool create, DWORD& error)
{
    if (stream.size() < 2 || stream[0] != L':' || stream.find_first_of(L"\\/", 0) != std::wstring::npos) {
        error = ERROR_INVALID_NAME;
        return UniqueHandle();
    }
    return CreateRelative(file, stream, access, create ? FILE_SHARE_READ : ShareAll, create ? CreateNew : OpenExisting,
                          NonDirectoryOnly, nullptr, error);
}
