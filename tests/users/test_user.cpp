#include "tests/users/test_user.h"

#include "registry/user_hive.h"
#include "tests/support/registry_fixture.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const std::wstring ProfileList = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\";

// A number of the test's own, so that tests side by side never share a SID.
unsigned long NameHash(const std::wstring& text)
{
    unsigned long hash = 5381;
    for (wchar_t c : text)
        hash = (hash * 33 + c) % 1000000007UL;
    return hash;
}

void SaveKey(const std::wstring& key, const std::wstring& file)
{
    CreateRegKey(HKEY_CURRENT_USER, key);
    const UniqueRegKey opened = OpenRegKey(HKEY_CURRENT_USER, key, KEY_READ);
    ASSERT_TRUE(opened);
    DeleteFileW(file.c_str());
    CreateFolders(file.substr(0, file.rfind(L'\\')));
    const HivePrivileges privileges;
    ASSERT_EQ(RegSaveKeyW(opened.get(), file.c_str(), nullptr), ERROR_SUCCESS) << ToUtf8(file);
}

std::vector<std::wstring> SubKeysStartingWith(HKEY key, const std::wstring& prefix)
{
    std::vector<std::wstring> names;
    wchar_t name[256];
    for (DWORD index = 0;; ++index) {
        DWORD length = 256;
        if (RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        if (std::wstring(name, length).rfind(prefix, 0) == 0)
            names.emplace_back(name, length);
    }
    return names;
}

} // namespace

TestUser::TestUser(const std::wstring& testName, int number)
    : sid_(L"S-1-5-21-4242-" + std::to_wstring(NameHash(testName)) + L"-" + std::to_wstring(number) + L"-1001"),
      folder_(L"C:\\users\\quorvex-" + testName + L"-u" + std::to_wstring(number)),
      seed_(L"Software\\QuorvexTests\\" + testName + L"-hive" + std::to_wstring(number))
{
    DeleteRegTree(HKEY_CURRENT_USER, seed_);
    RemoveFolderTree(folder_);
    CreateFolders(folder_);
}

TestUser::~TestUser()
{
    if (loggedOn_) {
        const HivePrivileges privileges;
        RegUnLoadKeyW(HKEY_USERS, (sid_ + L"_Classes").c_str());
        RegUnLoadKeyW(HKEY_USERS, sid_.c_str());
    }
    if (!listedSid_.empty())
        for (View view : {View::Own, View::Wow64_64})
            DeleteRegTree(HKEY_LOCAL_MACHINE, ProfileList + listedSid_, view);
    DeleteRegTree(HKEY_CURRENT_USER, seed_);
}

void TestUser::saveHives() const
{
    SaveKey(userSeed(), userFile());
    SaveKey(classesSeed(), classesFile());
}

void TestUser::list(const std::wstring& sid)
{
    listedSid_ = sid.empty() ? sid_ : sid;
    SetRegString(HKEY_LOCAL_MACHINE, ProfileList + listedSid_, L"ProfileImagePath", folder_, View::Wow64_64);
}

void TestUser::logOn()
{
    const HivePrivileges privileges;
    ASSERT_EQ(RegLoadKeyW(HKEY_USERS, sid_.c_str(), userFile().c_str()), ERROR_SUCCESS);
    loggedOn_ = true;
    ASSERT_EQ(RegLoadKeyW(HKEY_USERS, (sid_ + L"_Classes").c_str(), classesFile().c_str()), ERROR_SUCCESS);
}

std::wstring UsersKeysStartingWith(const std::wstring& prefix)
{
    std::wstring found;
    for (const std::wstring& name : SubKeysStartingWith(HKEY_USERS, prefix))
        found += name + L" ";
    return found;
}

void RemoveListedUsers(const std::wstring& sidPrefix)
{
    for (View view : {View::Own, View::Wow64_64})
        if (const UniqueRegKey list = OpenRegKey(HKEY_LOCAL_MACHINE, ProfileList, KEY_READ, view))
            for (const std::wstring& entry : SubKeysStartingWith(list.get(), sidPrefix))
                DeleteRegTree(HKEY_LOCAL_MACHINE, ProfileList + entry, view);
}
