#include "registry/registry_key.h"

#include <vector>

RegistryKey RegistryKey::Open(HKEY parent, const std::wstring& subKey, REGSAM access, RegistryView view)
{
    RegistryKey key;
    key.view_ = view;
    if (parent == nullptr)
        return key;
    HKEY opened = nullptr;
    if (RegOpenKeyExW(parent, subKey.c_str(), 0, access | view.accessFlag(), &opened) == ERROR_SUCCESS)
        key.key_.reset(opened);
    return key;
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

bool RegistryKey::deleteValue(const std::wstring& name) const
{
    return RegDeleteValueW(get(), name.c_str()) == ERROR_SUCCESS;
}
