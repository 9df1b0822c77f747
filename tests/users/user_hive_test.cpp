// Another user's hives opened for a run in that profile: loaded under the tool's own names when
// the user is not logged on and unloaded when the owner goes, whatever ends its use. Wine does not
// write a hive loaded with RegLoadKeyW back to its file, so what a run deletes there cannot be
// seen after the unload: these tests check the calls made instead. And the profile's folders as
// the per-user placeholders resolve them.
#include "files/user_profiles.h"
#include "registry/user_hive.h"
#include "tests/support/registry_fixture.h"
#include "tests/support/test_files.h"
#include "tests/support/tool_run.h"
#include "tests/users/test_user.h"

#include <shlobj.h>

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

namespace {

using Calls = std::vector<std::wstring>;

// The system's calls, each recorded with the state of HKEY_USERS around it.
class RecordingCalls : public HiveCalls {
public:
    LONG load(const std::wstring& name, const std::wstring& file) override
    {
        const LONG status = SystemHiveCalls().load(name, file);
        calls.push_back(L"load " + name + L" " + file + L" -> " + std::to_wstring(status));
        return status;
    }
    LONG unload(const std::wstring& name) override
    {
        const LONG status = SystemHiveCalls().unload(name);
        calls.push_back(L"unload " + name + L" -> " + std::to_wstring(status));
        return status;
    }
    Calls calls;
};

class UserHives : public testing::Test {
protected:
    UserHives()
    {
        SetRegString(HKEY_CURRENT_USER, user.userSeed() + L"\\Software\\Acme\\Product", L"v", L"user data");
        SetRegString(HKEY_CURRENT_USER, user.userSeed() + L"\\Software\\Acme\\Kept", L"v", L"kept");
        SetRegString(HKEY_CURRENT_USER, user.classesSeed() + L"\\AcmeFile", L"", L"classes data");
        user.saveHives();
    }

    std::unique_ptr<UserRegistry> open(LONG& status, LONG& classesStatus)
    {
        return UserRegistry::Open(user.sid(), user.folder(), calls, status, classesStatus);
    }

    const std::wstring toolName = std::wstring(ToolHivePrefix) + L"S-1-5-21-4242-";
    TestUser user{CurrentTestName(), 1};
    RecordingCalls calls;
};

std::optional<std::wstring> ReadString(HKEY root, const std::wstring& key, const std::wstring& name)
{
    wchar_t data[256] = {};
    DWORD size = sizeof(data) - sizeof(wchar_t);
    if (RegGetValueW(root, key.c_str(), name.c_str(), RRF_RT_REG_SZ, nullptr, data, &size) != ERROR_SUCCESS)
        return std::nullopt;
    return std::wstring(data);
}

// Whether the privilege is enabled on the process token.
bool PrivilegeEnabled(const wchar_t* name)
{
    UniqueHandle token;
    LUID luid = {};
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put()) || !LookupPrivilegeValueW(nullptr, name, &luid))
        return false;
    DWORD size = 0;
    GetTokenInformation(token.get(), TokenPrivileges, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    if (size == 0 || !GetTokenInformation(token.get(), TokenPrivileges, buffer.data(), size, &size))
        return false;
    const auto* privileges = reinterpret_cast<const TOKEN_PRIVILEGES*>(buffer.data());
    for (DWORD i = 0; i < privileges->PrivilegeCount; ++i)
        if (privileges->Privileges[i].Luid.LowPart == luid.LowPart && privileges->Privileges[i].Luid.HighPart == luid.HighPart)
            return (privileges->Privileges[i].Attributes & SE_PRIVILEGE_ENABLED) != 0;
    return false;
}

// Disables the hive privileges on the process token, so that enabling them shows.
void DisableHivePrivileges()
{
    UniqueHandle token;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, token.put()));
    for (const wchar_t* name : {SE_BACKUP_NAME, SE_RESTORE_NAME}) {
        TOKEN_PRIVILEGES privileges = {1, {}};
        ASSERT_TRUE(LookupPrivilegeValueW(nullptr, name, &privileges.Privileges[0].Luid));
        ASSERT_TRUE(AdjustTokenPrivileges(token.get(), FALSE, &privileges, 0, nullptr, nullptr));
    }
}

