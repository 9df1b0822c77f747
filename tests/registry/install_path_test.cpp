// The install path of each product: through an uninstall entry's InstallLocation, in either
// view, or through a registry value, and its use by "?INSTALLPATH?".
#include "commands/registry/registry_access.h"
#include "files/path_placeholders.h"
#include "interpreter/install_path_resolution.h"
#include "script/script_document.h"
#include "tests/support/registry_fixture.h"
#include "tests/support/test_files.h"
#include "tests/support/tool_run.h"

#include <gtest/gtest.h>

using Lines = std::vector<std::wstring>;

namespace {

class InstallPath : public testing::Test {
protected:
    void SetUp() override
    {
        clean();
        SetRegString(HKEY_LOCAL_MACHINE, entry(1), L"DisplayName", name + L" App");
        SetRegString(HKEY_LOCAL_MACHINE, entry(1), L"InstallLocation", L"C:\\Apps\\" + name);
        SetRegString(HKEY_LOCAL_MACHINE, entry(2), L"DisplayName", name + L" Wide", View::Wow64_64);
        SetRegString(HKEY_LOCAL_MACHINE, entry(2), L"InstallLocation", L"C:\\Wide\\", View::Wow64_64);
        SetRegString(HKEY_CURRENT_USER, userKey, L"Folder", L"D:\\From value");
        SetRegString(HKEY_CURRENT_USER, userKey, L"Short", L"D");
        SetRegString(HKEY_CURRENT_USER, userKey, L"Relative", L"Apps\\Relative");
        SetRegString(HKEY_CURRENT_USER, userKey, L"DriveRelative", L"C:Apps");
        SetRegString(HKEY_CURRENT_USER, userKey, L"Rooted", L"\\Apps");
        SetRegString(HKEY_LOCAL_MACHINE, machineKey, L"Folder", L"E:\\Own", View::Own);
        SetRegString(HKEY_LOCAL_MACHINE, machineKey, L"Folder", L"E:\\Wide", View::Wow64_64);
    }
    void TearDown() override { clean(); }

    std::wstring entry(int n) const { return std::wstring(UninstallKeyPath) + L"\\" + name + L"-" + std::to_wstring(n); }

    const std::wstring name = CurrentTestName();
    const std::wstring userKey = L"Software\\QuorvexTests\\" + name;
    const std::wstring machineKey = L"SOFTWARE\\QuorvexTests\\" + name;
    const std::wstring userValue = L"HKEY_CURRENT_USER\\" + userKey + L"\\Folder";

private:
    void clean() const
    {
        DeleteRegTree(HKEY_CURRENT_USER, userKey);
        for (View view : {View::Own, View::Wow64_64}) {
            DeleteRegTree(HKEY_LOCAL_MACHINE, machineKey, view);
            DeleteRegTree(HKEY_LOCAL_MACHINE, entry(1), view);
            DeleteRegTree(HKEY_LOCAL_MACHINE, entry(2), view);
        }
    }
};

std::wstring ProductWith(const std::wstring& productName, const std::wstring& attributes)
{
    // A command after the lookup whose path holds the placeholder: registry paths stay literal.
    return L"<Product ProductName=\"" + productName + L"\" " + attributes +
           L"><DeleteRegKey KeyPath=\"HKEY_CURRENT_USER\\?INSTALLPATH?\"/></Product>";
}

} // namespace

