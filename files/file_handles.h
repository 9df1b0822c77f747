#pragma once
// Files and folders by handle: a child opened relative to its parent's open handle with its name
// exactly as the listing gave it, a folder listed through its handle, and identities asked of a
// handle. Nothing here builds a path and parses it again, so no name is rewritten by the Win32 path
// rules (trailing dots and spaces) and nothing between a check and the use of a handle can change
// what a name means.
#include "base/handles.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <windows.h>

// The access a deletion needs: the handle tells its attributes, may clear the read-only bit and may
// be deleted; a folder's may list it too (for a file that would be the right to read its data,
// which a program using it may not share).
constexpr DWORD FileDeletionAccess = DELETE | SYNCHRONIZE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES;
constexpr DWORD DeletionAccess = FileDeletionAccess | FILE_LIST_DIRECTORY;

// True for a name that names one child of a folder: not empty, not "." or "..", and without a
// separator or a colon (which would name another folder or a stream). Only such names are opened.
bool IsPlainName(std::wstring_view name);

// Opens a path as given (a folder too), the link itself when it is one. Empty on failure, with the
// system's error in GetLastError.
UniqueHandle OpenPath(const std::wstring& path, DWORD access);
// The same for a file only: a folder is not opened (ERROR_ACCESS_DENIED, as DeleteFileW answers).
UniqueHandle OpenFileOnly(const std::wstring& path, DWORD access);

// Opens the child `name` of an open folder, the link itself when it is one; a folder only when
// `folder`, a file only otherwise. Empty on failure with the Win32 error in `error`
// (ERROR_INVALID_NAME for a name that is not plain, which is never opened).
UniqueHandle OpenChild(HANDLE parent, std::wstring_view name, DWORD access, bool folder, DWORD& error);
// The same, shared with others only as `share` allows (FILE_SHARE_READ: nobody may change or move
// it while it is open).
UniqueHandle OpenChildSharing(HANDLE parent, std::wstring_view name, DWORD access, DWORD share, bool folder,
                              DWORD& error);

// Opens the object an open handle reaches once more, with other access and sharing (a file's data
// for reading, its security); empty on failure with the Win32 error in `error`.
UniqueHandle ReopenHandle(HANDLE file, DWORD access, DWORD share, DWORD& error);

// Creates the child `name` of an open folder, a folder or a file, with the security descriptor
// given (null: inherited); it must not be there yet (ERROR_FILE_EXISTS otherwise) and is shared for
// reading only. Empty on failure with the Win32 error in `error`.
UniqueHandle CreateChild(HANDLE parent, std::wstring_view name, DWORD access, bool folder,
                         PSECURITY_DESCRIPTOR security, DWORD& error);

// Opens the named data stream ":name" of an open file, or creates it; empty on failure with the
// Win32 error in `error`.
UniqueHandle ReopenStream(HANDLE file, const std::wstring& stream, DWORD access, bool create, DWORD& error);

// Moves the open file, folder or link (opened with DELETE access) into the open folder under the
// plain `name`, never replacing what is there: ERROR_SUCCESS, ERROR_ALREADY_EXISTS when the name
// is taken, ERROR_NOT_SAME_DEVICE when the folder lies on another volume, or the system's error.
DWORD MoveInto(HANDLE file, HANDLE folder, std::wstring_view name);

// One entry of a folder as its listing gives it ("." and ".." left out).
struct FolderEntry {
    std::wstring name;
    DWORD attributes = 0;
    DWORD reparseTag = 0; // the tag of a reparse point, where the listing gives it (0 under Wine)
    ULONGLONG fileId = 0; // the entry's index on its volume, as the listing gives it
};
// The entries of an open folder (opened with FILE_LIST_DIRECTORY); empty when it cannot be listed.
std::optional<std::vector<FolderEntry>> ListFolder(HANDLE folder);

// The attributes and reparse tag an open handle reports; empty when it cannot be asked.
struct HandleAttributes {
    DWORD attributes = 0;
    DWORD reparseTag = 0;
};
std::optional<HandleAttributes> AttributesOf(HANDLE file);

