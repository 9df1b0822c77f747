#pragma once
// The registry keys and values no command deletes: the hive roots, a table of system keys (some
// protected with everything below them, others with the keys above them only), a table of system
// values, and the places where the system keeps registry links of its own. Both views count alike.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A subkey path with its runs of backslashes collapsed and none at either end: "Software\"
// and "\\Software" name HKEY_CURRENT_USER\Software as "Software" does.
std::wstring NormalRegistrySubKey(std::wstring_view subKey);

// True when deleting the key tree of this key path (a root-key name such as "HKEY_CURRENT_USER",
// a backslash, a subkey path) would delete a hive root, a protected system key, a key above one,
// or a key inside a subtree that is protected whole. Both views count alike (a "Wow6432Node" step
// is passed over), HKEY_CLASSES_ROOT keys are also protected below the classes keys of
// HKEY_LOCAL_MACHINE\SOFTWARE and HKEY_CURRENT_USER\Software, and HKEY_CURRENT_USER keys under
// every user of HKEY_USERS. Unknown root names are protected.
bool IsProtectedRegistryKey(std::wstring_view keyPath);

// The protected key table itself, each entry by its full path under the root it is named with
// ("HKEY_LOCAL_MACHINE\SOFTWARE\Policies"); the keys above them and their other spellings are
// protected as well but not listed.
struct ProtectedRegistryKeyEntry {
    std::wstring path;
    bool wholeSubtree; // every key below it is protected too, not only the keys above it
};
std::vector<ProtectedRegistryKeyEntry> ProtectedRegistryKeyTable();

// True when the value `valueName` (empty: the default value) of the key at keyPath is one the
// system relies on: a value of the table, any value inside a subtree that is protected whole, or
// the default value of a protected class key. Unknown root names are protected.
bool IsProtectedRegistryValue(std::wstring_view keyPath, std::wstring_view valueName);

// True when a registry link at linkPath that leads to targetPath (both key paths) is one the
// system keeps itself: at one of its places (the current control set, the user's classes, the
// keys the two views share) and leading to the same key under its other spelling. A path may
// pass through such a link; any other link is never followed.
bool IsSystemRegistryLink(std::wstring_view linkPath, std::wstring_view targetPath);

// The key path ("HKEY_LOCAL_MACHINE\...", "HKEY_USERS\...") of a kernel key name such as a link
// names its target by ("\REGISTRY\MACHINE\...", "\REGISTRY\USER\..."); empty for any other name.
std::optional<std::wstring> KeyPathOfKernelName(std::wstring_view kernelName);
