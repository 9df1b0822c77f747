#pragma once
// What a backup needs of a file it keeps, through open handles: the digest of its data, the
// metadata a folder is made again with, and a copy with its streams, attributes, times and security
// where the file cannot be moved (another volume).
#include "base/handles.h"

#include <optional>
#include <string>

#include <windows.h>

// The SHA-256 of the file's data as hexadecimal digits, read from its start through the handle
// (opened with FILE_READ_DATA); empty when it cannot be read.
std::optional<std::wstring> DigestOf(HANDLE file);

// Attributes, times and security (owner and DACL, as SDDL) of a file or folder.
struct ObjectMetadata {
    DWORD attributes = 0;
    LARGE_INTEGER created = {};
    LARGE_INTEGER written = {};
    std::wstring security; // empty when the DACL is inherited only
};
// Through a handle opened with FILE_READ_ATTRIBUTES and READ_CONTROL; empty when it cannot be asked.
std::optional<ObjectMetadata> MetadataOf(HANDLE file);
// Sets attributes and times through a handle opened with FILE_WRITE_ATTRIBUTES.
bool ApplyTimesAndAttributes(HANDLE file, const ObjectMetadata& metadata);

// A security descriptor made from SDDL, released when the owner goes.
class SecurityFromText {
public:
    explicit SecurityFromText(const std::wstring& sddl);
    PSECURITY_DESCRIPTOR get() const { return descriptor_.get(); }
    explicit operator bool() const { return static_cast<bool>(descriptor_); }

private:
    UniqueLocalMemory descriptor_;
};

// The DACL part ("D:...") of SDDL text that may also name an owner; empty when it has none.
std::wstring DaclPart(const std::wstring& sddl);

// Copies the open file (opened with FILE_READ_DATA, FILE_READ_ATTRIBUTES and READ_CONTROL) as the
// new child `name` of the open folder: its data, its named streams, its security, then its
// attributes and times. ERROR_SUCCESS or the system's error; a copy that failed is deleted again.
DWORD CopyInto(HANDLE file, HANDLE folder, const std::wstring& name);
