// DeleteRegKey, DeleteRegValue and RemoveUninstallReg through the real executable, checked in
// the prefix's registry in both views.
#include "commands/registry/registry_access.h"
#include "tests/support/registry_fixture.h"
#include "tests/support/test_files.h"
#include "tests/support/tool_run.h"

#include <windows.h>
#include <sddl.h>

#include <gtest/gtest.h>

using Lines = std::vector<std::wstring>;

namespace {

class RegistryCommands : public testing::Test {
protected:
    void SetUp() override { clean(); }
    void TearDown() override { clean(); }

    ToolResult run(const std::wstring& commands) const
    {
        ToolWorkspace workspace(name);
        workspace.writeScript(Script(L"Demo", Product(L"P", commands)));
        return workspace.run(L"/q");
    }

    const std::wstring name = CurrentTestName();
    const std::wstring userKey = L"Software\\QuorvexTests\\" + name;
    const std::wstring machineKey = L"SOFTWARE\\QuorvexTests\\" + name;
    const std::wstring uninstall = std::wstring(UninstallKeyPath) + L"\\";
    // An entry whose name fills the registry's 255 characters, enumerated before <test>-1.
    const std::wstring longEntry = name + L"-0" + std::wstring(255 - name.size() - 2, L'x');

private:
    void clean() const
    {
        DeleteRegTree(HKEY_CURRENT_USER, userKey);
        DeleteRegTree(HKEY_CURRENT_USER, L"QuorvexTests-" + name);
        for (View view : {View::Own, View::Wow64_64}) {
            DeleteRegTree(HKEY_LOCAL_MACHINE, machineKey, view);
            for (const std::wstring& entry : {name + L"-1", name + L"-2", name + L"-3", name + L"-4", longEntry})
                DeleteRegTree(HKEY_LOCAL_MACHINE, uninstall + entry, view);
        }
    }
};

} // namespace

TEST_F(RegistryCommands, DeleteRegKeyDeletesTreesAndReportsWhatItCannot)
{
    const std::wstring root = L"HKEY_CURRENT_USER\\" + userKey;
    for (const wchar_t* leaf : {L"\\Tree\\a\\b\\c", L"\\Tree\\a\\d", L"\\Tree\\e", L"\\Kept\\x",
                                L"\\?INSTALLPATH?\\x"})
        SetRegString(HKEY_CURRENT_USER, userKey + leaf, L"v", L"data");
    const std::wstring tooLong = root + L"\\Kept\\" + std::wstring(1100, L'k');

    const ToolResult result = run(L"<DeleteRegKey KeyPath=\"hkey_current_user\\" + userKey + L"\\Tree\"/>"
                                  L"<DeleteRegKey KeyPath=\"" + root + L"\\Tree\"/>"
                                  L"<DeleteRegKey KeyPath=\"HKCU\\" + userKey + L"\\Kept\"/>"
                                  L"<DeleteRegKey KeyPath=\"HKEY_CURRENT_USER\"/>"
                                  L"<DeleteRegKey KeyPath=\"HKEY_CURRENT_USER\\\"/>"
                                  L"<DeleteRegKey KeyPath=\"" + tooLong + L"\"/>"
                                  L"<DeleteRegKey KeyPath=\"" + root + L"\\?INSTALLPATH?\"/>"
                                  L"<DeleteRegKey/>"
                                  L"<DeleteRegKey KeyPath=\"" + root + L"\\Kept\\x\" RegView64=\"yes\"/>");
    EXPECT_EQ(result.log, RunLogOf({
                              L"Command: DeleteRegKey",
                              L"\tDeleted Regkey: \"hkey_current_user\\" + userKey + L"\\Tree\"",
                              L"Command: DeleteRegKey",
                              L"\tRegkey cannot be deleted: \"" + root + L"\\Tree\"",
                              L"Command: DeleteRegKey",
                              L"\tRegkey cannot be deleted: \"HKCU\\" + userKey + L"\\Kept\"",
                              L"Command: DeleteRegKey",
                              L"\tRegkey cannot be deleted: \"HKEY_CURRENT_USER\"",
                              L"Command: DeleteRegKey",
                              L"\tRegkey cannot be deleted: \"HKEY_CURRENT_USER\\\"",
                              L"Command: DeleteRegKey",
                              L"\tRegkey cannot be deleted: \"" + tooLong + L"\"",
                              L"Command: DeleteRegKey",
                              L"\tDeleted Regkey: \"" + root + L"\\?INSTALLPATH?\"",
                              L"Command: DeleteRegKey",
                              L"Command: DeleteRegKey",
                              L"\tDeleted Regkey: \"" + root + L"\\Kept\\x\"",
                          }));
    EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, userKey + L"\\Tree"));
    EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, userKey + L"\\?INSTALLPATH?"));
    EXPECT_TRUE(RegKeyExists(HKEY_CURRENT_USER, userKey + L"\\Kept"));
    EXPECT_TRUE(RegKeyExists(HKEY_CURRENT_USER, L"Software\\Wine")) << "the hive itself is untouched";
}

