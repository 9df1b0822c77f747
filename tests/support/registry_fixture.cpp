#include "tests/support/registry_fixture.h"

#include "tests/support/test_files.h"

#include <gtest/gtest.h>

namespace {

REGSAM ViewFlag(View view)
{
    return view == View::Wow64_64 ? KEY_WOW64_64KEY : 0;
}

HKEY CreateKey(HKEY root, const std::wstring& key, View view)
{
    HKEY opened = nullptr;
    const LONG status = RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | ViewFlag(view), nullptr,
                                        &opened, nullptr);
    EXPECT_EQ(status, ERROR_SUCCESS) << "cannot create " << ToUtf8(key);
    return opened;
}

} // namespace

void SetRegString(HKEY root, const std::wstring& key, const std::wstring& name, const std::wstring& value, View view)
{
    const HKEY opened = CreateKey(root, key, view);
    if (opened == nullptr)
        return;
    RegSetValueExW(opened, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(opened);
}

void SetRegDword(HKEY root, const std::wstring& key, const std::wstring& name, DWORD value, View view)
{
    const HKEY opened = CreateKey(root, key, view);
    if (opened == nullptr)
        return;
    RegSetValueExW(opened, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    RegCloseKey(opened);
}

void CreateRegKey(HKEY root, const std::wstring& key, View view)
{
    const HKEY opened = CreateKey(root, key, view);
    if (opened != nullptr)
        RegCloseKey(opened);
}

bool RegKeyExists(HKEY root, const std::wstring& key, View view)
{
    HKEY opened = nullptr;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ | ViewFlag(view), &opened) != ERROR_SUCCESS)
        return false;
    RegCloseKey(opened);
    return true;
}

std::optional<std::wstring> GetRegString(HKEY root, const std::wstring& key, const std::wstring& name, View view)
{
    HKEY opened = nullptr;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ | ViewFlag(view), &opened) != ERROR_SUCCESS)
        return std::nullopt;
    wchar_t data[2048] = {};
    DWORD size = sizeof(data) - sizeof(wchar_t);
    DWORD type = 0;
    const LONG status = RegQueryValueExW(opened, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(opened);
    if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ))
        return std::nullopt;
    return std::wstring(data);
}

std::optional<DWORD> GetRegDword(HKEY root, const std::wstring& key, const std::wstring& name, View view)
{
    HKEY opened = nullptr;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ | ViewFlag(view), &opened) != ERROR_SUCCESS)
        return std::nullopt;
    DWORD data = 0;
    DWORD size = sizeof(data);
    DWORD type = 0;
    const LONG status = RegQueryValueExW(opened, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&data), &size);
    RegCloseKey(opened);
    if (status != ERROR_SUCCESS || type != REG_DWORD)
        return std::nullopt;
    return data;
}

void DeleteRegTree(HKEY root, const std::wstring& key, View view)
{
    HKEY opened = nullptr;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_ALL_ACCESS | ViewFlag(view), &opened) != ERROR_SUCCESS)
        return;
    wchar_t child[256];
    for (;;) {
        DWORD length = 256;
        if (RegEnumKeyExW(opened, 0, child, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        const std::wstring before = child;
        DeleteRegTree(opened, child, view);
        length = 256;
        if (RegEnumKeyExW(opened, 0, child, &length, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
            before == child)
            break; // could not be deleted
    }
    RegCloseKey(opened);
    RegDeleteKeyExW(root, key.c_str(), ViewFlag(view), 0);
}
