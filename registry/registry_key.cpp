#include "registry/registry_key.h"

#include "base/text.h"
#include "registry/key_spelling.h"
#include "registry/registry_path.h"

#include <algorithm>
#include <cstring>

namespace {

// The rest of subKey after a leading "Software\Classes" (any letter case, any backslashes
// between and around), or nothing when it does not begin with that key.
std::optional<std::wstring_view> BelowUserClasses(std::wstring_view subKey)
{
    const auto skipSeparators = [&subKey] {
        while (!subKey.empty() && subKey.front() == L'\\')
            subKey.remove_prefix(1);
    };
    for (const std::wstring_view part : {std::wstring_view(L"Software"), std::wstring_view(L"Classes")}) {
        skipSeparators();
        const std::wstring_view next = subKey.substr(0, subKey.find(L'\\'));
        if (!EqualsIgnoreCase(next, part))
            return std::nullopt;
        subKey.remove_prefix(next.size());
    }
    skipSeparators();
    return subKey;
}

} // namespace

RegistryKey RegistryKey::Root(HKEY root, RegistryView view)
{
    RegistryKey key;
    const UserHiveRoots* user = view.user();
    if (root == HKEY_CURRENT_USER && user != nullptr) {
        key.view_ = view;
        key.handle_ = user->user;
        key.path_ = user->userPath;
        return key;
    }
    key.view_ = view.forUser(nullptr);
    if (const wchar_t* name = RootKeyName(root)) {
        key.handle_ = root;
        key.path_ = name;
    }
    return key;
}

RegistryKey::Located RegistryKey::Locate(HKEY root, std::wstring_view subKey, RegistryView view)
{
    const UserHiveRoots* user = view.user();
    if (root == HKEY_CURRENT_USER && user != nullptr) {
        if (const std::optional<std::wstring_view> below = BelowUserClasses(subKey)) {
            Located located{RegistryKey(), std::wstring(*below)};
            located.root.view_ = view;
            if (user->classes != nullptr) {
                located.root.handle_ = user->classes;
                located.root.path_ = user->classesPath;
            }
            return located;
        }
    }
    return Located{Root(root, view), std::wstring(subKey)};
}

RegistryKey RegistryKey::Open(HKEY root, const std::wstring& subKey, REGSAM access, RegistryView view)
{
    const Located located = Locate(root, subKey, view);
    return located.root.openChild(located.subKey, access);
}

RegistryKey RegistryKey::OpenPath(std::wstring_view keyPath, REGSAM access, RegistryView view)
{
    const auto below = [&keyPath](const std::wstring& prefix) -> std::optional<std::wstring> {
        if (prefix.empty() || keyPath.size() < prefix.size() || !EqualsIgnoreCase(keyPath.substr(0, prefix.size()), prefix))
            return std::nullopt;
        if (keyPath.size() == prefix.size())
            return std::wstring();
        if (keyPath[prefix.size()] != L'\\')
            return std::nullopt;
        return std::wstring(keyPath.substr(prefix.size() + 1));
    };
    if (const UserHiveRoots* user = view.user()) {
        for (const auto& [handle, prefix] : {std::make_pair(user->classes, user->classesPath), std::make_pair(user->user, user->userPath)}) {
            const std::optional<std::wstring> rest = below(prefix);
            if (handle == nullptr || !rest)
                continue;
            RegistryKey root;
            root.view_ = view;
            root.handle_ = handle;
            root.path_ = prefix;
            return root.openChild(*rest, access);
        }
    }
    const std::size_t slash = keyPath.find(L'\\');
    const HKEY root = RootKeyFromName(keyPath.substr(0, slash));
    if (root == nullptr || slash == std::wstring_view::npos)
        return RegistryKey();
    return Root(root, view.forUser(nullptr)).openChild(std::wstring(keyPath.substr(slash + 1)), access);
}

namespace {

constexpr const wchar_t* LinkValueName = L"SymbolicLinkValue";

// The kernel name a registry link leads to, from its own value; nothing when the key is no link.
std::optional<std::wstring> KernelLinkTarget(HKEY key, bool& isLink)
{
    // A kernel key name fits 32,767 characters; the target of a link is far shorter in practice.
    std::vector<wchar_t> target(1024, L'\0');
    DWORD type = REG_NONE;
    DWORD size = static_cast<DWORD>((target.size() - 1) * sizeof(wchar_t));
    const LONG status = RegQueryValueExW(key, LinkValueName, nullptr, &type, reinterpret_cast<BYTE*>(target.data()), &size);
    isLink = (status == ERROR_SUCCESS || status == ERROR_MORE_DATA) && type == REG_LINK;
    if (!isLink || status != ERROR_SUCCESS)
        return std::nullopt;
    std::wstring name(target.data(), size / sizeof(wchar_t));
    return name.substr(0, name.find(L'\0'));
}

} // namespace