TEST_F(RegistryCommands, RegView64SelectsThe64BitBranchOnlyWhenYes)
{
    for (const wchar_t* key : {L"\\Upper", L"\\Mixed", L"\\Other"})
        for (View view : {View::Own, View::Wow64_64})
            SetRegString(HKEY_LOCAL_MACHINE, machineKey + key + L"\\Child", L"v", L"data", view);
    const std::wstring root = L"HKEY_LOCAL_MACHINE\\" + machineKey;

    const ToolResult result = run(L"<DeleteRegKey KeyPath=\"" + root + L"\\Upper\" RegView64=\"YES\"/>"
                                  L"<DeleteRegKey KeyPath=\"" + root + L"\\Mixed\" RegView64=\"Yes\"/>"
                                  L"<DeleteRegKey KeyPath=\"" + root + L"\\Other\" RegView64=\"true\"/>");
    EXPECT_EQ(result.log, RunLogOf({
                              L"Command: DeleteRegKey",
                              L"\tDeleted Regkey: \"" + root + L"\\Upper\"",
                              L"Command: DeleteRegKey",
                              L"\tDeleted Regkey: \"" + root + L"\\Mixed\"",
                              L"Command: DeleteRegKey",
                              L"\tDeleted Regkey: \"" + root + L"\\Other\"",
                          }));
    for (const wchar_t* key : {L"\\Upper", L"\\Mixed"}) {
        EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, machineKey + key, View::Wow64_64));
        EXPECT_TRUE(RegKeyExists(HKEY_LOCAL_MACHINE, machineKey + key + L"\\Child", View::Own));
    }
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, machineKey + L"\\Other", View::Own));
    EXPECT_TRUE(RegKeyExists(HKEY_LOCAL_MACHINE, machineKey + L"\\Other\\Child", View::Wow64_64));
}

TEST_F(RegistryCommands, DeleteRegValueDeletesTheValueAfterTheLastBackslash)
{
    const std::wstring root = L"HKEY_CURRENT_USER\\" + userKey;
    SetRegString(HKEY_CURRENT_USER, userKey, L"Value", L"one");
    SetRegString(HKEY_CURRENT_USER, userKey, L"Other", L"stays");
    SetRegString(HKEY_CURRENT_USER, userKey + L"\\Sub", L"", L"default");
    SetRegString(HKEY_CURRENT_USER, userKey + L"\\Sub", L"Named", L"stays");
    // With one backslash the text after it names both the key and the value.
    const std::wstring single = L"QuorvexTests-" + name;
    SetRegString(HKEY_CURRENT_USER, single, single, L"x");
    SetRegString(HKEY_LOCAL_MACHINE, machineKey, L"Value", L"own", View::Own);
    SetRegString(HKEY_LOCAL_MACHINE, machineKey, L"Value", L"wide", View::Wow64_64);
    const std::wstring machine = L"HKEY_LOCAL_MACHINE\\" + machineKey + L"\\Value";

    const ToolResult result = run(L"<DeleteRegValue ValuePath=\"" + root + L"\\Value\"/>"
                                  L"<DeleteRegValue ValuePath=\"" + root + L"\\Value\"/>"
                                  L"<DeleteRegValue ValuePath=\"" + root + L"\\Sub\\\"/>"
                                  L"<DeleteRegValue ValuePath=\"HKEY_CURRENT_USER\\" + single + L"\"/>"
                                  L"<DeleteRegValue ValuePath=\"HKCU\\" + userKey + L"\\Other\"/>"
                                  L"<DeleteRegValue ValuePath=\"HKEY_CURRENT_USER\"/>"
                                  L"<DeleteRegValue/>"
                                  L"<DeleteRegValue ValuePath=\"" + machine + L"\" RegView64=\"yes\"/>");
    EXPECT_EQ(result.log, RunLogOf({
                              L"Command: DeleteRegValue",
                              L"\tDeleted Regvalue: \"" + root + L"\\Value\"",
                              L"Command: DeleteRegValue",
                              L"\tRegvalue cannot be deleted: \"" + root + L"\\Value\"",
                              L"Command: DeleteRegValue",
                              L"\tDeleted Regvalue: \"" + root + L"\\Sub\\\"",
                              L"Command: DeleteRegValue",
                              L"\tDeleted Regvalue: \"HKEY_CURRENT_USER\\" + single + L"\"",
                              L"Command: DeleteRegValue",
                              L"\tRegvalue cannot be deleted: \"HKCU\\" + userKey + L"\\Other\"",
                              L"Command: DeleteRegValue",
                              L"\tRegvalue cannot be deleted: \"HKEY_CURRENT_USER\"",
                              L"Command: DeleteRegValue",
                              L"Command: DeleteRegValue",
                              L"\tDeleted Regvalue: \"" + machine + L"\"",
                          }));
    EXPECT_FALSE(GetRegString(HKEY_CURRENT_USER, userKey, L"Value"));
    EXPECT_EQ(GetRegString(HKEY_CURRENT_USER, userKey, L"Other"), L"stays");
    EXPECT_FALSE(GetRegString(HKEY_CURRENT_USER, userKey + L"\\Sub", L""));
    EXPECT_EQ(GetRegString(HKEY_CURRENT_USER, userKey + L"\\Sub", L"Named"), L"stays");
    EXPECT_TRUE(RegKeyExists(HKEY_CURRENT_USER, single));
    EXPECT_FALSE(GetRegString(HKEY_CURRENT_USER, single, single));
    EXPECT_FALSE(GetRegString(HKEY_LOCAL_MACHINE, machineKey, L"Value", View::Wow64_64));
    EXPECT_EQ(GetRegString(HKEY_LOCAL_MACHINE, machineKey, L"Value", View::Own), L"own");
}

