#include "registry/protected_keys.h"

#include "base/text.h"

#include <vector>

namespace {

using Components = std::vector<std::wstring>;

// The protected keys, each below the root it is named with. HKEY_CLASSES_ROOT stands for every
// place its keys live; a key above one of these is protected as well.
const wchar_t* const ProtectedMachineKeys[] = {
    L"SOFTWARE",
    L"SOFTWARE\\Microsoft",
    L"SOFTWARE\\Microsoft\\Windows",
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion",
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run",
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce",
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions",
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs",
    L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
    L"SOFTWARE\\Policies",
    L"SYSTEM",
    L"SYSTEM\\CurrentControlSet",
    L"SYSTEM\\CurrentControlSet\\Control",
    L"SYSTEM\\CurrentControlSet\\Services",
    L"SAM",
    L"SECURITY",
    L"HARDWARE",
};
const wchar_t* const ProtectedUserKeys[] = {
    L"Software",
    L"Software\\Microsoft",
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Run",
    L"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce",
    L"Software\\Policies",
    L"Environment",
    L"Control Panel",
};
const wchar_t* const ProtectedClassKeys[] = {
    L"CLSID", L"Interface", L"TypeLib", L"AppID", L"Installer", L"*", L"Directory", L"Folder", L"Drive",
    L"AllFilesystemObjects", L"Applications", L".exe", L"exefile",
};

const wchar_t* const ClassesRoot = L"HKEY_CLASSES_ROOT";
const wchar_t* const CurrentUser = L"HKEY_CURRENT_USER";
const wchar_t* const LocalMachine = L"HKEY_LOCAL_MACHINE";
const wchar_t* const Users = L"HKEY_USERS";

Components Split(std::wstring_view path)
{
    Components parts;
    std::size_t from = 0;
    while (from <= path.size()) {
        const std::size_t slash = std::min(path.find(L'\\', from), path.size());
        if (slash > from)
            parts.emplace_back(path.substr(from, slash - from));
        from = slash + 1;
    }
    return parts;
}

bool Is(const std::wstring& part, const wchar_t* name)
{
    return EqualsIgnoreCase(part, name);
}

bool EndsWithIgnoreCase(std::wstring_view text, std::wstring_view suffix)
{
    return text.size() >= suffix.size() && EqualsIgnoreCase(text.substr(text.size() - suffix.size()), suffix);
}

// One spelling for each protected place: HKEY_USERS\<user> as HKEY_CURRENT_USER and its classes as
// HKEY_CLASSES_ROOT, no view step, the classes below SOFTWARE as HKEY_CLASSES_ROOT, a numbered
// control set as CurrentControlSet. Empty for an unknown root.
std::optional<Components> Canonical(const Components& path)
{
    if (path.empty())
        return std::nullopt;
    Components parts;
    std::size_t rest = 1;
    if (Is(path[0], Users) && path.size() > 1) {
        parts.push_back(EndsWithIgnoreCase(path[1], L"_Classes") ? ClassesRoot : CurrentUser);
        rest = 2;
    } else if (Is(path[0], ClassesRoot) || Is(path[0], CurrentUser) || Is(path[0], LocalMachine) ||
               Is(path[0], Users)) {
        parts.push_back(path[0]);
    } else {
        return std::nullopt;
    }
    for (std::size_t i = rest; i < path.size(); ++i)
        if (!Is(path[i], L"Wow6432Node"))
            parts.push_back(path[i]);

    const bool machineClasses = Is(parts[0], LocalMachine) && parts.size() > 2 && Is(parts[1], L"SOFTWARE");
    const bool userClasses = Is(parts[0], CurrentUser) && parts.size() > 2 && Is(parts[1], L"Software");
    if ((machineClasses || userClasses) && Is(parts[2], L"Classes")) {
        parts.erase(parts.begin(), parts.begin() + 2);
        parts[0] = ClassesRoot;
    }
    if (Is(parts[0], LocalMachine) && parts.size() > 2 && Is(parts[1], L"SYSTEM") && parts[2].size() == 13 &&
        EqualsIgnoreCase(parts[2].substr(0, 10), L"ControlSet"))
        parts[2] = L"CurrentControlSet";
    return parts;
}

// True when `key` (root first) is the protected key `root\entry` or above it.
bool IsSameOrAbove(const Components& key, const wchar_t* root, const wchar_t* entry)
{
    if (!Is(key[0], root))
        return false;
    const Components protectedKey = Split(entry);
    if (key.size() - 1 > protectedKey.size())
        return false;
    for (std::size_t i = 1; i < key.size(); ++i)
        if (!EqualsIgnoreCase(key[i], protectedKey[i - 1]))
            return false;
    return true;
}

template <std::size_t N>
bool IsSameOrAboveAny(const Components& key, const wchar_t* root, const wchar_t* const (&entries)[N])
{
    for (const wchar_t* entry : entries)
        if (IsSameOrAbove(key, root, entry))
            return true;
    return false;
}

} // namespace

std::wstring NormalRegistrySubKey(std::wstring_view subKey)
{
    std::wstring normal;
    for (const std::wstring& part : Split(subKey)) {
        if (!normal.empty())
            normal += L'\\';
        normal += part;
    }
    return normal;
}

bool IsProtectedRegistryKey(std::wstring_view keyPath)
{
    const std::optional<Components> key = Canonical(Split(keyPath));
    if (!key || key->size() == 1)
        return true;
    return IsSameOrAboveAny(*key, LocalMachine, ProtectedMachineKeys) ||
        IsSameOrAboveAny(*key, CurrentUser, ProtectedUserKeys) || IsSameOrAboveAny(*key, ClassesRoot, ProtectedClassKeys);
}

std::vector<std::wstring> ProtectedRegistryKeyTable()
{
    std::vector<std::wstring> keys;
    const auto add = [&keys](const wchar_t* root, const auto& entries) {
        for (const wchar_t* entry : entries)
            keys.push_back(std::wstring(root) + L"\\" + entry);
    };
    add(LocalMachine, ProtectedMachineKeys);
    add(CurrentUser, ProtectedUserKeys);
    add(ClassesRoot, ProtectedClassKeys);
    return keys;
}
