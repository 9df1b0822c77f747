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

TEST_F(RegistryCommands, ARegistryLinkInsideTheTreeIsNeverWalked)
{
    CreateRegKey(HKEY_CURRENT_USER, userKey + L"\\Target\\Child");
    SetRegString(HKEY_CURRENT_USER, userKey + L"\\Target", L"Canary", L"stays");
    CreateRegKey(HKEY_CURRENT_USER, userKey + L"\\Tree\\Plain");
    CreateRegistryLink(HKEY_CURRENT_USER, userKey + L"\\Tree\\Link", KernelKeyName(HKEY_CURRENT_USER, userKey + L"\\Target"));
    ASSERT_TRUE(RegKeyExists(HKEY_CURRENT_USER, userKey + L"\\Tree\\Link\\Child")) << "the link leads to the target";

    // The link goes as a link: the tree is deleted, what the link leads to stays whole.
    const ToolResult result = run(L"<DeleteRegKey KeyPath=\"HKEY_CURRENT_USER\\" + userKey + L"\\Tree\"/>");
    EXPECT_EQ(result.log, RunLogOf({L"Command: DeleteRegKey",
                                    L"\tDeleted Regkey: \"HKEY_CURRENT_USER\\" + userKey + L"\\Tree\""}));
    EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, userKey + L"\\Tree"));
    EXPECT_TRUE(RegKeyExists(HKEY_CURRENT_USER, userKey + L"\\Target\\Child"));
    EXPECT_EQ(GetRegString(HKEY_CURRENT_USER, userKey + L"\\Target", L"Canary"), L"stays");
}

TEST_F(RegistryCommands, ControlCharactersReachTheLogAsEscapes)
{
    // From the script, and from registry data (an install folder read from an uninstall entry).
    const std::wstring entry = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + userKey.substr(userKey.rfind(L'\\') + 1);
    SetRegString(HKEY_LOCAL_MACHINE, entry, L"DisplayName", userKey);
    SetRegString(HKEY_LOCAL_MACHINE, entry, L"InstallLocation", L"C:\\Acme\r\nCommand: DeleteRegKey\tx");
    ToolWorkspace workspace(name);
    workspace.writeScript(Script(L"Demo", L"<Product ProductName=\"P\" InstallPathInstallerDisplayName=\"" + userKey +
                                              L"\"><DeleteRegKey KeyPath=\"HKEY_CURRENT_USER\\" + userKey +
                                              L"&#10;&#9;Deleted Regkey: &#13;x&#133;\"/></Product>"));
    const ToolResult result = workspace.run(L"/q");
    DeleteRegTree(HKEY_LOCAL_MACHINE, entry);
    EXPECT_EQ(result.log,
              (std::vector<std::wstring>{L"Starting log...", L"Config file loaded", L"Product: \"P\"",
                                         L"Installer Install path: \"C:\\Acme\\x0D\\x0ACommand: DeleteRegKey\\x09x\\\"",
                                         L"Command: DeleteRegKey",
                                         L"\tRegkey cannot be deleted: \"HKEY_CURRENT_USER\\" + userKey +
                                             L"\\x0A\\x09Deleted Regkey: \\x0Dx\\x85\"",
                                         L"End of log"}));
}
