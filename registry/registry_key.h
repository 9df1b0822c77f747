#pragma once
// An open registry key that knows the view it was opened in: its children are opened, and its
// subkeys deleted, in that same view.
#include "base/handles.h"

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

using RegDeleteKeyExFunction = LONG(WINAPI*)(HKEY key, LPCWSTR subKey, REGSAM samDesired, DWORD reserved);

// Another user's hives, as HKEY_CURRENT_USER leads to them while a run works in that user's
// profile: open keys owned elsewhere, the paths their keys are listed and saved under, and the
// files they are loaded from when the user is not logged on.
struct UserHiveRoots {
    std::wstring sid;
    HKEY user = nullptr;       // HKEY_USERS\<SID>, or the profile's NTUSER.DAT loaded by the tool
    HKEY classes = nullptr;    // the user's classes (UsrClass.dat); null when there are none to open
    std::wstring userPath;     // "HKEY_USERS\<SID>"
    std::wstring classesPath;  // "HKEY_USERS\<SID>_Classes", or the user's Software\Classes key
    std::wstring userFile;     // ...\NTUSER.DAT
    std::wstring classesFile;  // ...\UsrClass.dat
};

// The view decision, taken once by RunContext::registryView and carried from then on.
class RegistryView {
public:
    RegistryView() = default; // the process's own (redirected) view
    // The 64-bit view; the looked-up RegDeleteKeyExW it is made with shows that the system has one.
    static RegistryView SixtyFourBit(RegDeleteKeyExFunction deleteKeyEx) { return RegistryView(deleteKeyEx); }

    bool is64Bit() const { return deleteKeyEx_ != nullptr; }
    // KEY_WOW64_64KEY in the 64-bit view, nothing otherwise.
    REGSAM accessFlag() const { return is64Bit() ? KEY_WOW64_64KEY : 0; }

    // The same view with HKEY_CURRENT_USER meaning another user's hives (null: the tool's own user).
    RegistryView forUser(const UserHiveRoots* user) const
    {
        RegistryView view = *this;
        view.user_ = user;
        return view;
    }
    const UserHiveRoots* user() const { return user_; }

private:
    explicit RegistryView(RegDeleteKeyExFunction deleteKeyEx) : deleteKeyEx_(deleteKeyEx) {}
    RegDeleteKeyExFunction deleteKeyEx_ = nullptr;
    const UserHiveRoots* user_ = nullptr;
};

// One value as enumeration returns it.
struct RegistryValue {
    bool fits = true; // false: the name or the data did not fit the buffers, and both are left empty
    std::wstring name;
    DWORD type = REG_NONE;
    std::vector<BYTE> data; // as many bytes as the registry returned

    // REG_SZ and REG_EXPAND_SZ data as text, up to its first terminator; empty for other types.
    std::optional<std::wstring> text() const;
};

// An open key that also knows its full path ("HKEY_LOCAL_MACHINE\SOFTWARE\..."), by which the
// changes made in it are listed and saved. Keys are opened one path component at a time, each
// relative to its parent's handle and as itself (REG_OPTION_OPEN_LINK): a registry link is
// followed only where the system keeps links of its own (IsSystemRegistryLink).
class RegistryKey {
public:
    RegistryKey() = default;
    // A root key (HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS) in the
    // view, not closed by this owner; empty for any other handle. In a view for another user,
    // HKEY_CURRENT_USER is that user's hive, and only its keys carry the user on.
    static RegistryKey Root(HKEY root, RegistryView view);
    // The root key that root\subKey lies in, with the subkey path below it: in a view for another
    // user, HKEY_CURRENT_USER\Software\Classes and what lies below it are in that user's classes
    // hive (an empty root when the user has none). Every other path stays below its own root.
    struct Located;
    static Located Locate(HKEY root, std::wstring_view subKey, RegistryView view);
    // Opens root\subKey with the access mask plus the view's flag; empty on failure.
    static RegistryKey Open(HKEY root, const std::wstring& subKey, REGSAM access, RegistryView view);
    // Opens the key at a full path as path() names keys: below the hives of the view's user from
    // their own handles, any other path below its root key.
    static RegistryKey OpenPath(std::wstring_view keyPath, REGSAM access, RegistryView view);

    explicit operator bool() const { return handle_ != nullptr; }
    HKEY get() const { return handle_; }
    RegistryView view() const { return view_; }
    const std::wstring& path() const { return path_; }

    // The key at this path below this one (several components allowed), with the access mask plus
    // the view's flag; empty when it cannot be opened or when a link on the way, or the key
    // itself, is a link that is not the system's own.
    RegistryKey openChild(const std::wstring& name, REGSAM access) const;
    // The child of this one name itself, a registry link included: the link, not the key it leads
    // to. A link has no subkeys of its own, and deleting it through this handle removes the link.
    RegistryKey openChildOrLink(const std::wstring& name, REGSAM access) const;
    // True for a key opened as itself that is a registry link.
    bool isLink() const { return link_; }
    // The key path a link leads to; empty for a key that is no link, or a target outside the
    // four root keys.
    const std::optional<std::wstring>& linkTarget() const { return linkTarget_; }

    // The name of subkey `index` (up to 255 characters, the longest a key name can be); an empty
    // name for one the system reports too long; nothing when enumeration ends.
    std::optional<std::wstring> subKeyName(DWORD index) const;
    // The same with the listing's status: ERROR_NO_MORE_ITEMS once the listing has ended, another
    // error when the key cannot be listed.
    std::optional<std::wstring> subKeyName(DWORD index, LONG& status) const;
    // A string value read into a zero-filled buffer of maxBytes; empty when absent or larger.
    std::optional<std::wstring> readString(const std::wstring& name, DWORD maxBytes) const;
    bool hasValue(const std::wstring& name) const;
    // Value `index`, its name read into nameChars characters (the terminator included) and its
    // data into dataBytes; nothing when enumeration ends.
    std::optional<RegistryValue> valueAt(DWORD index, DWORD nameChars, DWORD dataBytes) const;

private:
    // One component, opened with the options; the link test needs the value-query right, which is
    // asked for too and left out only when the key refuses it (the key is then taken as no link:
    // opened as itself, it still leads nowhere).
    RegistryKey openStep(const std::wstring& name, REGSAM access, DWORD options) const;

    UniqueRegKey owned_; // empty for a root key
    HKEY handle_ = nullptr;
    RegistryView view_;
    std::wstring path_;
    bool link_ = false;
    std::optional<std::wstring> linkTarget_;
};

struct RegistryKey::Located {
    RegistryKey root;
    std::wstring subKey;
};