bool HivePrivilegesEnabled()
{
    return PrivilegeEnabled(SE_BACKUP_NAME) && PrivilegeEnabled(SE_RESTORE_NAME);
}

} // namespace

TEST_F(UserHives, ProfileNotLoggedOnIsLoadedUnderTheToolsNamesAndUnloadedWhenTheOwnerGoes)
{
    const std::wstring name = std::wstring(ToolHivePrefix) + user.sid();
    {
        LONG status = -1;
        LONG classesStatus = -1;
        const std::unique_ptr<UserRegistry> registry = open(status, classesStatus);
        ASSERT_TRUE(registry);
        EXPECT_EQ(status, ERROR_SUCCESS);
        EXPECT_EQ(classesStatus, ERROR_SUCCESS);
        EXPECT_TRUE(registry->loadedByTool());
        const UserHiveRoots& roots = registry->roots();
        EXPECT_EQ(roots.userPath, L"HKEY_USERS\\" + user.sid());
        EXPECT_EQ(roots.classesPath, L"HKEY_USERS\\" + user.sid() + L"_Classes");
        EXPECT_EQ(ReadString(roots.user, L"Software\\Acme\\Product", L"v"), L"user data");
        EXPECT_EQ(ReadString(roots.classes, L"AcmeFile", L""), L"classes data");

        // HKEY_CURRENT_USER in a view for the user: its classes below Software\Classes.
        const RegistryView view = RegistryView().forUser(&roots);
        EXPECT_EQ(RegistryKey::Open(HKEY_CURRENT_USER, L"Software\\Acme\\Product", KEY_READ, view).path(),
                  roots.userPath + L"\\Software\\Acme\\Product");
        const RegistryKey classes = RegistryKey::Open(HKEY_CURRENT_USER, L"software\\\\CLASSES\\AcmeFile", KEY_READ, view);
        EXPECT_EQ(classes.path(), roots.classesPath + L"\\AcmeFile");
        EXPECT_EQ(classes.readString(L"", 100), L"classes data");
        EXPECT_FALSE(RegistryKey::Open(HKEY_CURRENT_USER, L"Software\\ClassesX", KEY_READ, view));
        EXPECT_EQ(RegistryKey::Open(HKEY_LOCAL_MACHINE, L"SOFTWARE", KEY_READ, view).view().user(), nullptr);

        // What a run deletes goes to the loaded hive, which is unloaded afterwards: Wine keeps no
        // such change in the file, Windows does.
        EXPECT_EQ(RegDeleteKeyW(roots.user, L"Software\\Acme\\Product"), ERROR_SUCCESS);
        EXPECT_FALSE(RegKeyExists(HKEY_USERS, name + L"\\Software\\Acme\\Product"));
        EXPECT_TRUE(RegKeyExists(HKEY_USERS, name + L"\\Software\\Acme\\Kept"));
        EXPECT_EQ(calls.calls, (Calls{L"load " + name + L" " + user.userFile() + L" -> 0",
                                      L"load " + name + L"_Classes " + user.classesFile() + L" -> 0"}));
    }
    EXPECT_EQ(calls.calls, (Calls{L"load " + name + L" " + user.userFile() + L" -> 0",
                                  L"load " + name + L"_Classes " + user.classesFile() + L" -> 0",
                                  L"unload " + name + L"_Classes -> 0", L"unload " + name + L" -> 0"}));
    EXPECT_EQ(UsersKeysStartingWith(ToolHivePrefix), L"");
}

TEST_F(UserHives, HivesAreUnloadedWhenAnErrorEndsTheirUse)
{
    try {
        LONG status = 0;
        LONG classesStatus = 0;
        const std::unique_ptr<UserRegistry> registry = open(status, classesStatus);
        ASSERT_TRUE(registry);
        throw std::runtime_error("a command failed");
    } catch (const std::runtime_error&) {
    }
    ASSERT_EQ(calls.calls.size(), 4u);
    EXPECT_EQ(calls.calls[2].rfind(L"unload ", 0), 0u);
    EXPECT_EQ(calls.calls[3].rfind(L"unload ", 0), 0u);
    EXPECT_EQ(UsersKeysStartingWith(ToolHivePrefix), L"");
}