TEST_F(InstallPath, EachProductResolvesItsOwnInstallPath)
{
    const std::wstring app = L"InstallPathInstallerDisplayName=\"" + name + L" App\"";
    const std::wstring wide = L"InstallPathInstallerDisplayName=\"" + name + L" Wide\"";
    const std::wstring machineValue = L"HKEY_LOCAL_MACHINE\\" + machineKey + L"\\Folder";
    ToolWorkspace workspace(name);
    workspace.writeScript(Script(
        L"Demo",
        ProductWith(L"Entry", app) +
            ProductWith(L"Entry64", wide + L" InstallPathInstallerDisplayNameRegView64=\"YES\"") +
            ProductWith(L"Entry64 asked in the own view", wide) +
            ProductWith(L"Entry found first", app + L" InstallPathProductRegValue=\"" + userValue + L"\"") +
            ProductWith(L"Fallback", L"InstallPathInstallerDisplayName=\"" + name + L" app\" InstallPathProductRegValue=\"" +
                                         userValue + L"\"") +
            ProductWith(L"Value own", L"InstallPathProductRegValue=\"" + machineValue + L"\"") +
            ProductWith(L"Value64", L"InstallPathProductRegValue=\"" + machineValue +
                                        L"\" InstallPathProductRegValueRegView64=\"yes\"") +
            ProductWith(L"Short", L"InstallPathProductRegValue=\"HKEY_CURRENT_USER\\" + userKey + L"\\Short\"") +
            ProductWith(L"Relative", L"InstallPathProductRegValue=\"HKEY_CURRENT_USER\\" + userKey + L"\\Relative\"") +
            ProductWith(L"Drive-relative",
                        L"InstallPathProductRegValue=\"HKEY_CURRENT_USER\\" + userKey + L"\\DriveRelative\"") +
            ProductWith(L"Rooted", L"InstallPathProductRegValue=\"HKEY_CURRENT_USER\\" + userKey + L"\\Rooted\"") +
            ProductWith(L"None", L"")));
    const ToolResult result = workspace.run(L"/q");

    Lines expected{L"Starting log...", L"Config file loaded"};
    auto product = [&expected](const std::wstring& productName, const Lines& lookup) {
        expected.push_back(L"Product: \"" + productName + L"\"");
        expected.insert(expected.end(), lookup.begin(), lookup.end());
        expected.push_back(L"Command: DeleteRegKey");
        expected.push_back(L"\tRegkey cannot be deleted: \"HKEY_CURRENT_USER\\?INSTALLPATH?\"");
    };
    product(L"Entry", {L"Installer Install path: \"C:\\Apps\\" + name + L"\\\""});
    product(L"Entry64", {L"Installer Install path: \"C:\\Wide\\\""});
    product(L"Entry64 asked in the own view", {L"Invalid installer install path"});
    product(L"Entry found first", {L"Installer Install path: \"C:\\Apps\\" + name + L"\\\""});
    product(L"Fallback", {L"Invalid installer install path", L"Product Install path: \"D:\\From value\\\""});
    product(L"Value own", {L"Product Install path: \"E:\\Own\\\""});
    product(L"Value64", {L"Product Install path: \"E:\\Wide\\\""});
    product(L"Short", {L"Invalid product install path"});
    // A folder that is not fully qualified would resolve against the current folder.
    product(L"Relative", {L"Invalid product install path"});
    product(L"Drive-relative", {L"Invalid product install path"});
    product(L"Rooted", {L"Invalid product install path"});
    product(L"None", {});
    expected.push_back(L"End of log");
    EXPECT_EQ(result.log, expected);
}

TEST_F(InstallPath, AProductWithoutAnInstallPathOfItsOwnCannotReachThePreviousOne)
{
    ToolWorkspace workspace(name);
    const std::wstring folder = workspace.folder() + L"App";
    CreateFolders(folder);
    WriteFileBytes(folder + L"\\first.txt", "used by the first product");
    WriteFileBytes(folder + L"\\kept.txt", "nobody's to delete");
    SetRegString(HKEY_LOCAL_MACHINE, entry(1), L"InstallLocation", folder);
    const std::wstring deleteFolder = L"<DeleteFolder Path=\"?INSTALLPATH?\"/>";
    workspace.writeScript(Script(
        L"Demo", L"<Product ProductName=\"Found\" InstallPathInstallerDisplayName=\"" + name +
                     L" App\"><DeleteFile Path=\"?INSTALLPATH?first.txt\"/></Product>"
                     L"<Product ProductName=\"No lookup\">" + deleteFolder + L"</Product>"
                     L"<Product ProductName=\"Failed lookup\" InstallPathInstallerDisplayName=\"" + name + L" Gone\">" +
                     deleteFolder + L"</Product>"));
    const ToolResult result = workspace.run(L"/q");

    EXPECT_EQ(result.log, (Lines{L"Starting log...", L"Config file loaded", L"Product: \"Found\"",
                                 L"Installer Install path: \"" + folder + L"\\\"", L"Command: DeleteFile",
                                 L"\t\tDeleted File: \"" + folder + L"\\first.txt\"", L"Product: \"No lookup\"",
                                 L"Command: DeleteFolder", L"Product: \"Failed lookup\"", L"Invalid installer install path",
                                 L"Command: DeleteFolder", L"End of log"}));
    EXPECT_FALSE(FileExists(folder + L"\\first.txt"));
    EXPECT_TRUE(FileExists(folder + L"\\kept.txt"));
}

TEST_F(InstallPath, TheResolvedPathIsWhatInstallPathPlaceholdersExpandTo)
{
    ToolWorkspace workspace(name);
    workspace.writeScript(Script(L"Demo", ProductWith(L"Found", L"InstallPathInstallerDisplayName=\"" + name + L" App\"") +
                                              ProductWith(L"Not found", L"InstallPathProductRegValue=\"HKEY_CURRENT_USER\\" +
                                                                            userKey + L"\\Short\"")));
    ComApartment apartment;
    ScriptDocument document;
    ASSERT_EQ(document.load(workspace.scriptPath()), ScriptDocument::Status::Loaded);
    const std::vector<ScriptElement> products = document.root()->children();
    ASSERT_EQ(products.size(), 2u);

    RunContext context;
    ResolveInstallPath(products[0], context);
    EXPECT_EQ(ExpandPathPlaceholders(L"?INSTALLPATH?bin\\tool.exe", context.pathFolders()),
              L"C:\\Apps\\" + name + L"\\bin\\tool.exe");

    context.installPath.clear();
    ResolveInstallPath(products[1], context);
    EXPECT_EQ(context.installPath, L"") << "a failed lookup leaves nothing behind";
    EXPECT_FALSE(ExpandPathPlaceholders(L"?INSTALLPATH?bin\\tool.exe", context.pathFolders()));
}
