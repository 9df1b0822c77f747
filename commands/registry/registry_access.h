#pragma once
// The routines every registry-touching command shares. None of them writes to the run log: each
// reports only whether it succeeded or found what it looked for.
#include "changes/machine_changes.h"
#include "registry/registry_guard.h"
#include "registry/registry_key.h"
#include "registry/registry_path.h"
#include "script/run_context.h"

#include <optional>
#include <string>
#include <string_view>

// The installed-programs list, under HKEY_LOCAL_MACHINE.
constexpr const wchar_t* UninstallKeyPath = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// Display texts (DisplayName, ProductName) are read into 512 bytes, install folders into 520.
constexpr DWORD DisplayTextBytes = 512;
constexpr DWORD InstallFolderBytes = 520;

// Deletes parent\name with everything below it, deepest keys first, in the parent's view. True
// only when parent\name itself was deleted: a missing key, or one with a child that cannot be
// deleted, gives false. An empty name, which would name the parent itself, is refused, and so is
// every key the registry guard refuses (JudgeRegistryKey: a hive root, a key of the system's places
// outside the product places, an entry of a product place that is the system's), the name taken
// with its doubled and trailing backslashes dropped. Every key is opened as itself: a link inside
// the tree is deleted as a link, never followed; a name whose path passes through a link other
// than the system's own, or that is itself a link to a key the guard refuses, is refused.
[[nodiscard]] bool DeleteRegistryTree(const RegistryKey& parent, const std::wstring& name, MachineChanges& changes);

// What became of a tree that is deleted only when it is empty.
enum class TreeDeletion {
    Deleted,
    KeptNotEmpty, // a key in it holds a value, or is a link: the whole tree stays
    NotDeleted,   // as DeleteRegistryTree's false
};

// DeleteRegistryTree for a tree that holds no value: parent\name goes with its empty subkeys only
// when no key of it holds a value that this run has not deleted already and none is a link.
[[nodiscard]] TreeDeletion DeleteEmptyRegistryTree(const RegistryKey& parent, const std::wstring& name,
                                                   MachineChanges& changes);

// Deletes the value of the open key (an empty name: its default value), unless the registry guard
// refuses it (JudgeRegistryValue).
[[nodiscard]] bool DeleteRegistryValue(const RegistryKey& key, const std::wstring& name, MachineChanges& changes);

// Why parent\name or a value of key is still there after its deletion gave false: a guard refused
// it (an empty name, or the rule of the registry guard that refused it), it was not there (or this
// run removed it already), or the deletion failed.
struct RegistryFailure {
    ObjectOutcome outcome;
    std::wstring rule; // Refused: why, as the log names it; empty for a path that names no key (an unknown root)
};
RegistryFailure RegistryTreeFailure(const RegistryKey& parent, const std::wstring& name, const MachineChanges& changes);
RegistryFailure RegistryValueFailure(const RegistryKey& key, const std::wstring& name, const MachineChanges& changes);

// The same for a key path and a value path as a script writes them (an unknown root is refused).
RegistryFailure RegistryKeyPathFailure(std::wstring_view path, RegistryView view, const MachineChanges& changes);
RegistryFailure RegistryValuePathFailure(std::wstring_view path, RegistryView view, const MachineChanges& changes);

// The guard's verdict on a key path and a value path as a script writes them, judged as a run would
// judge them now in the view, changing nothing.
RegistryVerdict JudgeRegistryKeyAt(std::wstring_view path, RegistryView view);
RegistryVerdict JudgeRegistryValueAt(std::wstring_view path, RegistryView view);

// The log lines of a key and a value that a guard refused, with the rule that refused it.
void LogRefusedKey(RunLog& log, const std::wstring& path, const std::wstring& rule);
void LogRefusedValue(RunLog& log, const std::wstring& path, const std::wstring& rule);

// DeleteRegistryTree and DeleteRegistryValue with what became of the key or value reported to the
// run, and a refusal logged with its rule. True when it was deleted.
bool DeleteReportedRegistryTree(const RegistryKey& parent, const std::wstring& name, RunContext& context);
bool DeleteReportedRegistryValue(const RegistryKey& key, const std::wstring& name, RunContext& context);

// Visits the subkeys of a list from index 0, passing over names too long to hold. remove returns
// true when it deleted the subkey: the next one then takes its place, so the index moves on only
// past a subkey that stays (one that could not be deleted, or one a preview left).
template <typename Remove>
void SweepSubKeys(const RegistryKey& list, Remove remove)
{
    DWORD index = 0;
    while (const std::optional<std::wstring> name = list.subKeyName(index))
        if (name->empty() || !remove(*name) || list.subKeyName(index) == name)
            ++index;
}

// The same for the values of a key, read into nameChars characters and dataBytes of data; a
// value too large for them is passed over.
template <typename Remove>
void SweepValues(const RegistryKey& key, DWORD nameChars, DWORD dataBytes, Remove remove)
{
    DWORD index = 0;
    while (const std::optional<RegistryValue> value = key.valueAt(index, nameChars, dataBytes)) {
        if (!value->fits || !remove(*value)) {
            ++index;
            continue;
        }
        const std::optional<RegistryValue> next = key.valueAt(index, nameChars, dataBytes);
        if (next && next->fits && next->name == value->name)
            ++index;
    }
}

// A key path ("HKEY_CURRENT_USER\Software\...") deleted with its whole tree.
[[nodiscard]] bool DeleteRegistryKeyPath(std::wstring_view path, RegistryView view, MachineChanges& changes);

// The same, only when the tree holds no value (DeleteEmptyRegistryTree).
[[nodiscard]] TreeDeletion DeleteEmptyRegistryKeyPath(std::wstring_view path, RegistryView view,
                                                      MachineChanges& changes);

// A value path (key path, backslash, value name) deleted.
[[nodiscard]] bool DeleteRegistryValuePath(std::wstring_view path, RegistryView view, MachineChanges& changes);

// True when the value a value path names is there and this run has not deleted it.
[[nodiscard]] bool RegistryValuePathExists(std::wstring_view path, RegistryView view, const MachineChanges& changes);

// The install folder a value path names: its text, of at least 2 characters, with a backslash
// appended when it lacks one. Empty when the value is absent, too short, larger than its buffer,
// not a fully qualified path, or when the folder with its backslash would not fit MAX_PATH.
[[nodiscard]] std::optional<std::wstring> ReadRegistryPathValue(std::wstring_view path, RegistryView view);

// True when an uninstall entry has exactly this DisplayName (case-sensitive, whole text; an empty
// name matches nothing). Entries
// that this run has deleted already do not count, nor do they in ReadInstallLocation.
[[nodiscard]] bool IsProductInstalled(const std::wstring& displayName, RegistryView view, const MachineChanges& changes);

// The InstallLocation of the first uninstall entry with exactly this DisplayName that has a
// usable one (as ReadRegistryPathValue takes it); empty when none has.
[[nodiscard]] std::optional<std::wstring> ReadInstallLocation(const std::wstring& displayName, RegistryView view,
                                                             const MachineChanges& changes);