TEST_F(UserHives, LoggedOnUsersHivesAreUsedWhereTheyAre)
{
    user.logOn();
    LONG status = -1;
    LONG classesStatus = -1;
    const std::unique_ptr<UserRegistry> registry = open(status, classesStatus);
    ASSERT_TRUE(registry);
    EXPECT_FALSE(registry->loadedByTool());
    EXPECT_EQ(ReadString(registry->roots().user, L"Software\\Acme\\Kept", L"v"), L"kept");
    EXPECT_EQ(ReadString(registry->roots().classes, L"AcmeFile", L""), L"classes data");
    EXPECT_EQ(calls.calls, Calls{});
}

TEST_F(UserHives, HiveThatCannotBeLoadedOpensNothingAndLeavesNothingLoaded)
{
    WriteFileBytes(user.userFile(), "this is not a registry hive\r\n");
    LONG status = ERROR_SUCCESS;
    LONG classesStatus = ERROR_SUCCESS;
    EXPECT_FALSE(open(status, classesStatus));
    EXPECT_NE(status, ERROR_SUCCESS);
    ASSERT_EQ(calls.calls.size(), 1u);
    EXPECT_EQ(calls.calls[0].rfind(L"load ", 0), 0u);
    EXPECT_EQ(UsersKeysStartingWith(ToolHivePrefix), L"");

    // Without a classes hive file the user simply has no classes.
    user.saveHives();
    DeleteFileW(user.classesFile().c_str());
    calls.calls.clear();
    {
        const std::unique_ptr<UserRegistry> registry = open(status, classesStatus);
        ASSERT_TRUE(registry);
        EXPECT_EQ(classesStatus, ERROR_SUCCESS);
        EXPECT_EQ(registry->roots().classes, nullptr);
        EXPECT_FALSE(RegistryKey::Open(HKEY_CURRENT_USER, L"Software\\Classes\\AcmeFile", KEY_READ,
                                       RegistryView().forUser(&registry->roots())));
    }
    EXPECT_EQ(calls.calls.size(), 2u);
    EXPECT_EQ(UsersKeysStartingWith(ToolHivePrefix), L"");
}

// The privileges a run holds for the profiles it loads one after another: enabled for a load and
// kept for the next, let go of for a logged-on user's profile (whose commands run without them, as
// with a registry of its own), enabled again for the load after it, and as they were when the
// hold ends.
TEST_F(UserHives, HeldPrivilegesAreEnabledForLoadsOnlyAndPutBackAtTheEnd)
{
    TestUser loggedOn{CurrentTestName(), 2};
    loggedOn.saveHives();
    loggedOn.logOn();
    DisableHivePrivileges();
    ASSERT_FALSE(HivePrivilegesEnabled());
    {
        HivePrivilegesHeld held;
        LONG status = -1;
        LONG classesStatus = -1;
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            {
                const std::unique_ptr<UserRegistry> registry =
                    UserRegistry::Open(user.sid(), user.folder(), calls, status, classesStatus, &held);
                ASSERT_TRUE(registry && registry->loadedByTool());
                EXPECT_TRUE(HivePrivilegesEnabled());
            }
            EXPECT_TRUE(HivePrivilegesEnabled());
            const std::unique_ptr<UserRegistry> registry =
                UserRegistry::Open(loggedOn.sid(), loggedOn.folder(), calls, status, classesStatus, &held);
            ASSERT_TRUE(registry && !registry->loadedByTool());
            EXPECT_FALSE(HivePrivilegesEnabled());
        }
        const std::unique_ptr<UserRegistry> registry =
            UserRegistry::Open(user.sid(), user.folder(), calls, status, classesStatus, &held);
        ASSERT_TRUE(registry && registry->loadedByTool());
        EXPECT_TRUE(HivePrivilegesEnabled());
    }
    EXPECT_FALSE(HivePrivilegesEnabled());
    ASSERT_EQ(calls.calls.size(), 12u);
    for (std::size_t i = 0; i < calls.calls.size(); ++i)
        EXPECT_EQ(calls.calls[i].rfind(i % 4 < 2 ? L"load " : L"unload ", 0), 0u) << ToUtf8(calls.calls[i]);
    EXPECT_EQ(UsersKeysStartingWith(ToolHivePrefix), L"");
}

