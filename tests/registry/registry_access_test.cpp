// The access layer in-process against the prefix's real registry, in both views.
#include "changes/preview_changes.h"
#include "changes/system_changes.h"
#include "commands/registry/registry_access.h"
#include "files/path_placeholders.h"
#include "script/run_context.h"
#include "tests/support/registry_fixture.h"
#include "tests/support/tool_run.h"

#include <gtest/gtest.h>

namespace {

const std::wstring Uninstall = UninstallKeyPath;

RegistryView Wow64ContextView(bool requested64)
{
    RunContext context;
    context.runningUnderWow64 = true;
    context.regDeleteKeyEx = &RegDeleteKeyExW;
    return context.registryView(requested64);
}

const RegistryView OwnView;
const RegistryView View64 = Wow64ContextView(true);
SystemChanges RealChanges;

// Keys of one test: HKCU\Software\QuorvexTests\<test> and HKLM\SOFTWARE\QuorvexTests\<test> in
// both views, and uninstall entries named <test>-<n> in both views; all removed before and after.
class RegistryAccess : public testing::Test {
protected:
    void SetUp() override { clean(); }
    void TearDown() override { clean(); }

    std::wstring userKey() const { return L"Software\\QuorvexTests\\" + name; }
    std::wstring machineKey() const { return L"SOFTWARE\\QuorvexTests\\" + name; }
    std::wstring entry(int n) const { return Uninstall + L"\\" + name + L"-" + std::to_wstring(n); }
    // An entry whose name fills the registry's 255 characters, enumerated before entry(1).
    std::wstring longEntry() const { return Uninstall + L"\\" + name + L"-0" + std::wstring(255 - name.size() - 2, L'x'); }
    void addEntry(int n, const std::wstring& displayName, const std::wstring& location, View view = View::Own) const
    {
        SetRegString(HKEY_LOCAL_MACHINE, entry(n), L"DisplayName", displayName, view);
        SetRegString(HKEY_LOCAL_MACHINE, entry(n), L"InstallLocation", location, view);
    }

    const std::wstring name = CurrentTestName();

private:
    void clean() const
    {
        DeleteRegTree(HKEY_CURRENT_USER, userKey());
        for (View view : {View::Own, View::Wow64_64}) {
            DeleteRegTree(HKEY_LOCAL_MACHINE, machineKey(), view);
            for (int n = 1; n <= 4; ++n)
                DeleteRegTree(HKEY_LOCAL_MACHINE, entry(n), view);
            DeleteRegTree(HKEY_LOCAL_MACHINE, longEntry(), view);
        }
    }
};

} // namespace

TEST_F(RegistryAccess, DeleteRegistryTreeRemovesTheWholeTree)
{
    const std::wstring tree = userKey() + L"\\Tree";
    for (const wchar_t* leaf : {L"\\a\\b\\c\\d", L"\\a\\b\\e", L"\\f", L"\\a\\g"})
        SetRegString(HKEY_CURRENT_USER, tree + leaf, L"v", L"data");
    SetRegString(HKEY_CURRENT_USER, userKey() + L"\\Sibling", L"v", L"stays");

    const RegistryKey parent = RegistryKey::Open(HKEY_CURRENT_USER, userKey(), KEY_ALL_ACCESS, OwnView);
    ASSERT_TRUE(parent);
    EXPECT_TRUE(DeleteRegistryTree(parent, L"Tree", RealChanges));
    EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, tree));
    EXPECT_TRUE(RegKeyExists(HKEY_CURRENT_USER, userKey() + L"\\Sibling"));

    EXPECT_FALSE(DeleteRegistryTree(parent, L"Tree", RealChanges)) << "a missing key is not deleted";
    // An empty name would name the parent itself: refused, and nothing below it is touched.
    EXPECT_FALSE(DeleteRegistryTree(parent, L"", RealChanges));
    EXPECT_FALSE(DeleteRegistryKeyPath(L"HKEY_CURRENT_USER\\", OwnView, RealChanges));
    EXPECT_TRUE(RegKeyExists(HKEY_CURRENT_USER, userKey() + L"\\Sibling"));
    EXPECT_FALSE(DeleteRegistryTree(RegistryKey(), L"Software", RealChanges));
}