TEST_F(RegistryCommands, RemoveUninstallRegRemovesEveryEntryOfThatNameInItsView)
{
    const std::wstring displayName = name + L" Suite";
    SetRegString(HKEY_LOCAL_MACHINE, uninstall + name + L"-1", L"DisplayName", displayName);
    SetRegString(HKEY_LOCAL_MACHINE, uninstall + name + L"-2\\Nested", L"v", L"x");
    SetRegString(HKEY_LOCAL_MACHINE, uninstall + name + L"-2", L"DisplayName", displayName);
    SetRegString(HKEY_LOCAL_MACHINE, uninstall + name + L"-3", L"DisplayName", name + L" suite");
    SetRegString(HKEY_LOCAL_MACHINE, uninstall + name + L"-4", L"DisplayName", displayName, View::Wow64_64);
    // A name of 255 characters, the longest a key can have, is found like any other.
    SetRegString(HKEY_LOCAL_MACHINE, uninstall + longEntry, L"DisplayName", displayName);

    const ToolResult result = run(L"<RemoveUninstallReg DisplayName=\"" + displayName + L"\"/>"
                                  L"<RemoveUninstallReg DisplayName=\"" + displayName + L"\" RegView64=\"no\"/>"
                                  L"<RemoveUninstallReg/>"
                                  L"<RemoveUninstallReg DisplayName=\"" + displayName + L"\" RegView64=\"yes\"/>");
    EXPECT_EQ(result.log, RunLogOf({
                              L"Command: RemoveUninstallReg",
                              L"\tRegKey deleted from Uninstall: \"" + longEntry + L"\"",
                              L"\tRegKey deleted from Uninstall: \"" + name + L"-1\"",
                              L"\tRegKey deleted from Uninstall: \"" + name + L"-2\"",
                              L"Command: RemoveUninstallReg",
                              L"Command: RemoveUninstallReg",
                              L"Command: RemoveUninstallReg",
                              L"\tRegKey deleted from Uninstall: \"" + name + L"-4\"",
                          }));
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, uninstall + name + L"-1"));
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, uninstall + name + L"-2"));
    EXPECT_TRUE(RegKeyExists(HKEY_LOCAL_MACHINE, uninstall + name + L"-3"));
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, uninstall + name + L"-4", View::Wow64_64));
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, uninstall + longEntry));
}

