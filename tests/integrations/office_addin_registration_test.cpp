// UninstallOfficeAddin's registry part, checked in the prefix's registry in both views: the
// Addins keys, the add-in's class and its ProgID, with the keys beside them left alone.
#include "commands/integrations/office_addin.h"
#include "tests/integrations/office_stand_in.h"
#include "tests/support/registry_fixture.h"
#include "tests/support/test_files.h"
#include "tests/support/tool_run.h"

#include <gtest/gtest.h>

using Lines = std::vector<std::wstring>;

namespace {

std::wstring NewClassId()
{
    GUID id = {};
    EXPECT_EQ(CoCreateGuid(&id), S_OK);
    wchar_t text[40] = {};
    StringFromGUID2(id, text, 40);
    return text;
}

class OfficeAddinRegistration : public testing::Test {
protected:
    void SetUp() override { clean(); }
    void TearDown() override { clean(); }

    std::wstring progId(const std::wstring& suffix) const
    {
        const std::wstring id = L"QuorvexTests." + name + suffix;
        progIds_.push_back(id);
        return id;
    }
    std::wstring addinsKey(const std::wstring& id, const std::wstring& application = {}) const
    {
        return L"Software\\Microsoft\\Office\\" + (application.empty() ? app : application) + L"\\Addins\\" + id;
    }
    // A ProgID whose CLSID subkey names the class, registered in the views given.
    void registerClass(const std::wstring& id, const std::wstring& classId, std::initializer_list<View> views) const
    {
        SetRegString(HKEY_CLASSES_ROOT, id + L"\\CLSID", L"", classId);
        SetRegString(HKEY_CLASSES_ROOT, id + L"\\CurVer", L"", id + L".1");
        for (View view : views)
            SetRegString(HKEY_CLASSES_ROOT, L"CLSID\\" + classId + L"\\InprocServer32", L"", L"addin.dll", view);
    }
    bool classExists(const std::wstring& classId, View view) const
    {
        return RegKeyExists(HKEY_CLASSES_ROOT, L"CLSID\\" + classId, view);
    }

