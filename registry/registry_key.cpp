#include "registry/registry_key.h"

#include <cstring>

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
    wchar_t name[256] = {};
    DWORD length = 255;
    const LONG status = RegEnumKeyExW(get(), index, name, &length, nullptr, nullptr, nullptr, nullptr);
    // A name of 255 characters leaves no room for the terminator; the enumeration goes on past it.
    if (status == ERROR_MORE_DATA)
        return std::wstring();
    if (status != ERROR_SUCCESS)
        return std::nullopt;
    return std::wstring(name, length);
}

std::optional<std::wstring> RegistryKey::readString(const std::wstring& name, DWORD maxBytes) const
{
    if (!key_)
        return std::nullopt;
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

bool RegistryKey::setString(const std::wstring& name, const std::wstring& text) const
{
    const DWORD bytes = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
    return RegSetValueExW(get(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), bytes) ==
           ERROR_SUCCESS;
}

std::optional<RegistryValue> RegistryKey::valueAt(DWORD index, DWORD nameChars, DWORD dataBytes) const
{
    std::vector<wchar_t> name(nameChars, L'\0');
    RegistryValue value;
    value.data.assign(dataBytes, 0);
    DWORD nameLength = nameChars;
    DWORD size = dataBytes;
    const LONG status = RegEnumValueW(get(), index, name.data(), &nameLength, nullptr, &value.type,
                                      value.data.data(), &size);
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
