#pragma once
// The machine's shared-file counts (SharedDLLs, one list in each registry view): which count is a
// file's, whatever spelling the list uses, and whether a count says that other products still use
// the file after what this run has done to it. Every command that deletes a file or unregisters a
// DLL asks this before it acts.
#include "changes/machine_changes.h"
#include "registry/registry_key.h"
#include "script/run_context.h"

#include <windows.h>

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

// The list, below HKEY_LOCAL_MACHINE.
constexpr const wchar_t* SharedFileList = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";

// The value under which the list counts the file at `path` (open as `file`): its own spelling when
// the list has that, else the first value whose path reaches the same file (an 8.3 name, another
// drive letter for the volume, a share), found by the file's identity and its long normal form.
// Only values whose last name is the file's long or short name, or an 8.3 name, are opened. Empty
// when the list has no count for it, or the file cannot be asked.
std::optional<std::wstring> SharedCountName(const RegistryKey& list, const std::wstring& path, HANDLE file);
// The same for the file the path reaches, opened only while it is asked.
std::optional<std::wstring> SharedCountName(const RegistryKey& list, const std::wstring& path);

// A value of the list as this run leaves it (in a preview, as the commands before would have).
struct SharedCount {
    enum class Kind {
        Absent,    // not there, or deleted by this run
        Count,     // a 4-byte REG_DWORD: the only kind of value that is a count
        NotACount, // any other type or size, or a value that cannot be read
    };
    Kind kind = Kind::Absent;
    DWORD count = 0;
    DWORD type = REG_NONE;
};
SharedCount ReadSharedCount(const RegistryKey& list, const std::wstring& name, const MachineChanges& changes);

// The lists of both views, and the names of the files they count, read once a run (by the first
// command that asks): a file is looked for in the lists only when its name is among them, so a
// folder walk pays one lookup a file.
class SharedFileLists {
public:
    explicit SharedFileLists(const RunContext& context);

    // True when a list of either view counts the file (open as `file`, or opened by its path when
    // that is null) with a count of one or more after what this run has done: other products use
    // it, unless this run's RemoveSharedFile released the last reference. With productHolds, the
    // count is taken as it will stay once the product's own reference goes: one less, unless this
    // run has released that count already.
    bool usedByOthers(HANDLE file, const std::wstring& path, const MachineChanges& changes,
                      bool productHolds = false) const;

    // True when a list of either view holds a value named by the path as written (after what this
    // run has done), whatever it holds: for a file that is gone, whose other spellings cannot be
    // asked.
    bool namesPath(const std::wstring& path, const MachineChanges& changes) const;

    // Notes that this run released the product's reference in the list's count `name`.
    void noteReleased(const RegistryKey& list, const std::wstring& name);

private:
    std::vector<RegistryKey> lists_;
    std::unordered_set<std::wstring> names_;    // the counted files' long last names, folded
    std::unordered_set<std::wstring> released_; // the counts this run lowered: view, then the folded name
};

// The run's lists, read at the first call: before a folder walk begins, as the long names of 8.3
// spellings cannot be asked while it holds their folder open.
SharedFileLists& SharedFilesOf(RunContext& context);
