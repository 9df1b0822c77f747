#include "tests/support/registry_fixture.h"

#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <sddl.h>

#include <cstring>

namespace {

REGSAM ViewFlag(View view)
{
    return view == View::Wow64_64 ? KEY_WOW64_64KEY : 0;
}

UniqueRegKey CreateKey(HKEY root, const std::wstring& key, View view)
{
    UniqueRegKey created;
    const LONG status = RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | ViewFlag(view), nullptr,
                                        created.put(), nullptr);
    EXPECT_EQ(status, ERROR_SUCCESS) << "cannot create " << ToUtf8(key);
    return created;
}

// The value's bytes and type; empty when it cannot be read.
std::optional<std::string> QueryValue(HKEY root, const std::wstring& key, const std::wstring& name, View view,
                                      DWORD& type)
{
    const UniqueRegKey opened = OpenRegKey(root, key, KEY_READ, view);
    if (!opened)
        return std::nullopt;
    std::string data(4096, '\0');
    DWORD size = static_cast<DWORD>(data.size());
    if (RegQueryValueExW(opened.get(), name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&data[0]), &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    data.resize(size);
    return data;
}

} // namespace

UniqueRegKey OpenRegKey(HKEY root, const std::wstring& key, REGSAM access, View view)
{
    UniqueRegKey opened;
    if (RegOpenKeyExW(root, key.c_str(), 0, access | ViewFlag(view), opened.put()) != ERROR_SUCCESS)
        opened.reset();
    return opened;
}

void SetRegBytes(HKEY root, const std::wstring& key, const std::wstring& name, DWORD type, const void* data,
                 DWORD size, View view)
{
    if (const UniqueRegKey created = CreateKey(root, key, view))
        RegSetValueExW(created.get(), name.c_str(), 0, type, static_cast<const BYTE*>(data), size);
}

void SetRegString(HKEY root, const std::wstring& key, const std::wstring& name, const std::wstring& value, View view)
{
    SetRegBytes(root, key, name, REG_SZ, value.c_str(), static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)), view);
}

void SetRegDword(HKEY root, const std::wstring& key, const std::wstring& name, DWORD value, View view)
{
    SetRegBytes(root, key, name, REG_DWORD, &value, sizeof(value), view);
}

void CreateRegKey(HKEY root, const std::wstring& key, View view)
{
    CreateKey(root, key, view);
}

bool RegKeyExists(HKEY root, const std::wstring& key, View view)
{
    return static_cast<bool>(OpenRegKey(root, key, KEY_READ, view));
}

std::optional<std::wstring> GetRegString(HKEY root, const std::wstring& key, const std::wstring& name, View view)
{
    DWORD type = 0;
    const std::optional<std::string> data = QueryValue(root, key, name, view, type);
    if (!data || (type != REG_SZ && type != REG_EXPAND_SZ))
        return std::nullopt;
    const std::wstring text = DecodeUtf16(*data);
    return text.substr(0, text.find(L'\0')); // up to the terminator
}

std::optional<DWORD> GetRegDword(HKEY root, const std::wstring& key, const std::wstring& name, View view)
{
    DWORD type = 0;
    const std::optional<std::string> data = QueryValue(root, key, name, view, type);
    if (!data || type != REG_DWORD || data->size() != sizeof(DWORD))
        return std::nullopt;
    DWORD value = 0;
    std::memcpy(&value, data->data(), sizeof(value));
    return value;
}

void DeleteRegistryValue(HKEY root, const std::wstring& key, const std::wstring& name, View view)
{
    if (const UniqueRegKey opened = OpenRegKey(root, key, KEY_SET_VALUE, view))
        RegDeleteValueW(opened.get(), name.c_str());
}

void SetKeyDacl(HKEY root, const std::wstring& key, const wchar_t* sddl, View view)
{
    const UniqueRegKey opened = OpenRegKey(root, key, READ_CONTROL | WRITE_DAC, view);
    ASSERT_TRUE(opened);
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr));
    EXPECT_EQ(RegSetKeySecurity(opened.get(), DACL_SECURITY_INFORMATION, descriptor), ERROR_SUCCESS);
    LocalFree(descriptor);
}

void DeleteRegTree(HKEY root, const std::wstring& key, View view)
{
    const UniqueRegKey opened = OpenRegKey(root, key, KEY_ALL_ACCESS, view);
    if (!opened)
        return;
    wchar_t child[256];
    for (;;) {
        DWORD length = 256;
        if (RegEnumKeyExW(opened.get(), 0, child, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        const std::wstring before = child;
        DeleteRegTree(opened.get(), child, view);
        length = 256;
        if (RegEnumKeyExW(opened.get(), 0, child, &length, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
            before == child)
            break; // could not be deleted
    }
    RegDeleteKeyExW(root, key.c_str(), ViewFlag(view), 0);
}