TEST(ProfileFolderResolution, UserShellFoldersExpandedAgainstTheProfileElseTheDefaultLayout)
{
    wchar_t systemDrive[MAX_PATH] = {};
    GetEnvironmentVariableW(L"SystemDrive", systemDrive, MAX_PATH);
    const std::map<std::wstring, std::wstring> values = {
        {L"AppData", L"%USERPROFILE%\\Roaming Elsewhere"},
        {L"Local AppData", L"%APPDATA%\\..\\Local"},         // the tool's own user's variable
        {L"Desktop", L"%SystemDrive%\\Desks\\bob"},              // outside the profile
        {L"Start Menu", L"%USERPROFILE%\\..\\alice\\Start Menu"}, // out of it by ".."
        {L"Personal", L"%DOCS%\\Mine"},                      // the user's own variable
        {L"Programs", L"relative\\Programs"},
        {L"SendTo", L"%USERPROFILE%\\Send%To"},              // a "%" left open
        {L"Startup", L"D:\\"},                               // a drive root
        {L"DOCS", L"%USERPROFILE%\\Docs"},
        {L"TEMP", L"%USERPROFILE%\\Temp Here"},
    };
    const ProfileFolders folders = ResolveProfileFolders(L"C:\\users\\bob", [&](const wchar_t*, const wchar_t* name) {
        const auto found = values.find(name);
        return found == values.end() ? std::nullopt : std::optional<std::wstring>(found->second);
    });
    const std::map<std::wstring, std::wstring> expected = {
        {L"?PROFILE?", L"C:\\users\\bob\\"},
        {L"?APPDATA?", L"C:\\users\\bob\\Roaming Elsewhere\\"},
        {L"?LOCAL_APPDATA?", L"C:\\users\\bob\\AppData\\Local\\"},
        {L"?DESKTOPDIRECTORY?", L"C:\\users\\bob\\Desktop\\"},
        {L"?PERSONAL?", L"C:\\users\\bob\\Docs\\Mine\\"},
        {L"?PROGRAMS?", L"C:\\users\\bob\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\"},
        {L"?SENDTO?", L"C:\\users\\bob\\AppData\\Roaming\\Microsoft\\Windows\\SendTo\\"},
        {L"?STARTMENU?", L"C:\\users\\bob\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\"},
        {L"?STARTUP?", L"C:\\users\\bob\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup\\"},
        {L"?TEMP?", L"C:\\users\\bob\\Temp Here\\"},
    };
    std::map<std::wstring, std::wstring> resolved;
    for (const auto& [token, folder] : folders.folders)
        resolved[std::wstring(token)] = folder;
    EXPECT_EQ(resolved, expected);
    using Named = std::vector<std::pair<std::wstring_view, std::wstring>>;
    EXPECT_EQ(folders.outsideProfile, (Named{{L"?DESKTOPDIRECTORY?", std::wstring(systemDrive) + L"\\Desks\\bob\\"},
                                             {L"?STARTMENU?", L"C:\\users\\alice\\Start Menu\\"}}));
    const ShellFolders shell;
    const std::wstring noInstallPath;
    EXPECT_EQ(ExpandPathPlaceholders(L"?APPDATA?Acme\\?COMMON_APPDATA?", PathFolders(shell, noInstallPath, &folders)),
              L"C:\\users\\bob\\Roaming Elsewhere\\Acme\\" + *shell.folder(CSIDL_COMMON_APPDATA));
}
