#pragma once
// Registry data as text in regedit's file format ("Windows Registry Editor Version 5.00"), which
// the system's reg.exe imports: "[key path]" lines, each followed by its values.
#include "registry/registry_key.h"

#include <optional>
#include <string>
#include <string_view>

constexpr const wchar_t* RegFileHeader = L"Windows Registry Editor Version 5.00\r\n\r\n";

// One value line: "name"=data (@=data for the default value), strings quoted with backslashes and
// quotes escaped, DWORDs as dword:, everything else as hex bytes of its type.
std::wstring RegFileValueLine(std::wstring_view name, DWORD type, const BYTE* data, DWORD size);

// The key's "[path]" line and all its values (not its subkeys); empty when it cannot be read or
// written (a line break in its path or a value name).
std::optional<std::wstring> RegFileKeyText(const RegistryKey& key);

// The key and every key below it, each as RegFileKeyText gives it, parents first; empty when one
// of them cannot be read or written. Links below it are passed over: they are not the key's data.
std::optional<std::wstring> RegFileTreeText(const RegistryKey& key);

// The key's "[path]" line and the one value: as it is, or "name"=- (delete it) when it is absent.
// Empty when the value cannot be read, or written (a line break in the key path or the name).
std::optional<std::wstring> RegFileValueText(const RegistryKey& key, const std::wstring& name);

// A registry link as a comment line, naming the link and the key it leads to: the file format
// cannot carry a link, and what it leads to is not part of what is deleted. Empty when the names
// do not fit one line.
std::optional<std::wstring> RegFileLinkText(const RegistryKey& key);