// An empty display name matches nothing: not an entry whose DisplayName is empty, nor one without
// a DisplayName, wherever a display name is compared.
TEST_F(RegistryCommands, AnEmptyDisplayNameMatchesNothing)
{
    ToolWorkspace workspace(name);
    const std::wstring folder = workspace.folder() + L"installed\\";
    CreateFolders(folder + L"kept");
    for (View view : {View::Own, View::Wow64_64}) {
        SetRegString(HKEY_LOCAL_MACHINE, uninstall + name + L"-1", L"DisplayName", L"", view);
        SetRegString(HKEY_LOCAL_MACHINE, uninstall + name + L"-1", L"InstallLocation", folder, view);
        SetRegString(HKEY_LOCAL_MACHINE, uninstall + name + L"-2", L"InstallLocation", folder, view);
    }
    workspace.writeScript(Script(L"Demo", L"<Product ProductName=\"P\" InstallPathInstallerDisplayName=\"\">"
                                          L"<DeleteFolder Path=\"?INSTALLPATH?kept\"/>"
                                          L"<RemoveUninstallReg DisplayName=\"\"/>"
                                          L"<RemoveUninstallReg DisplayName=\"\" RegView64=\"yes\"/></Product>"));
    const ToolResult result = workspace.run(L"/q");
    EXPECT_EQ(result.log, (Lines{L"Starting log...", L"Config file loaded", L"Product: \"P\"",
                                 L"Invalid installer install path", L"Command: DeleteFolder",
                                 L"Command: RemoveUninstallReg", L"Command: RemoveUninstallReg", L"End of log"}));
    EXPECT_TRUE(FolderExists(folder + L"kept"));
    for (View view : {View::Own, View::Wow64_64})
        for (const std::wstring& entry : {name + L"-1", name + L"-2"})
            EXPECT_TRUE(RegKeyExists(HKEY_LOCAL_MACHINE, uninstall + entry, view)) << ToUtf8(entry);
}

TEST_F(RegistryCommands, AKeyNameOf255CharactersDoesNotBlockItsParent)
{
    const std::wstring longName(255, L'k');
    for (const std::wstring& child : {std::wstring(L"a"), longName, std::wstring(L"z")})
        CreateRegKey(HKEY_CURRENT_USER, userKey + L"\\" + child + L"\\sub");
    ASSERT_TRUE(RegKeyExists(HKEY_CURRENT_USER, userKey + L"\\" + longName + L"\\sub"));

    const ToolResult result = run(L"<DeleteRegKey KeyPath=\"HKEY_CURRENT_USER\\" + userKey + L"\"/>");
    EXPECT_EQ(result.log, RunLogOf({L"Command: DeleteRegKey", L"\tDeleted Regkey: \"HKEY_CURRENT_USER\\" + userKey + L"\""}));
    EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, userKey));
}

namespace {

// The kernel's name of the current user's hive, which a registry link names its target by.
std::wstring CurrentUserHive()
{
    UniqueHandle token;
    EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put()));
    std::vector<BYTE> buffer(256);
    DWORD size = 0;
    EXPECT_TRUE(GetTokenInformation(token.get(), TokenUser, buffer.data(), static_cast<DWORD>(buffer.size()), &size));
    LPWSTR sid = nullptr;
    EXPECT_TRUE(ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &sid));
    const std::wstring hive = L"\\REGISTRY\\USER\\" + std::wstring(sid ? sid : L"");
    LocalFree(sid);
    return hive;
}

// A volatile registry link at HKEY_CURRENT_USER\link to HKEY_CURRENT_USER\target.
void CreateRegistryLink(const std::wstring& link, const std::wstring& target)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, link.c_str(), 0, nullptr, REG_OPTION_CREATE_LINK | REG_OPTION_VOLATILE,
                              KEY_ALL_ACCESS | KEY_CREATE_LINK, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const UniqueRegKey owned(key);
    const std::wstring name = CurrentUserHive() + L"\\" + target;
    ASSERT_EQ(RegSetValueExW(key, L"SymbolicLinkValue", 0, REG_LINK, reinterpret_cast<const BYTE*>(name.data()),
                             static_cast<DWORD>(name.size() * sizeof(wchar_t))),
              ERROR_SUCCESS);
}

} // namespace

TEST_F(RegistryCommands, ARegistryLinkInsideTheTreeIsNeverWalked)
{
    CreateRegKey(HKEY_CURRENT_USER, userKey + L"\\Target\\Child");
    SetRegString(HKEY_CURRENT_USER, userKey + L"\\Target", L"Canary", L"stays");
    CreateRegKey(HKEY_CURRENT_USER, userKey + L"\\Tree\\Plain");
    CreateRegistryLink(userKey + L"\\Tree\\Link", userKey + L"\\Target");
    ASSERT_TRUE(RegKeyExists(HKEY_CURRENT_USER, userKey + L"\\Tree\\Link\\Child")) << "the link leads to the target";

    // Wine deletes a link key only through its target, which is not empty: the tree stays too.
    const ToolResult result = run(L"<DeleteRegKey KeyPath=\"HKEY_CURRENT_USER\\" + userKey + L"\\Tree\"/>");
    EXPECT_EQ(result.log, RunLogOf({L"Command: DeleteRegKey",
                                    L"\tRegkey cannot be deleted: \"HKEY_CURRENT_USER\\" + userKey + L"\\Tree\""}));
    EXPECT_TRUE(RegKeyExists(HKEY_CURRENT_USER, userKey + L"\\Target\\Child"));
    EXPECT_EQ(GetRegString(HKEY_CURRENT_USER, userKey + L"\\Target", L"Canary"), L"stays");
}