    const std::wstring name = CurrentTestName();
    const std::wstring app = L"QT-" + name; // an Office application name of the test's own
    const std::wstring class1 = NewClassId();
    const std::wstring class2 = NewClassId();
    const std::wstring class3 = NewClassId();

private:
    void clean() const
    {
        for (View view : {View::Own, View::Wow64_64}) {
            DeleteRegTree(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Office\\" + app, view);
            for (const std::wstring& classId : {class1, class2, class3})
                DeleteRegTree(HKEY_CLASSES_ROOT, L"CLSID\\" + classId, view);
        }
        DeleteRegTree(HKEY_CURRENT_USER, L"Software\\Microsoft\\Office\\" + app);
        for (const std::wstring& id : progIds_) {
            DeleteRegTree(HKEY_CLASSES_ROOT, id);
            DeleteRegTree(HKEY_CURRENT_USER, addinsKey(id, L"Word"));
        }
    }

    mutable Lines progIds_;
};

} // namespace

TEST_F(OfficeAddinRegistration, AddinsKeysClassInBothViewsAndProgIdGoEvenWithoutOffice)
{
    ASSERT_FALSE(WordIsRegistered()) << "Office must not be installed for this test";
    const std::wstring addin = progId(L".Addin");
    const std::wstring sibling = progId(L".Other");
    const std::wstring noClass = progId(L".NoClass");
    const std::wstring inWord = progId(L".InWord");
    SetRegDword(HKEY_CURRENT_USER, addinsKey(addin) + L"\\Settings", L"LoadBehavior", 3);
    SetRegDword(HKEY_LOCAL_MACHINE, addinsKey(addin), L"LoadBehavior", 3);
    SetRegDword(HKEY_LOCAL_MACHINE, addinsKey(addin), L"LoadBehavior", 3, View::Wow64_64);
    registerClass(addin, class1, {View::Own, View::Wow64_64});
    SetRegDword(HKEY_CURRENT_USER, addinsKey(sibling), L"LoadBehavior", 3);
    registerClass(sibling, class2, {View::Own, View::Wow64_64});
    SetRegDword(HKEY_LOCAL_MACHINE, addinsKey(noClass), L"LoadBehavior", 3);
    SetRegString(HKEY_CLASSES_ROOT, noClass, L"", L"An add-in without a class");
    SetRegDword(HKEY_CURRENT_USER, addinsKey(inWord, L"Word"), L"LoadBehavior", 3);
    SetRegString(HKEY_CLASSES_ROOT, inWord, L"", L"A Word add-in");

    const ToolResult result = RunQuiet(
        ToolWorkspace(name),
        L"<UninstallOfficeAddin AppName=\"" + app + L"\" ProgID=\"" + addin + L"\"/>"
        L"<UninstallOfficeAddin AppName=\"" + app + L"\" ProgID=\"" + noClass + L"\"/>"
        L"<UninstallOfficeAddin AppName=\"Word\" ProgID=\"" + inWord + L"\" WordTemplateName=\"Demo.dot\" "
        L"ToolbarName=\"Demo\" ToolButtonCaption=\"Demo\" DeleteToolbar=\"yes\" MenubarName=\"Tools\" "
        L"MenuButtonCaption=\"Demo\" DeleteMenubar=\"yes\"/>");
    EXPECT_EQ(result.log, RunLogOf({
                              L"Command: UninstallOfficeAddin",
                              L"\tRegKey deleted from HKCU " + app + L" addins: \"" + addinsKey(addin) + L"\"",
                              L"\tRegKey deleted from HKLM " + app + L" addins: \"" + addinsKey(addin) + L"\"",
                              L"\tRegKey deleted from CLSID: \"" + class1 + L"\"",
                              L"\tRegKey deleted from CLSID (64 bit): \"" + class1 + L"\"",
                              L"\tDeleted ProgID: \"" + addin + L"\"",
                              L"Command: UninstallOfficeAddin",
                              L"\tRegKey deleted from HKLM " + app + L" addins: \"" + addinsKey(noClass) + L"\"",
                              L"\tDeleted ProgID: \"" + noClass + L"\"",
                              L"Command: UninstallOfficeAddin",
                              L"\tRegKey deleted from HKCU Word addins: \"" + addinsKey(inWord, L"Word") + L"\"",
                              L"\tDeleted ProgID: \"" + inWord + L"\"",
                          }));
    EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, addinsKey(addin)));
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, addinsKey(addin)));
    EXPECT_TRUE(RegKeyExists(HKEY_LOCAL_MACHINE, addinsKey(addin), View::Wow64_64)) << "Addins: own view only";
    EXPECT_FALSE(classExists(class1, View::Own));
    EXPECT_FALSE(classExists(class1, View::Wow64_64));
    for (const std::wstring& id : {addin, noClass, inWord})
        EXPECT_FALSE(RegKeyExists(HKEY_CLASSES_ROOT, id)) << ToUtf8(id);
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, addinsKey(noClass)));
    EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, addinsKey(inWord, L"Word")));

    EXPECT_TRUE(RegKeyExists(HKEY_CURRENT_USER, addinsKey(sibling)));
    EXPECT_TRUE(RegKeyExists(HKEY_CLASSES_ROOT, sibling + L"\\CLSID"));
    EXPECT_TRUE(classExists(class2, View::Own));
    EXPECT_TRUE(classExists(class2, View::Wow64_64));
}

