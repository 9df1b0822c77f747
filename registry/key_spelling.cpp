#include "registry/key_spelling.h"

#include "base/text.h"

#include <vector>

namespace {

using Components = KeyComponents;
using CanonicalRoot::ClassesRoot;
using CanonicalRoot::CurrentUser;
using CanonicalRoot::LocalMachine;
using CanonicalRoot::SystemUser;
using CanonicalRoot::Users;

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
    return SplitKeyPath(path);
}

bool Is(const std::wstring& part, const wchar_t* name)
{
    return EqualsIgnoreCase(part, name);
}

bool EndsWithIgnoreCase(std::wstring_view text, std::wstring_view suffix)
{
    return text.size() >= suffix.size() && EqualsIgnoreCase(text.substr(text.size() - suffix.size()), suffix);
}

// The hives of the system's own accounts: the default profile the logon screen runs with, and the
// local system, local service and network service accounts.
bool IsSystemAccountHive(const std::wstring& name)
{
    for (const wchar_t* account : {L".DEFAULT", L"S-1-5-18", L"S-1-5-19", L"S-1-5-20"})
        if (Is(name, account))
            return true;
    return false;
}

std::optional<Components> Canonical(const Components& path)
{
    if (path.empty())
        return std::nullopt;
    Components parts;
    std::size_t rest = 1;
    if (Is(path[0], Users) && path.size() > 1) {
        parts.push_back(EndsWithIgnoreCase(path[1], L"_Classes") ? ClassesRoot
                        : IsSystemAccountHive(path[1])           ? SystemUser
                                                                 : CurrentUser);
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
    const bool userClasses =
        (Is(parts[0], CurrentUser) || Is(parts[0], SystemUser)) && parts.size() > 2 && Is(parts[1], L"Software");
    if ((machineClasses || userClasses) && Is(parts[2], L"Classes")) {
        parts.erase(parts.begin(), parts.begin() + 2);
        parts[0] = ClassesRoot;
    }
    if (Is(parts[0], LocalMachine) && parts.size() > 2 && Is(parts[1], L"SYSTEM") && parts[2].size() == 13 &&
        EqualsIgnoreCase(parts[2].substr(0, 10), L"ControlSet"))
        parts[2] = L"CurrentControlSet";
    return parts;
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

} // namespace

std::vector<std::wstring> SplitKeyPath(std::wstring_view path)
{
    std::vector<std::wstring> parts;
    std::size_t from = 0;
    while (from <= path.size()) {
        const std::size_t slash = std::min(path.find(L'\\', from), path.size());
        if (slash > from)
            parts.emplace_back(path.substr(from, slash - from));
        from = slash + 1;
    }
    return parts;
}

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

std::optional<KeyComponents> CanonicalKey(std::wstring_view keyPath)
{
    return Canonical(Split(keyPath));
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
