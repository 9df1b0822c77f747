#include "tests/support/registry_fixture.h"

#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <sddl.h>

#include <cstring>
#include <vector>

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

std::wstring KernelKeyName(HKEY root, const std::wstring& key)
{
    if (root == HKEY_LOCAL_MACHINE)
        return L"\\REGISTRY\\MACHINE\\" + key;
    UniqueHandle token;
    EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put()));
    std::vector<BYTE> buffer(256);
    DWORD size = 0;
    EXPECT_TRUE(GetTokenInformation(token.get(), TokenUser, buffer.data(), static_cast<DWORD>(buffer.size()), &size));
    LPWSTR sid = nullptr;
    EXPECT_TRUE(ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &sid));
    const std::wstring name = L"\\REGISTRY\\USER\\" + std::wstring(sid ? sid : L"") + L"\\" + key;
    LocalFree(sid);
    return name;
}

void CreateRegistryLink(HKEY root, const std::wstring& link, const std::wstring& target, View view)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(root, link.c_str(), 0, nullptr, REG_OPTION_CREATE_LINK | REG_OPTION_VOLATILE,
                              KEY_ALL_ACCESS | KEY_CREATE_LINK | ViewFlag(view), nullptr, &key, nullptr),
              ERROR_SUCCESS)
        << ToUtf8(link);
    const UniqueRegKey owned(key);
    ASSERT_EQ(RegSetValueExW(key, L"SymbolicLinkValue", 0, REG_LINK, reinterpret_cast<const BYTE*>(target.data()),
                             static_cast<DWORD>(target.size() * sizeof(wchar_t))),
              ERROR_SUCCESS);
}

bool IsRegistryLink(HKEY root, const std::wstring& link, View view)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, link.c_str(), REG_OPTION_OPEN_LINK, KEY_QUERY_VALUE | ViewFlag(view), &key) != ERROR_SUCCESS)
        return false;
    const UniqueRegKey owned(key);
    DWORD type = REG_NONE;
    return RegQueryValueExW(key, L"SymbolicLinkValue", nullptr, &type, nullptr, nullptr) == ERROR_SUCCESS &&
        type == REG_LINK;
}

void DeleteRegistryLink(HKEY root, const std::wstring& link, View view)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, link.c_str(), REG_OPTION_OPEN_LINK, DELETE | ViewFlag(view), &key) != ERROR_SUCCESS)
        return;
    const UniqueRegKey owned(key);
    using DeleteKeyFunction = LONG(NTAPI*)(HANDLE key);
    const auto deleteKey = LibraryFunction<DeleteKeyFunction>(GetModuleHandleW(L"ntdll.dll"), "NtDeleteKey");
    ASSERT_NE(deleteKey, nullptr);
    EXPECT_EQ(deleteKey(key), 0) << ToUtf8(link);
}
