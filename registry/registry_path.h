#pragma once
// Registry paths as scripts write them: a root-key name, a backslash, the subkey path and, for a
// value path, a last backslash before the value name.
#include <windows.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Paths are split in a work buffer of this many characters, the terminator included; a longer
// path is refused.
constexpr std::size_t RegistryPathBufferChars = 1024;

struct RegistryKeyPath {
    std::wstring rootName;
    std::wstring subKey; // everything after the first backslash
};

struct RegistryValuePath {
    std::wstring rootName;
    std::wstring subKey;    // between the first and the last backslash
    std::wstring valueName; // after the last backslash; empty names the default value
};

// Key paths that commands build by putting script text or registry data into a fixed path are
// held in buffers of this many characters, the terminator included.
constexpr std::size_t ComposedKeyPathChars = 256;

// True when name, put into a fixed path, names one key just below it: not empty, and without a
// backslash, which would reach further down (below a protected class key, say) or leave an empty
// path component.
bool NamesSubKey(std::wstring_view name);

// prefix + name + suffix, where name is text from a script or the registry that names one key.
// Empty when name does not (NamesSubKey), or when the whole path does not fit
// ComposedKeyPathChars: a cut path names another key.
std::optional<std::wstring> ComposeKeyPath(std::wstring_view prefix, std::wstring_view name,
                                           std::wstring_view suffix = {});

// HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE or HKEY_USERS by their full names in
// any letter case; null for any other name (short forms included).
HKEY RootKeyFromName(std::wstring_view name);
// The full name of one of those four root keys; null for any other handle.
const wchar_t* RootKeyName(HKEY root);

// Splits at the first backslash. Empty when there is none or the path does not fit the buffer.
std::optional<RegistryKeyPath> SplitRegistryKeyPath(std::wstring_view path);

// Splits at the first and the last backslash; with a single backslash the text after it is both
// the subkey and the value name. Empty when there is none or the path does not fit the buffer.
std::optional<RegistryValuePath> SplitRegistryValuePath(std::wstring_view path);
