#pragma once
// Whether a key or value may be deleted. Its path says where it lies (product_places.h): outside
// the system's places it may go, inside them only in a product place. There an entry is the
// system's when what it runs or loads is: each rule of the place table (EntryRule) is one small
// judge below, reading the entry as it is now. On Windows a key whose owner is the system's
// installer service is the system's wherever it lies.
#include "registry/product_places.h"
#include "registry/registry_key.h"

#include <string>
#include <string_view>

struct RegistryVerdict {
    bool refused = false;
    std::wstring rule; // why it is refused, as the log names it

    static RegistryVerdict Allowed() { return {}; }
    static RegistryVerdict Refused(std::wstring rule) { return {true, std::move(rule)}; }
};

// What the path alone says, nothing read: where nothing can be opened (a draft from snapshots).
// An entry of a product place passes: only reading it tells whether it is the system's.
RegistryVerdict JudgeRegistryKeyPath(std::wstring_view keyPath);

// The key parent\subKey about to be deleted with its tree: its place and, for an entry of a product
// place, what the entry runs or loads (read in parent's view); the owner is read from `key`, the
// key as opened for deletion (an empty key skips it).
RegistryVerdict JudgeRegistryKey(const RegistryKey& parent, const std::wstring& subKey, const RegistryKey& key);

// The value `name` (empty: the default value) of an open key: a value of a product place (Run, the
// environment, SharedDLLs, an OpenWithProgids list, ...) is judged by its name and what it names; any
// other value as the key it is in.
RegistryVerdict JudgeRegistryValue(const RegistryKey& key, const std::wstring& name);

// Whether the default value of a file type's key may be set to `type`: a type the system defines is
// only given back its own class (".txt" to "txtfile"); any other type as its default value is.
RegistryVerdict JudgeTypeDefault(const RegistryKey& key, const std::wstring& type);

// True when the program a command line starts (environment variables expanded, a program the
// system's hosts run looked through to the file they are given) lies in the Windows folder, or is
// named bare and found there.
bool RunsFromWindowsFolder(std::wstring_view commandLine);

// True when the file (environment variables expanded; "\SystemRoot\", "\??\" and paths relative to
// the Windows folder as a service's image is written) lies in the Windows folder.
bool LiesInWindowsFolder(std::wstring_view file);
