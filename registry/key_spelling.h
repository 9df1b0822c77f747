#pragma once
// One spelling for every registry place, whatever root, view step or alias a path reaches it by,
// and the places where the system keeps registry links of its own.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A subkey path with its runs of backslashes collapsed and none at either end: "Software\"
// and "\\Software" name HKEY_CURRENT_USER\Software as "Software" does.
std::wstring NormalRegistrySubKey(std::wstring_view subKey);

// The components of a key path, empty ones (doubled, leading or trailing backslashes) left out.
std::vector<std::wstring> SplitKeyPath(std::wstring_view path);

// The canonical roots a key path is judged under.
namespace CanonicalRoot {
constexpr const wchar_t* ClassesRoot = L"HKEY_CLASSES_ROOT";
constexpr const wchar_t* CurrentUser = L"HKEY_CURRENT_USER";
constexpr const wchar_t* LocalMachine = L"HKEY_LOCAL_MACHINE";
constexpr const wchar_t* Users = L"HKEY_USERS";
// The hives of the system's own accounts (HKEY_USERS\.DEFAULT, S-1-5-18, -19, -20): the logon
// screen's and the services' settings.
constexpr const wchar_t* SystemUser = L"HKEY_USERS\\.DEFAULT";
} // namespace CanonicalRoot

// A key path as its components, root first, in one spelling: a user of HKEY_USERS as
// HKEY_CURRENT_USER (the system's accounts as CanonicalRoot::SystemUser) and a user's classes as
// HKEY_CLASSES_ROOT, no "Wow6432Node" step, the classes below SOFTWARE and Software as
// HKEY_CLASSES_ROOT, a numbered control set as CurrentControlSet. Empty for an unknown root.
using KeyComponents = std::vector<std::wstring>;
std::optional<KeyComponents> CanonicalKey(std::wstring_view keyPath);

// True when a registry link at linkPath that leads to targetPath (both key paths) is one the
// system keeps itself: at one of its places (the current control set, the user's classes, the
// keys the two views share) and leading to the same key under its other spelling. A path may
// pass through such a link; any other link is never followed.
bool IsSystemRegistryLink(std::wstring_view linkPath, std::wstring_view targetPath);

// The key path ("HKEY_LOCAL_MACHINE\...", "HKEY_USERS\...") of a kernel key name such as a link
// names its target by ("\REGISTRY\MACHINE\...", "\REGISTRY\USER\..."); empty for any other name.
std::optional<std::wstring> KeyPathOfKernelName(std::wstring_view kernelName);