// True when attributes and tag describe a link (a name surrogate: junction, symbolic link); a
// reparse point without a tag is taken for one, as Wine shows Unix links so.
bool IsLink(DWORD attributes, DWORD reparseTag);

// Clears the read-only bit through the handle; false when that fails.
bool ClearReadOnly(HANDLE file, DWORD attributes);

// Marks the open file, link or empty folder for deletion: it goes when the last handle to it is
// closed. ERROR_SUCCESS or the system's error (ERROR_DIR_NOT_EMPTY for a folder that is not empty).
DWORD DeleteByHandle(HANDLE file);

// The name the file system gives an open file or folder below its volume's root ("\\dir\\file"), as
// reached: where Wine opened a Unix link's target, the target's name. Empty when it cannot be asked.
std::optional<std::wstring> HandleNameOf(HANDLE file);

// True when `handleName` (a HandleNameOf) names the child `child` of the folder whose HandleNameOf
// is `parentName`. Wine gives the components of a name without their trailing dots and spaces
// ("bin." as "bin"); the index of what was opened tells such names apart.
bool IsNamedAs(std::wstring_view handleName, std::wstring_view parentName, std::wstring_view child);
// The name a child opened relative to its parent, as itself, is to give: the parent's HandleNameOf
// and the child's own name.
std::wstring ChildHandleName(std::wstring_view parentName, std::wstring_view child);

// True when the handle opened for a listed entry of `parent` (whose HandleNameOf is `parentName`)
// is that entry: the same index as the listing gave, and the name of the parent and the entry.
// A child swapped since it was listed, or one that Wine opened through a Unix link to a file
// (which its listing does not show as a link), is not.
// `childName`, where given, receives the child's HandleNameOf.
bool IsOpenedAsListed(HANDLE child, const FolderEntry& entry, std::wstring_view parentName,
                      std::wstring* childName = nullptr);

// The path the file system gives an open file or folder, without the "\\?\" prefix.
std::optional<std::wstring> FinalPathOf(HANDLE file);

// The file a handle reaches: its volume and its index there. A share that reaches a local folder
// keeps its UNC name in every other form, but not another identity.
struct FileIdentity {
    DWORD volumeSerial = 0;
    ULONGLONG index = 0;
};
bool operator==(const FileIdentity& a, const FileIdentity& b);
// Empty when the handle cannot be asked.
std::optional<FileIdentity> IdentityOf(HANDLE file);
// The same for a path, its links followed; empty when it cannot be opened or asked.
std::optional<FileIdentity> IdentityOf(const std::wstring& path);

// The index of the file a handle reaches on its volume; empty when it cannot be asked.
std::optional<ULONGLONG> FileIndexOf(HANDLE file);

// Files known by identity. Asking a handle for its index is cheap and for its volume is not (under
// Wine about 300 times dearer): an open handle is asked for its volume only when its index is among
// the set's, and each member's volume is asked at most once, through the handle the set keeps.
class IdentitySet {
public:
    // Adds the file the handle reaches; false when its index cannot be asked.
    bool add(UniqueHandle file);
    // True when the open handle reaches one of the files; `index` is the handle's FileIndexOf.
    bool contains(HANDLE file, ULONGLONG index) const;
    bool contains(HANDLE file) const;
    bool empty() const { return members_.empty(); }
    // A copy shares the open handles: a set that grows from another opens none of its files again.

private:
    struct Member {
        ULONGLONG index;
        UniqueHandle handle;
        mutable std::optional<DWORD> volumeSerial;
    };
    std::vector<std::shared_ptr<const Member>> members_;
};

// Switches the file-system redirection of WOW64 off for the calling thread while it lives, so that
// "system32" is the 64-bit system folder; does nothing in a process that is not redirected. Load
// no library while it lives.
class Wow64RedirectionOff {
public:
    Wow64RedirectionOff();
    ~Wow64RedirectionOff();
    Wow64RedirectionOff(const Wow64RedirectionOff&) = delete;
    Wow64RedirectionOff& operator=(const Wow64RedirectionOff&) = delete;

private:
    void* previous_ = nullptr;
    bool off_ = false;
};