TEST_F(OfficeAddinRegistration, UnusableNamesSkipTheirStepsAndEmptyRequiredNamesEndTheCommand)
{
    const std::wstring addin = progId(L".Addin");
    const std::wstring emptyClass = progId(L".EmptyClass");
    const std::wstring slashClass = progId(L".SlashClass");
    // A ProgID that fits every key but the Addins one, by one character.
    const std::wstring addinsPrefix = addinsKey(L"");
    const std::wstring longId = progId(L"." + std::wstring(256 - addinsPrefix.size() - name.size() - 14, L'L'));
    ASSERT_EQ(addinsKey(longId).size(), 256u);

    SetRegDword(HKEY_CURRENT_USER, addinsKey(addin), L"LoadBehavior", 3);
    SetRegDword(HKEY_CURRENT_USER, addinsKey(L"Kept"), L"LoadBehavior", 3);
    registerClass(addin, class1, {View::Own});
    SetRegDword(HKEY_CURRENT_USER, addinsKey(emptyClass), L"LoadBehavior", 3);
    SetRegString(HKEY_CLASSES_ROOT, emptyClass + L"\\CLSID", L"", L"");
    SetRegString(HKEY_CLASSES_ROOT, slashClass + L"\\CLSID", L"", L"\\");
    SetRegString(HKEY_CLASSES_ROOT, L"CLSID\\" + class2, L"", L"another program's class");
    registerClass(longId, class3, {View::Own});
    // The key a path cut to its buffer would name instead.
    const std::wstring cutKey = addinsKey(longId).substr(0, 255);
    SetRegDword(HKEY_CURRENT_USER, cutKey, L"LoadBehavior", 3);

    const ToolResult result =
        RunQuiet(ToolWorkspace(name), L"<UninstallOfficeAddin AppName=\"" + app + L"\" ProgID=\"\" WordTemplateName=\"Demo.dot\"/>"
            L"<UninstallOfficeAddin AppName=\"\" ProgID=\"" + addin + L"\"/>"
            L"<UninstallOfficeAddin AppName=\"" + app + L"\" ProgID=\"" + addin + L"\\\"/>"
            L"<UninstallOfficeAddin AppName=\"" + app + L"\" ProgID=\"\\" + addin + L"\"/>"
            L"<UninstallOfficeAddin AppName=\"" + app + L"\"/>"
            L"<UninstallOfficeAddin AppName=\"" + app + L"\" ProgID=\"" + emptyClass + L"\"/>"
            L"<UninstallOfficeAddin AppName=\"" + app + L"\" ProgID=\"" + slashClass + L"\"/>"
            L"<UninstallOfficeAddin AppName=\"" + app + L"\" ProgID=\"" + longId + L"\"/>");
    EXPECT_EQ(result.log, RunLogOf({
                              L"Command: UninstallOfficeAddin",
                              L"Command: UninstallOfficeAddin",
                              L"Command: UninstallOfficeAddin",
                              L"Command: UninstallOfficeAddin",
                              L"Command: UninstallOfficeAddin",
                              L"Command: UninstallOfficeAddin",
                              L"\tRegKey deleted from HKCU " + app + L" addins: \"" + addinsKey(emptyClass) + L"\"",
                              L"\tDeleted ProgID: \"" + emptyClass + L"\"",
                              L"Command: UninstallOfficeAddin",
                              L"\tDeleted ProgID: \"" + slashClass + L"\"",
                              L"Command: UninstallOfficeAddin",
                              L"\tRegKey deleted from CLSID: \"" + class3 + L"\"",
                              L"\tDeleted ProgID: \"" + longId + L"\"",
                          }));
    EXPECT_TRUE(RegKeyExists(HKEY_CURRENT_USER, addinsKey(L"Kept"))) << "the Addins list itself stays";
    EXPECT_TRUE(RegKeyExists(HKEY_CURRENT_USER, addinsKey(addin)));
    EXPECT_TRUE(RegKeyExists(HKEY_CLASSES_ROOT, addin + L"\\CLSID"));
    EXPECT_TRUE(classExists(class1, View::Own));
    EXPECT_TRUE(classExists(class2, View::Own)) << "the class list itself stays";
    EXPECT_TRUE(RegKeyExists(HKEY_CURRENT_USER, cutKey)) << "a path that does not fit is not cut";
    EXPECT_FALSE(classExists(class3, View::Own));
    EXPECT_FALSE(RegKeyExists(HKEY_CLASSES_ROOT, longId));
}

TEST_F(OfficeAddinRegistration, WithoutWow64TheClassGoesFromTheOwnViewOnly)
{
    const std::wstring addin = progId(L".Addin");
    registerClass(addin, class1, {View::Own, View::Wow64_64});
    const std::wstring folder = L"C:\\quorvex-tests\\" + name + L"\\";
    RemoveFolderTree(folder.substr(0, folder.size() - 1));
    CreateFolders(folder);

    RunContext context;
    context.runningUnderWow64 = false;
    ASSERT_TRUE(context.log.open(folder + L"log.txt"));
    RemoveOfficeAddinRegistration(addin, app, context);
    context.log.close();

    const std::wstring log = DecodeUtf16(ReadFileBytes(folder + L"log.txt"));
    EXPECT_EQ(log, L"Starting log...\r\n\tRegKey deleted from CLSID: \"" + class1 + L"\"\r\n\tDeleted ProgID: \"" +
                       addin + L"\"\r\nEnd of log\r\n");
    EXPECT_FALSE(classExists(class1, View::Own));
    EXPECT_TRUE(classExists(class1, View::Wow64_64));
}
