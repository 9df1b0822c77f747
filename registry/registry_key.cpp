#include "registry/registry_key.h"

#include "registry/registry_path.h"

#include <vector>

RegistryKey RegistryKey::Root(HKEY root, RegistryView view)
{
    RegistryKey key;
    key.view_ = view;
    if (const wchar_t* name = RootKeyName(root)) {
        key.handle_ = root;
        key.path_ = name;
    }
    return key;
}

RegistryKey RegistryKey::openChild(const std::wstring& name, REGSAM access) const
{
    RegistryKey child;
    child.view_ = view_;
    if (handle_ == nullptr)
        return child;
    HKEY opened = nullptr;
    if (RegOpenKeyExW(handle_, name.c_str(), 0, access | view_.accessFlag(), &opened) == ERROR_SUCCESS) {
        child.owned_.reset(opened);
        child.handle_ = opened;
        child.path_ = name.empty() ? path_ : path_ + L"\\" + name;
    }
    return child;
}

std::optional<std::wstring> RegistryKey::subKeyName(DWORD index) const
{
    // Key names are at most 255 characters: with the terminator every name fits.
    wchar_t name[256] = {};
    DWORD length = 256;
    const LONG status = RegEnumKeyExW(get(), index, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_MORE_DATA)
        return std::wstring();
    if (status != ERROR_SUCCESS)
        return std::nullopt;
    return std::wstring(name, length);
}

std::optional<std::wstring> RegistryKey::readString(const std::wstring& name, DWORD maxBytes) const
{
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