TEST_F(RegistryAccess, AChildThatCannotBeDeletedEndsTheWalkWithFalse)
{
    const std::wstring tree = userKey() + L"\\Tree";
    // "Locked" is listed after "Open", which a preview counts gone before it meets "Locked".
    SetRegString(HKEY_CURRENT_USER, tree + L"\\Open", L"v", L"data");
    SetRegString(HKEY_CURRENT_USER, tree + L"\\ZLocked\\Inner", L"v", L"data");
    // Everyone may do anything with the key but delete it.
    SetKeyDacl(HKEY_CURRENT_USER, tree + L"\\ZLocked", L"D:(D;;SD;;;WD)(A;;KA;;;WD)");

    RunLog log;
    {
        PreviewChanges preview(log, false);
        EXPECT_FALSE(DeleteRegistryKeyPath(L"HKEY_CURRENT_USER\\" + tree, OwnView, preview));
        EXPECT_TRUE(preview.removedEarlier(RegistryKey::Open(HKEY_CURRENT_USER, tree, KEY_READ, OwnView), L"Open"));
    }
    EXPECT_FALSE(DeleteRegistryKeyPath(L"HKEY_CURRENT_USER\\" + tree, OwnView, RealChanges));
    EXPECT_TRUE(RegKeyExists(HKEY_CURRENT_USER, tree + L"\\ZLocked"));
    EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, tree + L"\\Open"));

    SetKeyDacl(HKEY_CURRENT_USER, tree + L"\\ZLocked", L"D:(A;;KA;;;WD)");
    {
        PreviewChanges preview(log, false);
        EXPECT_TRUE(DeleteRegistryKeyPath(L"HKEY_CURRENT_USER\\" + tree, OwnView, preview));
    }
    EXPECT_TRUE(DeleteRegistryKeyPath(L"HKEY_CURRENT_USER\\" + tree, OwnView, RealChanges));
}

TEST_F(RegistryAccess, KeyPathsNeedAFullRootNameAndABackslash)
{
    SetRegString(HKEY_CURRENT_USER, userKey() + L"\\K\\Child", L"v", L"data");
    EXPECT_FALSE(DeleteRegistryKeyPath(L"HKCU\\" + userKey() + L"\\K", OwnView, RealChanges));
    EXPECT_FALSE(DeleteRegistryKeyPath(L"HKEY_CURRENT_CONFIG\\" + userKey() + L"\\K", OwnView, RealChanges));
    EXPECT_FALSE(DeleteRegistryKeyPath(L"HKEY_CURRENT_USER", OwnView, RealChanges));
    EXPECT_TRUE(RegKeyExists(HKEY_CURRENT_USER, userKey() + L"\\K\\Child"));
    EXPECT_TRUE(DeleteRegistryKeyPath(L"hkey_current_user\\" + userKey() + L"\\K", OwnView, RealChanges));
    EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, userKey() + L"\\K"));
}

TEST_F(RegistryAccess, TheViewDecidesWhichBranchIsTouched)
{
    for (View view : {View::Own, View::Wow64_64})
        SetRegString(HKEY_LOCAL_MACHINE, machineKey() + L"\\Tree\\Child", L"v", L"data", view);
    const std::wstring path = L"HKEY_LOCAL_MACHINE\\" + machineKey() + L"\\Tree";

    // Without WOW64 a request for the 64-bit view has no effect.
    RunContext native;
    EXPECT_FALSE(native.registryView(true).is64Bit());
    EXPECT_FALSE(Wow64ContextView(false).is64Bit());

    EXPECT_TRUE(DeleteRegistryKeyPath(path, View64, RealChanges));
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, machineKey() + L"\\Tree", View::Wow64_64));
    EXPECT_TRUE(RegKeyExists(HKEY_LOCAL_MACHINE, machineKey() + L"\\Tree\\Child", View::Own));
    EXPECT_TRUE(DeleteRegistryKeyPath(path, native.registryView(true), RealChanges));
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, machineKey() + L"\\Tree", View::Own));
}

