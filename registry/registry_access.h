#pragma once
// The routines every registry-touching command shares. None of them writes to the run log: each
// reports only whether it succeeded or found what it looked for.
#include "app/machine_changes.h"
#include "registry/registry_key.h"
#include "registry/registry_path.h"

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
// a hive root, a protected system key or a key above one (IsProtectedRegistryKey), the name taken
// with its doubled and trailing backslashes dropped.
[[nodiscard]] bool DeleteRegistryTree(const RegistryKey& parent, const std::wstring& name, MachineChanges& changes);

// A key path ("HKEY_CURRENT_USER\Software\...") deleted with its whole tree.
[[nodiscard]] bool DeleteRegistryKeyPath(std::wstring_view path, RegistryView view, MachineChanges& changes);

// A value path (key path, backslash, value name) deleted.
[[nodiscard]] bool DeleteRegistryValuePath(std::wstring_view path, RegistryView view, MachineChanges& changes);

// The install folder a value path names: its text, of at least 2 characters, with a backslash
// appended when it lacks one. Empty when the value is absent, too short, larger than its buffer,
// not a fully qualified path, or when the folder with its backslash would not fit MAX_PATH.
[[nodiscard]] std::optional<std::wstring> ReadRegistryPathValue(std::wstring_view path, RegistryView view);

// True when an uninstall entry has exactly this DisplayName (case-sensitive, whole text).
[[nodiscard]] bool IsProductInstalled(const std::wstring& displayName, RegistryView view);

// The InstallLocation of the first uninstall entry with exactly this DisplayName that has a
// usable one (as ReadRegistryPathValue takes it); empty when none has.
[[nodiscard]] std::optional<std::wstring> ReadInstallLocation(const std::wstring& displayName, RegistryView view);
