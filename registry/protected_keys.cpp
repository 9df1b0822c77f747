#include "registry/protected_keys.h"

#include "base/text.h"

#include <vector>

namespace {

using Components = std::vector<std::wstring>;

const wchar_t* const ClassesRoot = L"HKEY_CLASSES_ROOT";
const wchar_t* const CurrentUser = L"HKEY_CURRENT_USER";
const wchar_t* const LocalMachine = L"HKEY_LOCAL_MACHINE";
const wchar_t* const Users = L"HKEY_USERS";

// How much of the machine an entry keeps from deletion.
enum class Reach {
    // The key and every key above it: products add keys of their own below it, which stay deletable.
    Container,
    // The key, every key above it and every key and value below it: the system's own place.
    Subtree,
};

struct ProtectedKey {
    const wchar_t* root; // HKEY_CLASSES_ROOT stands for every place its keys live
    const wchar_t* path;
    Reach reach;
};

// Every protected key, in one table. Each entry says why it is there.
const ProtectedKey ProtectedKeys[] = {
    // The machine's software hive, and the system's lists inside it that products add entries to.
    {LocalMachine, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall", Reach::Container},        // every product's uninstall entry
    {LocalMachine, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", Reach::Container},              // programs started at logon
    {LocalMachine, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce", Reach::Container},          // programs started once
    {LocalMachine, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions", Reach::Container}, // the approved shell extensions
    {LocalMachine, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs", Reach::Container},       // every shared file's count
    {LocalMachine, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths", Reach::Container},        // where programs named by file name are
    {LocalMachine, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer", Reach::Container},         // the shell's settings and handler lists
    {LocalMachine, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", Reach::Subtree},      // the common folders
    {LocalMachine, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders", Reach::Subtree}, // the same, unexpanded
    {LocalMachine, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer", Reach::Subtree},          // the installer's machine-wide registrations
    {LocalMachine, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", Reach::Container},                // the system's version and settings
    {LocalMachine, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon", Reach::Subtree},        // the logon shell and its programs
    {LocalMachine, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList", Reach::Subtree},     // where every user's profile is
    {LocalMachine, L"SOFTWARE\\Microsoft\\Cryptography", Reach::Subtree},                                // the machine's key and cryptographic providers
    {LocalMachine, L"SOFTWARE\\Policies", Reach::Container},                                             // policies set by administrators
    // The system hive.
    {LocalMachine, L"SYSTEM\\CurrentControlSet\\Control", Reach::Container},                             // drivers and services add their settings here
    {LocalMachine, L"SYSTEM\\CurrentControlSet\\Control\\Session Manager", Reach::Subtree},              // start-up, environment, pending renames
    {LocalMachine, L"SYSTEM\\CurrentControlSet\\Enum", Reach::Subtree},                                  // every device the system knows
    {LocalMachine, L"SYSTEM\\CurrentControlSet\\Services", Reach::Container},                            // every service and driver
    {LocalMachine, L"SYSTEM\\Select", Reach::Subtree},                                                   // which control set starts the system
    {LocalMachine, L"SYSTEM\\MountedDevices", Reach::Subtree},                                           // drive letters of the volumes
    // Hives that are the system's alone.
    {LocalMachine, L"SAM", Reach::Subtree},          // user accounts
    {LocalMachine, L"SECURITY", Reach::Subtree},     // security policy and secrets
    {LocalMachine, L"HARDWARE", Reach::Subtree},     // hardware found at start-up
    {LocalMachine, L"BCD00000000", Reach::Subtree},  // the boot configuration
    // The user's hive.
    {CurrentUser, L"Software\\Microsoft", Reach::Container},                                             // the system's per-user settings
    {CurrentUser, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", Reach::Container},               // programs started at logon
    {CurrentUser, L"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce", Reach::Container},           // programs started once
    {CurrentUser, L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer", Reach::Container},          // the shell's per-user settings
    {CurrentUser, L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", Reach::Subtree},      // the user's folders
    {CurrentUser, L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders", Reach::Subtree}, // the same, unexpanded
    {CurrentUser, L"Software\\Policies", Reach::Container},                                              // policies set by administrators
    {CurrentUser, L"Environment", Reach::Container},                                                     // the user's environment
    {CurrentUser, L"Control Panel", Reach::Container},                                                   // the user's desktop and input settings
    // The classes: the system's lists that products register in, and the classes the shell runs
    // programs and opens shortcuts by.
    {ClassesRoot, L"CLSID", Reach::Container},                                     // every COM class
    {ClassesRoot, L"Interface", Reach::Container},                                 // every COM interface
    {ClassesRoot, L"TypeLib", Reach::Container},                                   // every type library
    {ClassesRoot, L"AppID", Reach::Container},                                     // every COM application
    {ClassesRoot, L"Installer\\Products", Reach::Container},                       // the installer's products
    {ClassesRoot, L"Installer\\Features", Reach::Container},                       // their features
    {ClassesRoot, L"Installer\\UpgradeCodes", Reach::Container},                   // their upgrade codes
    {ClassesRoot, L"Applications", Reach::Container},                              // programs the user can open files with
    {ClassesRoot, L"*\\shell", Reach::Container},                                  // commands on every file
    {ClassesRoot, L"*\\shellex\\ContextMenuHandlers", Reach::Container},           // menu handlers of every file
    {ClassesRoot, L"*\\shellex\\PropertySheetHandlers", Reach::Container},         // property pages of every file
    {ClassesRoot, L"AllFilesystemObjects\\shellex\\ContextMenuHandlers", Reach::Container}, // menu handlers of files and folders
    {ClassesRoot, L"Directory\\shell", Reach::Container},                          // commands on folders
    {ClassesRoot, L"Directory\\shellex\\ContextMenuHandlers", Reach::Container},   // menu handlers of folders
    {ClassesRoot, L"Directory\\Background\\shell", Reach::Container},              // commands on a folder's background
    {ClassesRoot, L"Directory\\Background\\shellex\\ContextMenuHandlers", Reach::Container}, // its menu handlers
    {ClassesRoot, L"Folder\\shell", Reach::Container},                             // commands on shell folders
    {ClassesRoot, L"Folder\\shellex\\ContextMenuHandlers", Reach::Container},      // their menu handlers
    {ClassesRoot, L"Drive\\shell", Reach::Container},                              // commands on drives
    {ClassesRoot, L"Drive\\shellex\\ContextMenuHandlers", Reach::Container},       // their menu handlers
    {ClassesRoot, L".exe", Reach::Container},                                      // what a program file is
    {ClassesRoot, L"exefile\\shell\\open\\command", Reach::Container},             // how every program is started
    {ClassesRoot, L".lnk", Reach::Container},                                      // what a shortcut is
    {ClassesRoot, L"lnkfile\\shellex\\ContextMenuHandlers", Reach::Container},     // how shortcuts are opened, and their handlers
    {ClassesRoot, L".bat", Reach::Container},                                      // batch files
    {ClassesRoot, L"batfile\\shell\\open\\command", Reach::Container},             // how they are run
    {ClassesRoot, L".cmd", Reach::Container},                                      // command scripts
    {ClassesRoot, L"cmdfile\\shell\\open\\command", Reach::Container},             // how they are run
    {ClassesRoot, L".com", Reach::Container},                                      // old program files
    {ClassesRoot, L"comfile\\shell\\open\\command", Reach::Container},             // how they are run
};

// Places inside a subtree protected whole where the installer keeps its bookkeeping of each
// product: an entry below one of them (one product's, one component's, one upgrade code's) may go
// with its keys and values, while the place itself and the rest of the subtree stay. "<SID>"
// stands for any one key name: the user the products are installed for.
struct OpenPlace {
    const wchar_t* root;
    const wchar_t* path;
};
const OpenPlace InstallerBookkeeping[] = {
    {LocalMachine, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer\\UpgradeCodes"},                // the products of each upgrade code
    {LocalMachine, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer\\UserData\\<SID>\\Products"},   // each product, with its cached package
    {LocalMachine, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer\\UserData\\<SID>\\Components"}, // each component, with the products it serves
};

struct ProtectedValue {
    const wchar_t* root;
    const wchar_t* key;
    const wchar_t* name; // null: every value of the key
};

// Values no command deletes, besides every value inside a subtree protected whole and the
// default value of a protected class key.
const ProtectedValue ProtectedValues[] = {
    // The environment every program starts with: the search path, the temporary folders, the
    // Windows folder and the command interpreter.
    {CurrentUser, L"Environment", L"Path"},
    {CurrentUser, L"Environment", L"PATHEXT"},
    {CurrentUser, L"Environment", L"TEMP"},
    {CurrentUser, L"Environment", L"TMP"},
    {CurrentUser, L"Environment", L"windir"},
    {CurrentUser, L"Environment", L"ComSpec"},
    {LocalMachine, L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment", L"Path"},
    {LocalMachine, L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment", L"PATHEXT"},
    {LocalMachine, L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment", L"TEMP"},
    {LocalMachine, L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment", L"TMP"},
    {LocalMachine, L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment", L"windir"},
    {LocalMachine, L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment", L"ComSpec"},
    // Where programs and their shared files are installed, in both views.
    {LocalMachine, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion", L"ProgramFilesDir"},
    {LocalMachine, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion", L"CommonFilesDir"},
    {LocalMachine, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion", L"ProgramFilesDir (x86)"},
    {LocalMachine, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion", L"CommonFilesDir (x86)"},
    {LocalMachine, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion", L"ProgramW6432Dir"},
    {LocalMachine, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion", L"CommonW6432Dir"},
    // The folders of the shell, the user's and the common ones.
    {CurrentUser, L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", nullptr},
    {CurrentUser, L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders", nullptr},
    {LocalMachine, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", nullptr},
    {LocalMachine, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders", nullptr},
};

struct SystemLink {
    const wchar_t* root;
    const wchar_t* path; // empty: the root itself
};

// Where the system keeps registry links of its own, each leading to the same key under another
// spelling: Windows links the current control set to a numbered one and the user's classes to a
// hive of their own; the keys that the two views share are links from the 32-bit view to the
// 64-bit one (under Wine, as in Windows' list of keys shared between the views).
const SystemLink SystemLinks[] = {
    {LocalMachine, L"SYSTEM\\CurrentControlSet"},
    {ClassesRoot, L""}, // HKEY_CURRENT_USER\Software\Classes; HKEY_LOCAL_MACHINE\SOFTWARE\Classes in the 32-bit view
    {ClassesRoot, L"AppID"},
    {ClassesRoot, L"Protocols"},
    {ClassesRoot, L"TypeLib"},
    {LocalMachine, L"SOFTWARE\\Policies"},
    {LocalMachine, L"SOFTWARE\\Registered Applications"},
    {LocalMachine, L"SOFTWARE\\Microsoft\\Clients"},
    {LocalMachine, L"SOFTWARE\\Microsoft\\CTF\\SystemShared"},
    {LocalMachine, L"SOFTWARE\\Microsoft\\CTF\\TIP"},
    {LocalMachine, L"SOFTWARE\\Microsoft\\Cryptography\\Calais\\Current"},
    {LocalMachine, L"SOFTWARE\\Microsoft\\Cryptography\\Calais\\Readers"},
    {LocalMachine, L"SOFTWARE\\Microsoft\\Cryptography\\Services"},
    {LocalMachine, L"SOFTWARE\\Microsoft\\DFS"},
    {LocalMachine, L"SOFTWARE\\Microsoft\\Driver Signing"},
    {LocalMachine, L"SOFTWARE\\Microsoft\\EnterpriseCertificates"},
    {LocalMachine, L"SOFTWARE\\Microsoft\\EventSystem"},
    {LocalMachine, L"SOFTWARE\\Microsoft\\MSMQ"},
    {LocalMachine, L"SOFTWARE\\Microsoft\\Non-Driver Signing"},
    {LocalMachine, L"SOFTWARE\\Microsoft\\Notepad\\DefaultFonts"},
    {LocalMachine, L"SOFTWARE\\Microsoft\\OLE"},
    {LocalMachine, L"SOFTWARE\\Microsoft\\RAS"},
    {LocalMachine, L"SOFTWARE\\Microsoft\\RPC"},
    {LocalMachine, L"SOFTWARE\\Microsoft\\Software\\Microsoft\\Shared Tools\\MSInfo"},
    {LocalMachine, L"SOFTWARE\\Microsoft\\SystemCertificates"},
    {LocalMachine, L"SOFTWARE\\Microsoft\\TermServLicensing"},
    {LocalMachine, L"SOFTWARE\\Microsoft\\Transaction Server"},
    {LocalMachine, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Console"},
    {LocalMachine, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\FontDpi"},
    {LocalMachine, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\FontLink"},
    {LocalMachine, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\FontMapper"},
    {LocalMachine, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes"},
    {LocalMachine, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts"},
    {LocalMachine, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Gre_Initialize"},
    {LocalMachine, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Image File Execution Options"},
    {LocalMachine, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\LanguagePack"},
    {LocalMachine, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\NetworkCards"},
    {LocalMachine, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Perflib"},
    {LocalMachine, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Ports"},
    {LocalMachine, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Print"},
    {LocalMachine, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList"},
    {LocalMachine, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Time Zones"},
    {LocalMachine, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths"},
    {LocalMachine, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Control Panel\\Cursors\\Schemes"},
    {LocalMachine, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\AutoplayHandlers"},
    {LocalMachine, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\DriveIcons"},
    {LocalMachine, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\KindMap"},
    {LocalMachine, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Group Policy"},
    {LocalMachine, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies"},
    {LocalMachine, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\PreviewHandlers"},
    {LocalMachine, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Setup"},
    {LocalMachine, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Telephony\\Locations"},
    {LocalMachine, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Time Zones"},
};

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

std::optional<Components> CanonicalKey(std::wstring_view keyPath)
{
    return Canonical(Split(keyPath));
}

bool SameComponents(const Components& a, const Components& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!EqualsIgnoreCase(a[i], b[i]))
            return false;
    return true;
}

// How `key` (root first) stands to the entry root\path: the number of the entry's components that
// key shares from the start, and whether all of key's own are among them (key is the entry or above
// it) or it goes on below the entry.
enum class Relation { Unrelated, SameOrAbove, Below };

Relation RelationTo(const Components& key, const wchar_t* root, const wchar_t* path)
{
    if (!Is(key[0], root))
        return Relation::Unrelated;
    const Components entry = Split(path);
    const std::size_t shared = std::min(key.size() - 1, entry.size());
    for (std::size_t i = 0; i < shared; ++i)
        if (!EqualsIgnoreCase(key[i + 1], entry[i]))
            return Relation::Unrelated;
    return key.size() - 1 <= entry.size() ? Relation::SameOrAbove : Relation::Below;
}

// True when key lies below one of the installer's bookkeeping places (not the place itself).
bool IsInstallerBookkeepingEntry(const Components& key)
{
    for (const OpenPlace& place : InstallerBookkeeping) {
        if (!Is(key[0], place.root))
            continue;
        const Components parts = Split(place.path);
        bool matches = key.size() - 1 > parts.size();
        for (std::size_t i = 0; matches && i < parts.size(); ++i)
            matches = parts[i] == L"<SID>" || EqualsIgnoreCase(key[i + 1], parts[i]);
        if (matches)
            return true;
    }
    return false;
}

bool IsInProtectedSubtree(const Components& key)
{
    if (IsInstallerBookkeepingEntry(key))
        return false;
    for (const ProtectedKey& entry : ProtectedKeys)
        if (entry.reach == Reach::Subtree && RelationTo(key, entry.root, entry.path) != Relation::Unrelated &&
            key.size() - 1 >= Split(entry.path).size())
            return true;
    return false;
}

bool IsProtected(const Components& key)
{
    if (key.size() == 1)
        return true; // a hive root
    const bool bookkeeping = IsInstallerBookkeepingEntry(key);
    for (const ProtectedKey& entry : ProtectedKeys) {
        const Relation relation = RelationTo(key, entry.root, entry.path);
        if (relation == Relation::SameOrAbove ||
            (relation == Relation::Below && entry.reach == Reach::Subtree && !bookkeeping))
            return true;
    }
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
    const std::optional<Components> key = CanonicalKey(keyPath);
    return !key || IsProtected(*key);
}

bool IsProtectedRegistryValue(std::wstring_view keyPath, std::wstring_view valueName)
{
    const std::optional<Components> key = CanonicalKey(keyPath);
    if (!key)
        return true;
    if (IsInProtectedSubtree(*key))
        return true;
    if (valueName.empty() && Is((*key)[0], ClassesRoot) && IsProtected(*key))
        return true;
    for (const ProtectedValue& entry : ProtectedValues) {
        const std::optional<Components> listed = Canonical(Split(std::wstring(entry.root) + L"\\" + entry.key));
        if (listed && SameComponents(*key, *listed) && (entry.name == nullptr || EqualsIgnoreCase(valueName, entry.name)))
            return true;
    }
    return false;
}

bool IsSystemRegistryLink(std::wstring_view linkPath, std::wstring_view targetPath)
{
    const std::optional<Components> link = CanonicalKey(linkPath);
    const std::optional<Components> target = CanonicalKey(targetPath);
    if (!link || !target || !SameComponents(*link, *target))
        return false;
    for (const SystemLink& entry : SystemLinks) {
        Components place{entry.root};
        for (std::wstring& part : Split(entry.path))
            place.push_back(std::move(part));
        if (SameComponents(*link, place))
            return true;
    }
    return false;
}

std::optional<std::wstring> KeyPathOfKernelName(std::wstring_view kernelName)
{
    struct KernelRoot {
        const wchar_t* prefix;
        const wchar_t* root;
    };
    static const KernelRoot Roots[] = {{L"\\REGISTRY\\MACHINE", LocalMachine}, {L"\\REGISTRY\\USER", Users}};
    for (const KernelRoot& entry : Roots) {
        const std::wstring_view prefix(entry.prefix);
        if (kernelName.size() > prefix.size() + 1 && EqualsIgnoreCase(kernelName.substr(0, prefix.size()), prefix) &&
            kernelName[prefix.size()] == L'\\')
            return std::wstring(entry.root) + std::wstring(kernelName.substr(prefix.size()));
    }
    return std::nullopt;
}

std::vector<ProtectedRegistryKeyEntry> ProtectedRegistryKeyTable()
{
    std::vector<ProtectedRegistryKeyEntry> keys;
    for (const ProtectedKey& entry : ProtectedKeys)
        keys.push_back({std::wstring(entry.root) + L"\\" + entry.path, entry.reach == Reach::Subtree});
    return keys;
}
