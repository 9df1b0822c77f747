#pragma once
// The registry keys no command deletes: the hive roots, a table of system keys, and every key
// above one of them, in both views.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A subkey path with its runs of backslashes collapsed and none at either end: "Software\"
// and "\\Software" name HKEY_CURRENT_USER\Software as "Software" does.
std::wstring NormalRegistrySubKey(std::wstring_view subKey);

// True when deleting the key tree of this key path (a root-key name such as "HKEY_CURRENT_USER",
// a backslash, a subkey path) would delete a hive root, a protected system key or a key above
// one. Both views count alike (a "Wow6432Node" step is passed over), HKEY_CLASSES_ROOT keys are
// also protected under HKEY_LOCAL_MACHINE\SOFTWARE\Classes and HKEY_CURRENT_USER\Software\Classes,
// and HKEY_CURRENT_USER keys under every user of HKEY_USERS. Unknown root names are protected.
bool IsProtectedRegistryKey(std::wstring_view keyPath);

// The protected key table itself, each entry by its full path under the root it is named with
// ("HKEY_LOCAL_MACHINE\SOFTWARE\Policies"); the keys above them and their other spellings are
// protected as well but not listed.
std::vector<std::wstring> ProtectedRegistryKeyTable();