TEST_F(RegistryAccess, ValuePathsDeleteAndReadTheValueAfterTheLastBackslash)
{
    const std::wstring key = userKey() + L"\\A\\B";
    const std::wstring path = L"HKEY_CURRENT_USER\\" + key + L"\\";
    SetRegString(HKEY_CURRENT_USER, key, L"", L"C:\\Default");
    SetRegString(HKEY_CURRENT_USER, key, L"Folder", L"C:\\Program Files\\App");
    SetRegString(HKEY_CURRENT_USER, key, L"Short", L"C");
    SetRegString(HKEY_CURRENT_USER, key, L"Longest", L"C:\\" + std::wstring(MaxPathChars - 4, L'x'));
    SetRegString(HKEY_CURRENT_USER, key, L"TooLong", L"C:\\" + std::wstring(MaxPathChars - 3, L'x'));
    SetRegString(HKEY_CURRENT_USER, key, L"Huge", std::wstring(600, L'x'));

    EXPECT_EQ(ReadRegistryPathValue(path + L"Folder", OwnView), L"C:\\Program Files\\App\\");
    EXPECT_EQ(ReadRegistryPathValue(path, OwnView), L"C:\\Default\\");
    EXPECT_EQ(ReadRegistryPathValue(path + L"Longest", OwnView)->size(), MaxPathChars);
    for (const wchar_t* absent : {L"Short", L"TooLong", L"Huge", L"Missing"})
        EXPECT_FALSE(ReadRegistryPathValue(path + absent, OwnView)) << testing::PrintToString(std::wstring(absent));
    EXPECT_FALSE(ReadRegistryPathValue(L"HKCU\\" + key + L"\\Folder", OwnView));

    EXPECT_TRUE(DeleteRegistryValuePath(path + L"Folder", OwnView, RealChanges));
    EXPECT_FALSE(DeleteRegistryValuePath(path + L"Folder", OwnView, RealChanges));
    EXPECT_TRUE(DeleteRegistryValuePath(path, OwnView, RealChanges)) << "the default value";
    EXPECT_FALSE(GetRegString(HKEY_CURRENT_USER, key, L""));
    EXPECT_EQ(GetRegString(HKEY_CURRENT_USER, key, L"Short"), L"C");
}

TEST_F(RegistryAccess, ATwoCharacterFolderIsADriveRoot)
{
    SetRegString(HKEY_CURRENT_USER, userKey(), L"Drive", L"D:");
    addEntry(1, name + L" App", L"D:");
    EXPECT_EQ(ReadRegistryPathValue(L"HKEY_CURRENT_USER\\" + userKey() + L"\\Drive", OwnView), L"D:\\");
    EXPECT_EQ(ReadInstallLocation(name + L" App", OwnView, RealChanges), L"D:\\");
}

TEST_F(RegistryAccess, ValuesAreReadInTheRequestedView)
{
    SetRegString(HKEY_LOCAL_MACHINE, machineKey(), L"Folder", L"C:\\Own", View::Own);
    SetRegString(HKEY_LOCAL_MACHINE, machineKey(), L"Folder", L"C:\\Wide", View::Wow64_64);
    const std::wstring path = L"HKEY_LOCAL_MACHINE\\" + machineKey() + L"\\Folder";
    EXPECT_EQ(ReadRegistryPathValue(path, OwnView), L"C:\\Own\\");
    EXPECT_EQ(ReadRegistryPathValue(path, View64), L"C:\\Wide\\");
    EXPECT_TRUE(DeleteRegistryValuePath(path, View64, RealChanges));
    EXPECT_EQ(GetRegString(HKEY_LOCAL_MACHINE, machineKey(), L"Folder", View::Own), L"C:\\Own");
}