RegistryKey RegistryKey::openStep(const std::wstring& name, REGSAM access, DWORD options) const
{
    RegistryKey child;
    child.view_ = view_;
    if (handle_ == nullptr)
        return child;
    HKEY opened = nullptr;
    bool classified = true;
    LONG status = RegOpenKeyExW(handle_, name.c_str(), options, access | KEY_QUERY_VALUE | view_.accessFlag(), &opened);
    if (status == ERROR_ACCESS_DENIED && (access & KEY_QUERY_VALUE) != KEY_QUERY_VALUE) {
        classified = false;
        status = RegOpenKeyExW(handle_, name.c_str(), options, access | view_.accessFlag(), &opened);
    }
    if (status != ERROR_SUCCESS)
        return child;
    child.owned_.reset(opened);
    child.handle_ = opened;
    child.path_ = name.empty() ? path_ : path_ + L"\\" + name;
    if (classified && (options & REG_OPTION_OPEN_LINK) != 0) {
        const std::optional<std::wstring> target = KernelLinkTarget(opened, child.link_);
        if (target)
            child.linkTarget_ = KeyPathOfKernelName(*target);
    }
    return child;
}

RegistryKey RegistryKey::openChildOrLink(const std::wstring& name, REGSAM access) const
{
    return openStep(name, access, REG_OPTION_OPEN_LINK);
}

RegistryKey RegistryKey::openChild(const std::wstring& name, REGSAM access) const
{
    if (name.empty())
        return openStep(name, access, 0); // this key again
    const std::vector<std::wstring> components = SplitKeyPath(name);
    RegistryKey step;
    const RegistryKey* parent = this;
    for (std::size_t i = 0; i < components.size(); ++i) {
        // The keys on the way are only passed through; the last one gets the access asked for.
        const REGSAM stepAccess = i + 1 == components.size() ? access : KEY_QUERY_VALUE;
        RegistryKey next = parent->openStep(components[i], stepAccess, REG_OPTION_OPEN_LINK);
        if (next.isLink()) {
            if (!next.linkTarget_ || !IsSystemRegistryLink(next.path_, *next.linkTarget_))
                return RegistryKey();
            next = parent->openStep(components[i], stepAccess, 0);
        }
        if (!next)
            return RegistryKey();
        step = std::move(next);
        parent = &step;
    }
    return step;
}

std::optional<std::wstring> RegistryKey::subKeyName(DWORD index) const
{
    LONG status = ERROR_SUCCESS;
    return subKeyName(index, status);
}

std::optional<std::wstring> RegistryKey::subKeyName(DWORD index, LONG& status) const
{
    // Key names are at most 255 characters: with the terminator every name fits.
    wchar_t name[256] = {};
    DWORD length = 256;
    status = RegEnumKeyExW(get(), index, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_MORE_DATA)
        return std::wstring();
    if (status != ERROR_SUCCESS)
        return std::nullopt;
    return std::wstring(name, length);
}

std::optional<std::wstring> RegistryKey::readString(const std::wstring& name, DWORD maxBytes) const
{
    if (handle_ == nullptr)
        return std::nullopt; // a key that did not open has no values
    // One spare character keeps the text terminated when the value fills the buffer.
    std::vector<wchar_t> buffer(maxBytes / sizeof(wchar_t) + 1, L'\0');
    DWORD size = maxBytes;
    if (RegQueryValueExW(get(), name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(buffer.data()), &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    return std::wstring(buffer.data());
}

bool RegistryKey::hasValue(const std::wstring& name) const
{
    return RegQueryValueExW(get(), name.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

std::optional<RegistryValue> RegistryKey::valueAt(DWORD index, DWORD nameChars, DWORD dataBytes) const
{
    std::vector<wchar_t> name(nameChars, L'\0');
    RegistryValue value;
    value.data.assign(dataBytes, 0);
    DWORD nameLength = nameChars;
    DWORD size = dataBytes;
    const LONG status =
        RegEnumValueW(get(), index, name.data(), &nameLength, nullptr, &value.type, value.data.data(), &size);
    // A name or data too large for its buffer is one value passed over, not the end of the list.
    if (status == ERROR_MORE_DATA)
        return RegistryValue{false, {}, REG_NONE, {}};
    if (status != ERROR_SUCCESS)
        return std::nullopt;
    value.name.assign(name.data(), nameLength);
    value.data.resize(size < dataBytes ? size : dataBytes);
    return value;
}

std::optional<std::wstring> RegistryValue::text() const
{
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        return std::nullopt;
    std::wstring text(data.size() / sizeof(wchar_t), L'\0');
    if (!text.empty())
        std::memcpy(&text[0], data.data(), text.size() * sizeof(wchar_t));
    return text.substr(0, text.find(L'\0'));
}
