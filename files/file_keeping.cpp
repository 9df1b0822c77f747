#include "files/file_keeping.h"

#include "base/sha256.h"
#include "files/file_handles.h"

#include <aclapi.h>
#include <sddl.h>

#include <vector>

namespace {

constexpr DWORD ChunkBytes = 64 * 1024;

bool Rewind(HANDLE file)
{
    LARGE_INTEGER start = {};
    return SetFilePointerEx(file, start, nullptr, FILE_BEGIN) != FALSE;
}

// Copies the data from one open stream to another, both from their start.
bool CopyData(HANDLE from, HANDLE to)
{
    if (!Rewind(from))
        return false;
    std::vector<unsigned char> buffer(ChunkBytes);
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(from, buffer.data(), ChunkBytes, &read, nullptr))
            return false;
        if (read == 0)
            return true;
        DWORD written = 0;
        if (!WriteFile(to, buffer.data(), read, &written, nullptr) || written != read)
            return false;
    }
}

// The names of the file's named data streams (":name:$DATA"), asked through its handle; none where
// the file system keeps none or cannot be asked.
std::vector<std::wstring> NamedStreamsOf(HANDLE file)
{
    using QueryFunction = LONG(NTAPI*)(HANDLE, void*, void*, ULONG, ULONG);
    constexpr ULONG StreamInformation = 22; // FileStreamInformation
    const auto query = LibraryFunction<QueryFunction>(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationFile");
    std::vector<std::wstring> names;
    if (query == nullptr)
        return names;
    std::vector<LONGLONG> buffer(ChunkBytes / sizeof(LONGLONG));
    ULONG_PTR status[2] = {};
    if (query(file, status, buffer.data(), ChunkBytes, StreamInformation) < 0)
        return names;
    const unsigned char* at = reinterpret_cast<const unsigned char*>(buffer.data());
    for (;;) {
        // FILE_STREAM_INFORMATION: next offset, name length, size, allocation size, name.
        ULONG next = 0;
        ULONG nameBytes = 0;
        memcpy(&next, at, sizeof(next));
        memcpy(&nameBytes, at + 4, sizeof(nameBytes));
        std::wstring name(nameBytes / sizeof(wchar_t), L'\0');
        memcpy(&name[0], at + 24, nameBytes);
        if (name != L"::$DATA")
            names.push_back(name);
        if (next == 0)
            return names;
        at += next;
    }
}

} // namespace

std::optional<std::wstring> DigestOf(HANDLE file)
{
    if (!Rewind(file))
        return std::nullopt;
    Sha256 digest;
    std::vector<unsigned char> buffer(ChunkBytes);
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(file, buffer.data(), ChunkBytes, &read, nullptr))
            return std::nullopt;
        if (read == 0)
            return digest.finishHex();
        digest.add(buffer.data(), read);
    }
}

std::optional<ObjectMetadata> MetadataOf(HANDLE file)
{
    FILE_BASIC_INFO basic = {};
    if (!GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof(basic)))
        return std::nullopt;
    ObjectMetadata metadata;
    metadata.attributes = basic.FileAttributes;
    metadata.created = basic.CreationTime;
    metadata.written = basic.LastWriteTime;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    PACL dacl = nullptr;
    const SECURITY_INFORMATION parts = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    if (GetSecurityInfo(file, SE_FILE_OBJECT, parts, nullptr, nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
        return std::nullopt;
    const UniqueLocalMemory owned(descriptor);
    // A DACL that holds only what the parent passes down is made again by creating the object there.
    bool ownEntries = dacl == nullptr;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    if (GetSecurityDescriptorControl(descriptor, &control, &revision) && (control & SE_DACL_PROTECTED))
        ownEntries = true;
    for (DWORD i = 0; dacl != nullptr && i < dacl->AceCount && !ownEntries; ++i) {
        ACE_HEADER* ace = nullptr;
        if (GetAce(dacl, i, reinterpret_cast<void**>(&ace)) && !(ace->AceFlags & INHERITED_ACE))
            ownEntries = true;
    }
    if (ownEntries) {
        wchar_t* text = nullptr;
        if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, parts, &text, nullptr))
            return std::nullopt;
        const UniqueLocalMemory ownedText(text);
        metadata.security = text;
    }
    return metadata;
}

bool ApplyTimesAndAttributes(HANDLE file, const ObjectMetadata& metadata)
{
    FILE_BASIC_INFO basic = {};
    basic.CreationTime = metadata.created;
    basic.LastWriteTime = metadata.written;
    basic.ChangeTime = metadata.written;
    basic.FileAttributes = metadata.attributes == 0 ? FILE_ATTRIBUTE_NORMAL : metadata.attributes;
    return SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof(basic)) != FALSE;
}

std::wstring DaclPart(const std::wstring& sddl)
{
    const std::size_t dacl = sddl.find(L"D:");
    return dacl == std::wstring::npos ? std::wstring() : sddl.substr(dacl);
}

SecurityFromText::SecurityFromText(const std::wstring& sddl)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!sddl.empty() &&
        ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
        descriptor_.reset(descriptor);
}

DWORD CopyInto(HANDLE file, HANDLE folder, const std::wstring& name)
{
    const std::optional<ObjectMetadata> metadata = MetadataOf(file);
    if (!metadata)
        return GetLastError() == ERROR_SUCCESS ? ERROR_ACCESS_DENIED : GetLastError();
    const SecurityFromText security(metadata->security);
    constexpr DWORD CopyAccess = GENERIC_WRITE | DELETE | FILE_WRITE_ATTRIBUTES;
    DWORD error = ERROR_SUCCESS;
    UniqueHandle copy = CreateChild(folder, name, CopyAccess, false, security.get(), error);
    // An owner the copier may not give: the DACL alone then.
    if (!copy && error == ERROR_INVALID_OWNER)
        copy = CreateChild(folder, name, CopyAccess, false, SecurityFromText(DaclPart(metadata->security)).get(), error);
    if (!copy)
        return error;
    bool copied = CopyData(file, copy.get());
    for (const std::wstring& stream : NamedStreamsOf(file)) {
        if (!copied)
            break;
        // ":name:$DATA", opened relative to each file's own handle.
        const std::wstring streamName = stream.substr(0, stream.rfind(L':'));
        DWORD streamError = ERROR_SUCCESS;
        const UniqueHandle from = ReopenStream(file, streamName, FILE_READ_DATA, false, streamError);
        const UniqueHandle to = ReopenStream(copy.get(), streamName, FILE_WRITE_DATA, true, streamError);
        copied = from && to && CopyData(from.get(), to.get());
    }
    if (copied && ApplyTimesAndAttributes(copy.get(), *metadata))
        return ERROR_SUCCESS;
    const DWORD failed = GetLastError() == ERROR_SUCCESS ? ERROR_WRITE_FAULT : GetLastError();
    DeleteByHandle(copy.get());
    return failed;
}