TEST_F(RegistryAccess, UninstallEntriesAreFoundByTheirExactDisplayName)
{
    const std::wstring app = name + L" App";
    addEntry(1, app, L"C");  // too short: the search goes on
    addEntry(2, app, L"C:\\Apps\\" + name);
    addEntry(3, name + L" Wide", L"C:\\Wide\\" + name + L"\\", View::Wow64_64);
    SetRegString(HKEY_LOCAL_MACHINE, entry(4), L"DisplayName", name + std::wstring(300, L'x'));

    EXPECT_TRUE(IsProductInstalled(app, OwnView, RealChanges));
    EXPECT_EQ(ReadInstallLocation(app, OwnView, RealChanges), L"C:\\Apps\\" + name + L"\\");

    EXPECT_FALSE(IsProductInstalled(name + L" app", OwnView, RealChanges)) << "letter case counts";
    EXPECT_FALSE(ReadInstallLocation(name + L" app", OwnView, RealChanges));
    EXPECT_FALSE(IsProductInstalled(name, OwnView, RealChanges)) << "whole text only";
    // A DisplayName larger than its 512-byte buffer counts as absent.
    EXPECT_FALSE(IsProductInstalled(name + std::wstring(300, L'x'), OwnView, RealChanges));

    EXPECT_FALSE(IsProductInstalled(name + L" Wide", OwnView, RealChanges));
    EXPECT_TRUE(IsProductInstalled(name + L" Wide", View64, RealChanges));
    EXPECT_EQ(ReadInstallLocation(name + L" Wide", View64, RealChanges), L"C:\\Wide\\" + name + L"\\");
    EXPECT_FALSE(IsProductInstalled(app, View64, RealChanges));

    // A name too long for the 255-character buffer, enumerated first, hides nothing after it.
    SetRegString(HKEY_LOCAL_MACHINE, longEntry(), L"DisplayName", app);
    EXPECT_EQ(ReadInstallLocation(app, OwnView, RealChanges), L"C:\\Apps\\" + name + L"\\");
    DeleteRegTree(HKEY_LOCAL_MACHINE, longEntry());

    DeleteRegTree(HKEY_LOCAL_MACHINE, entry(2));
    EXPECT_TRUE(IsProductInstalled(app, OwnView, RealChanges));
    EXPECT_FALSE(ReadInstallLocation(app, OwnView, RealChanges)) << "only a one-character location is left";
}

TEST_F(RegistryAccess, SweepsMoveOnPastWhatStaysAndWhatDoesNotFit)
{
    // "b" stands for a deletion that fails: the sweep goes on with "c" instead of asking again.
    const std::wstring tooLong(300, L'n');
    for (const std::wstring& item : {std::wstring(L"a"), std::wstring(L"b"), tooLong, std::wstring(L"c")})
        SetRegString(HKEY_CURRENT_USER, userKey() + L"\\Values", item, L"data");
    for (const wchar_t* item : {L"a", L"b", L"c"})
        CreateRegKey(HKEY_CURRENT_USER, userKey() + L"\\Keys\\" + item);
    const RegistryKey values = RegistryKey::Open(HKEY_CURRENT_USER, userKey() + L"\\Values", KEY_ALL_ACCESS, OwnView);
    const RegistryKey keys = RegistryKey::Open(HKEY_CURRENT_USER, userKey() + L"\\Keys", KEY_ALL_ACCESS, OwnView);
    ASSERT_TRUE(values && keys);

    std::vector<std::wstring> seen;
    SweepValues(values, 256, 520, [&](const RegistryValue& value) {
        seen.push_back(value.name);
        EXPECT_EQ(value.text(), L"data");
        return value.name != L"b" && RealChanges.deleteValue(values, value.name) == ERROR_SUCCESS;
    });
    EXPECT_EQ(seen, (std::vector<std::wstring>{L"a", L"b", L"c"}));
    EXPECT_EQ(GetRegString(HKEY_CURRENT_USER, userKey() + L"\\Values", L"b"), L"data");
    EXPECT_EQ(GetRegString(HKEY_CURRENT_USER, userKey() + L"\\Values", tooLong), L"data") << "too long a name";

    seen.clear();
    SweepSubKeys(keys, [&](const std::wstring& key) {
        seen.push_back(key);
        return key != L"b" && DeleteRegistryTree(keys, key, RealChanges);
    });
    EXPECT_EQ(seen, (std::vector<std::wstring>{L"a", L"b", L"c"}));
    EXPECT_TRUE(RegKeyExists(HKEY_CURRENT_USER, userKey() + L"\\Keys\\b"));
}
