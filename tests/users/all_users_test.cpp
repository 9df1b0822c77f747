// "/allusers": the per-user parts of a script once more in every other user's profile, through
// the real executable. Wine has one user, so each test makes the others (TestUser): one logged on
// (its hives loaded under HKEY_USERS\<SID> before the run), one not (the tool loads its hives).
// What the tool deletes in a hive it loaded itself is not written back by Wine, so for that user
// the log shows what was deleted; user_hive_tests checks the calls.
#include "files/path_placeholders.h"
#include "registry/user_hive.h"
#include "tests/changes/reg_exports.h"
#include "tests/support/registry_fixture.h"
#include "tests/support/test_files.h"
#include "tests/support/tool_run.h"
#include "tests/users/test_user.h"

#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

using Lines = std::vector<std::wstring>;

// The lines from the first one that begins with `first` to the end of the log.
Lines LinesFrom(const Lines& log, const std::wstring& first)
{
    const auto start = std::find_if(log.begin(), log.end(), [&](const std::wstring& line) { return line.rfind(first, 0) == 0; });
    return Lines(start, log.end());
}

// The file with the folders above it.
void WriteFileAt(const std::wstring& path, const std::string& bytes)
{
    CreateFolders(path.substr(0, path.rfind(L'\\')));
    WriteFileBytes(path, bytes);
}

std::wstring Own(int csidl)
{
    return *ShellFolders().folder(csidl);
}

class AllUsers : public testing::Test {
protected:
    void SetUp() override
    {
        RemoveListedUsers(L"S-1-5-21-4242-");
        clean();
    }
    void TearDown() override
    {
        users.clear();
        clean();
    }

    // Two users with the test's keys and files, the first logged on, both listed.
    std::pair<TestUser*, TestUser*> addLoggedOnAndOtherUser()
    {
        TestUser& loggedOn = addUser(1);
        TestUser& notLoggedOn = addUser(2);
        loggedOn.saveHives();
        notLoggedOn.saveHives();
        loggedOn.logOn();
        loggedOn.list();
        notLoggedOn.list();
        return {&loggedOn, &notLoggedOn};
    }

    // A user with the test's keys, classes key and files in its hives and folders.
    TestUser& addUser(int number)
    {
        users.push_back(std::make_unique<TestUser>(name, number));
        TestUser& user = *users.back();
        SetRegString(HKEY_CURRENT_USER, user.userSeed() + L"\\" + userKey + L"\\Product\\sub", L"v", L"data");
        SetRegString(HKEY_CURRENT_USER, user.userSeed() + L"\\" + userKey + L"\\Kept", L"v", L"kept");
        SetRegString(HKEY_CURRENT_USER, user.classesSeed() + L"\\" + classKey, L"", L"file type");
        SetRegString(HKEY_CURRENT_USER, user.classesSeed() + L"\\" + classKey + L"-kept", L"", L"kept");
        seedFiles(user.folder() + L"\\AppData\\Roaming\\", user.folder() + L"\\AppData\\Local\\");
        return user;
    }

    void seedOwn() const
    {
        SetRegString(HKEY_CURRENT_USER, userKey + L"\\Product\\sub", L"v", L"data");
        SetRegString(HKEY_CURRENT_USER, L"Software\\Classes\\" + classKey, L"", L"file type");
        SetRegString(HKEY_LOCAL_MACHINE, machineKey, L"v", L"machine");
        seedFiles(Own(CSIDL_APPDATA), Own(CSIDL_LOCAL_APPDATA));
    }

    void seedFiles(const std::wstring& roaming, const std::wstring& local) const
    {
        WriteFileAt(roaming + folderName + L"\\a.txt", "a");
        WriteFileAt(roaming + folderName + L"-kept\\b.txt", "b");
        WriteFileAt(local + folderName + L".ini", "ini");
    }

    // The commands the per-user tests share: the test's key and classes key, a folder and a file.
    std::wstring perUserCommands() const
    {
        return L"<DeleteRegKey KeyPath=\"HKEY_CURRENT_USER\\" + userKey + L"\\Product\"/>"
               L"<DeleteRegKey KeyPath=\"HKEY_LOCAL_MACHINE\\" + machineKey + L"\"/>"
               L"<DeleteRegKey KeyPath=\"HKEY_CURRENT_USER\\Software\\Classes\\" + classKey + L"\"/>"
               L"<DeleteFolder Path=\"?APPDATA?" + folderName + L"\"/>"
               L"<DeleteFile Path=\"?LOCAL_APPDATA?" + folderName + L".ini\"/>";
    }

    // The log lines of perUserCommands in a profile whose folders are these.
    Lines perUserLines(const std::wstring& roaming, const std::wstring& local, bool machine) const
    {
        Lines lines = {L"Product: \"P\"", L"Command: DeleteRegKey",
                       L"\tDeleted Regkey: \"HKEY_CURRENT_USER\\" + userKey + L"\\Product\""};
        if (machine)
            lines.insert(lines.end(), {L"Command: DeleteRegKey", L"\tDeleted Regkey: \"HKEY_LOCAL_MACHINE\\" + machineKey + L"\""});
        lines.insert(lines.end(),
                     {L"Command: DeleteRegKey", L"\tDeleted Regkey: \"HKEY_CURRENT_USER\\Software\\Classes\\" + classKey + L"\"",
                      L"Command: DeleteFolder", L"\t\tDeleted Folder: \"" + roaming + folderName + L"\\\"",
                      L"Command: DeleteFile", L"\t\tDeleted File: \"" + local + folderName + L".ini\""});
        return lines;
    }

    ToolResult run(const std::wstring& commands, const std::wstring& switches) const
    {
        ToolWorkspace workspace(name);
        workspace.writeScript(Script(L"Demo", Product(L"P", commands)));
        return workspace.run(switches);
    }

    const std::wstring name = CurrentTestName();
    const std::wstring userKey = L"Software\\QuorvexTests\\" + name;
    const std::wstring machineKey = L"SOFTWARE\\QuorvexTests\\" + name;
    const std::wstring classKey = L"QuorvexTests-" + name + L".file";
    const std::wstring folderName = L"QuorvexTests-" + name;
    std::vector<std::unique_ptr<TestUser>> users;

private:
    void clean() const
    {
        DeleteRegTree(HKEY_CURRENT_USER, userKey);
        DeleteRegTree(HKEY_CURRENT_USER, L"Software\\Classes\\" + classKey);
        DeleteRegTree(HKEY_LOCAL_MACHINE, machineKey);
        for (const int csidl : {CSIDL_APPDATA, CSIDL_LOCAL_APPDATA}) {
            RemoveFolderTree(Own(csidl) + folderName);
            RemoveFolderTree(Own(csidl) + folderName + L"-kept");
            DeleteFileW((Own(csidl) + folderName + L".ini").c_str());
        }
    }
};

} // namespace

TEST_F(AllUsers, EveryOtherUsersProfileGetsThePerUserPartsOfTheScript)
{
    seedOwn();
    TestUser& loggedOn = addUser(1);
    TestUser& notLoggedOn = addUser(2);
    TestUser& system = addUser(3);        // listed as the system account
    TestUser& folderGone = addUser(4);    // its profile folder deleted
    TestUser& notAHive = addUser(0);      // NTUSER.DAT is some other file; its SID is listed first
    TestUser& setAside = addUser(6);      // listed as a profile the system set aside (".bak")
    for (TestUser* user : {&loggedOn, &notLoggedOn, &system, &folderGone, &notAHive, &setAside})
        user->saveHives();
    loggedOn.logOn();
    loggedOn.list();
    notLoggedOn.list();
    system.list(L"S-1-5-18");
    setAside.list(setAside.sid() + L".bak");
    folderGone.list();
    RemoveFolderTree(folderGone.folder());
    notAHive.list();
    WriteFileAt(notAHive.userFile(), "not a registry hive\r\n");

    const ToolResult result = run(perUserCommands(), L"/q /allusers");

    Lines expected = {L"Starting log...", L"Config file loaded"};
    for (const Lines& part :
         {perUserLines(Own(CSIDL_APPDATA), Own(CSIDL_LOCAL_APPDATA), true),
          Lines{L"User skipped, its registry cannot be loaded: \"" + notAHive.userFile() + L"\" (error 1017)",
                L"User: \"" + loggedOn.folder() + L"\""},
          perUserLines(loggedOn.folder() + L"\\AppData\\Roaming\\", loggedOn.folder() + L"\\AppData\\Local\\", false),
          Lines{L"User: \"" + notLoggedOn.folder() + L"\""},
          perUserLines(notLoggedOn.folder() + L"\\AppData\\Roaming\\", notLoggedOn.folder() + L"\\AppData\\Local\\", false),
          Lines{L"End of log"}})
        expected.insert(expected.end(), part.begin(), part.end());
    EXPECT_EQ(result.log, expected);
    EXPECT_EQ(result.exitCode, 0u);

    // The logged-on user's hives and folders, read after the run.
    const std::wstring hive = loggedOn.sid() + L"\\" + userKey;
    EXPECT_FALSE(RegKeyExists(HKEY_USERS, hive + L"\\Product"));
    EXPECT_TRUE(RegKeyExists(HKEY_USERS, hive + L"\\Kept"));
    EXPECT_FALSE(RegKeyExists(HKEY_USERS, loggedOn.sid() + L"_Classes\\" + classKey));
    EXPECT_TRUE(RegKeyExists(HKEY_USERS, loggedOn.sid() + L"_Classes\\" + classKey + L"-kept"));
    for (const TestUser* user : {&loggedOn, &notLoggedOn}) {
        EXPECT_FALSE(FolderExists(user->folder() + L"\\AppData\\Roaming\\" + folderName));
        EXPECT_TRUE(FileExists(user->folder() + L"\\AppData\\Roaming\\" + folderName + L"-kept\\b.txt"));
        EXPECT_FALSE(FileExists(user->folder() + L"\\AppData\\Local\\" + folderName + L".ini"));
    }
    // The system account's profile and the one set aside are not touched.
    EXPECT_TRUE(FolderExists(system.folder() + L"\\AppData\\Roaming\\" + folderName));
    EXPECT_TRUE(FolderExists(setAside.folder() + L"\\AppData\\Roaming\\" + folderName));
    // Nothing the tool loaded is left below HKEY_USERS.
    EXPECT_EQ(UsersKeysStartingWith(ToolHivePrefix), L"");
}

// A shell folder the user's hive names inside her profile is followed; one outside it is not hers
// to name: the default layout is used, and the log says so.
TEST_F(AllUsers, ShellFoldersInTheProfileAreFollowedOthersReplacedAndEachProfileProtected)
{
    TestUser& user = addUser(1);
    const std::wstring elsewhere = L"C:\\quorvex-tests\\" + name + L"-users\\docs1";
    const std::wstring shellFolders = user.userSeed() + L"\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
    const std::wstring roaming = L"%USERPROFILE%\\Roaming Elsewhere";
    const std::wstring personal = L"%SystemDrive%\\quorvex-tests\\" + name + L"-users\\docs1";
    SetRegBytes(HKEY_CURRENT_USER, shellFolders, L"AppData", REG_EXPAND_SZ, roaming.c_str(),
                static_cast<DWORD>((roaming.size() + 1) * sizeof(wchar_t)));
    SetRegBytes(HKEY_CURRENT_USER, shellFolders, L"Personal", REG_EXPAND_SZ, personal.c_str(),
                static_cast<DWORD>((personal.size() + 1) * sizeof(wchar_t)));
    user.saveHives();
    user.list();
    // A classes hive that cannot be loaded is logged; the profile's other parts still run.
    WriteFileAt(user.classesFile(), "not a registry hive\r\n");
    const std::wstring profile = user.folder() + L"\\";
    WriteFileAt(profile + L"Roaming Elsewhere\\" + folderName + L"\\a.txt", "a");
    WriteFileAt(profile + L"Documents\\" + folderName + L"\\a.txt", "a");
    WriteFileAt(elsewhere + L"\\" + folderName + L"\\letter.txt", "kept");
    const std::wstring profileName = user.folder().substr(user.folder().rfind(L'\\') + 1);

    // For the tool's own user these name folders that are not there.
    const ToolResult result = run(L"<DeleteFolder Path=\"?APPDATA?" + folderName + L"\"/>"
                                  L"<DeleteFolder Path=\"?PROFILE?Roaming Elsewhere\"/>"
                                  L"<DeleteFolder Path=\"?PROFILE?..\\" + profileName + L"\"/>"
                                  L"<DeleteFolder Path=\"?PERSONAL?" + folderName + L"\"/>",
                                  L"/q /allusers");

    EXPECT_EQ(result.exitCode, 1603u); // another profile's refusals count as the own ones do
    EXPECT_EQ(LinesFrom(result.log, L"User: "),
              (Lines{L"User: \"" + user.folder() + L"\"",
                     L"\tUser's classes cannot be loaded: \"" + user.classesFile() + L"\" (error 1017)",
                     L"\tUser's folder is not in the profile, the default is used for ?PERSONAL?: \"" + elsewhere +
                         L"\\\"",
                     L"Product: \"P\"", L"Command: DeleteFolder",
                     L"\t\tDeleted Folder: \"" + profile + L"Roaming Elsewhere\\" + folderName + L"\\\"",
                     L"Command: DeleteFolder",
                     L"\t\tProtected folder cannot be deleted: \"" + profile + L"Roaming Elsewhere\\\"",
                     L"Command: DeleteFolder",
                     L"\t\tProtected folder cannot be deleted: \"" + profile + L"..\\" + profileName + L"\\\"",
                     L"Command: DeleteFolder",
                     L"\t\tDeleted Folder: \"" + profile + L"Documents\\" + folderName + L"\\\"", L"End of log"}));
    EXPECT_FALSE(FolderExists(profile + L"Roaming Elsewhere\\" + folderName));
    EXPECT_FALSE(FolderExists(profile + L"Documents\\" + folderName));
    EXPECT_TRUE(FileExists(elsewhere + L"\\" + folderName + L"\\letter.txt"));
    EXPECT_TRUE(FolderExists(profile + L"AppData"));
}

TEST_F(AllUsers, EachProfilesFolderValuesServeThatProfileAlone)
{
    // The first profile's AppData lies elsewhere; the second's is the default layout. Each value is
    // read once for its profile, and none passes to the next one (the first user is logged on, so
    // its hive is still there when the second profile's turn comes).
    TestUser& moved = addUser(1);
    TestUser& plain = addUser(2);
    const std::wstring shellFolders = moved.userSeed() + L"\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
    const std::wstring roaming = L"%USERPROFILE%\\Roaming Elsewhere";
    SetRegBytes(HKEY_CURRENT_USER, shellFolders, L"AppData", REG_EXPAND_SZ, roaming.c_str(),
                static_cast<DWORD>((roaming.size() + 1) * sizeof(wchar_t)));
    moved.saveHives();
    plain.saveHives();
    moved.logOn();
    moved.list();
    plain.list();
    WriteFileAt(moved.folder() + L"\\Roaming Elsewhere\\" + folderName + L"\\a.txt", "a");

    const ToolResult result = run(L"<DeleteFolder Path=\"?APPDATA?" + folderName + L"\"/>", L"/q /allusers");

    EXPECT_EQ(LinesFrom(result.log, L"User: "),
              (Lines{L"User: \"" + moved.folder() + L"\"", L"Product: \"P\"", L"Command: DeleteFolder",
                     L"\t\tDeleted Folder: \"" + moved.folder() + L"\\Roaming Elsewhere\\" + folderName + L"\\\"",
                     L"User: \"" + plain.folder() + L"\"", L"Product: \"P\"", L"Command: DeleteFolder",
                     L"\t\tDeleted Folder: \"" + plain.folder() + L"\\AppData\\Roaming\\" + folderName + L"\\\"",
                     L"End of log"}));
    EXPECT_TRUE(FolderExists(moved.folder() + L"\\AppData\\Roaming\\" + folderName));
    EXPECT_FALSE(FolderExists(plain.folder() + L"\\AppData\\Roaming\\" + folderName));
}

TEST_F(AllUsers, ScriptWithoutPerUserPartsLogsTheSameAndLoadsNoHive)
{
    addLoggedOnAndOtherUser();
    const std::wstring commonFolder = Own(CSIDL_COMMON_APPDATA) + folderName;
    const std::wstring commands = L"<DeleteRegKey KeyPath=\"HKEY_LOCAL_MACHINE\\" + machineKey + L"\"/>"
                                  L"<DeleteFolder Path=\"?COMMON_APPDATA?" + folderName + L"\"/>"
                                  L"<DeleteRegValue ValuePath=\"HKEY_LOCAL_MACHINE\\" + machineKey + L"\\v\"/>";

    Lines logs[2];
    for (const wchar_t* switches : {L"/q", L"/q /allusers"}) {
        SetRegString(HKEY_LOCAL_MACHINE, machineKey, L"v", L"machine");
        WriteFileAt(commonFolder + L"\\a.txt", "a");
        logs[switches[2] == L' ' ? 1 : 0] = run(commands, switches).log;
    }
    EXPECT_EQ(logs[1], logs[0]);
    EXPECT_EQ(logs[0].size(), 10u);
    RemoveFolderTree(commonFolder);
}

TEST_F(AllUsers, PreviewListsEachProfilesObjectsAndChangesNothing)
{
    seedOwn();
    const auto [loggedOnUser, notLoggedOnUser] = addLoggedOnAndOtherUser();
    const TestUser& loggedOn = *loggedOnUser;
    const TestUser& notLoggedOn = *notLoggedOnUser;

    const ToolResult result = run(perUserCommands(), L"/preview /q /allusers");

    const auto userLines = [&](const TestUser& user) {
        const std::wstring hive = L"HKEY_USERS\\" + user.sid();
        const std::wstring roaming = user.folder() + L"\\AppData\\Roaming\\" + folderName;
        return Lines{L"User: \"" + user.folder() + L"\"", L"Product: \"P\"", L"Command: DeleteRegKey",
                     L"\tWould delete key tree: \"" + hive + L"\\" + userKey + L"\\Product\" (32-bit view), 2 keys",
                     L"Command: DeleteRegKey",
                     L"\tWould delete key tree: \"" + hive + L"_Classes\\" + classKey + L"\" (32-bit view), 1 key",
                     L"Command: DeleteFolder", L"\tWould delete file: \"" + roaming + L"\\a.txt\"",
                     L"\tWould remove folder: \"" + roaming + L"\\\"",
                     L"\tFolder tree: 1 files and 1 folders would be deleted, 0 only at the restart, 0 kept",
                     L"Command: DeleteFile",
                     L"\tWould delete file: \"" + user.folder() + L"\\AppData\\Local\\" + folderName + L".ini\""};
    };
    Lines expected = userLines(loggedOn);
    const Lines second = userLines(notLoggedOn);
    expected.insert(expected.end(), second.begin(), second.end());
    expected.push_back(L"End of log");
    EXPECT_EQ(LinesFrom(result.log, L"User: "), expected);

    EXPECT_TRUE(RegKeyExists(HKEY_USERS, loggedOn.sid() + L"\\" + userKey + L"\\Product\\sub"));
    EXPECT_TRUE(RegKeyExists(HKEY_USERS, loggedOn.sid() + L"_Classes\\" + classKey));
    for (const TestUser* user : {&loggedOn, &notLoggedOn})
        EXPECT_TRUE(FileExists(user->folder() + L"\\AppData\\Roaming\\" + folderName + L"\\a.txt"));
    EXPECT_TRUE(RegKeyExists(HKEY_CURRENT_USER, userKey + L"\\Product\\sub"));
    EXPECT_EQ(UsersKeysStartingWith(ToolHivePrefix), L"");
}

TEST_F(AllUsers, BackupOfAnotherUsersKeysIsRestoredIntoThatUsersHive)
{
    TestUser& loggedOn = addUser(1);
    SetRegString(HKEY_CURRENT_USER, loggedOn.userSeed() + L"\\" + userKey + L"\\Product", L"name", L"value \"quoted\"");
    loggedOn.saveHives();
    loggedOn.logOn();
    loggedOn.list();
    const std::wstring hiveKey = L"HKEY_USERS\\" + loggedOn.sid() + L"\\" + userKey;
    ToolWorkspace workspace(name);
    const std::wstring before = ExportedTree(hiveKey, View::Own, workspace.folder());

    workspace.writeScript(Script(L"Demo", Product(L"P", L"<DeleteRegKey KeyPath=\"HKEY_CURRENT_USER\\" + userKey +
                                                            L"\\Product\"/>")));
    const ToolResult result = workspace.run(L"/q /backup /allusers");
    ASSERT_FALSE(RegKeyExists(HKEY_USERS, loggedOn.sid() + L"\\" + userKey + L"\\Product"));
    const auto folderLine = std::find_if(result.log.begin(), result.log.end(), [](const std::wstring& line) {
        return line.rfind(L"Backup folder: \"", 0) == 0;
    });
    ASSERT_NE(folderLine, result.log.end());
    const std::wstring folder = folderLine->substr(16, folderLine->size() - 17);

    // The user's file goes through the part of restore.cmd that loads the user's hives if needed.
    const std::string script = ReadFileBytes(folder + L"restore.cmd");
    EXPECT_NE(script.find(ToUtf8(L"call :userimport \"%~dp0002-user-32.reg\" /reg:32 " + loggedOn.sid() + L" \"" +
                                 loggedOn.userFile() + L"\" \"" + loggedOn.classesFile() + L"\"")),
              std::string::npos)
        << script;
    EXPECT_NE(DecodeUtf16(ReadFileBytes(folder + L"002-user-32.reg")).find(L"[" + hiveKey + L"\\Product]"),
              std::wstring::npos);

    // As a user starts it: the 64-bit command interpreter (this 32-bit program reaches it through sysnative).
    ASSERT_EQ(RunAndWait(L"C:\\windows\\sysnative\\cmd.exe /c \"" + folder + L"restore.cmd\""), 0u);
    EXPECT_EQ(ExportedTree(hiveKey, View::Own, workspace.folder()), before);
}

TEST_F(AllUsers, IntegrationCommandsRunTheirPerUserPartsInOtherProfiles)
{
    TestUser& user = addUser(1);
    const std::wstring seed = user.userSeed() + L"\\";
    const std::wstring program = name + L".exe";
    const std::wstring classId = L"{6F1D2B7A-1C3E-4B8F-9D0A-2E4C6A8B0D" + std::to_wstring(10 + name.size() % 90) + L"}";
    const std::wstring extension = L".qt" + std::to_wstring(name.size());
    const std::wstring addin = user.folder() + L"\\AppData\\Roaming\\wp\\" + name + L".dll";
    const std::wstring packed = L"QuorvexTests" + std::to_wstring(name.size());
    SetRegString(HKEY_CURRENT_USER, seed + L"Software\\Microsoft\\Office\\Word\\Addins\\" + name + L".Addin", L"v", L"x");
    SetRegString(HKEY_CURRENT_USER, seed + L"Software\\Microsoft\\Internet Explorer\\MenuExt\\" + name, L"", L"x");
    SetRegString(HKEY_CURRENT_USER, seed + L"Software\\Corel\\WordPerfect\\13\\Third Party", L"DLL1", addin);
    SetRegString(HKEY_CURRENT_USER, seed + L"Software\\Corel\\WordPerfect\\13\\Third Party", L"DLL2", L"C:\\other.dll");
    SetRegString(HKEY_CURRENT_USER, seed + L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\" + extension,
                 L"Application", program);
    SetRegString(HKEY_CURRENT_USER, seed + L"Software\\Microsoft\\Installer\\Products\\" + packed, L"ProductName", name);
    user.saveHives();
    user.logOn();
    user.list();
    WriteFileAt(user.folder() + L"\\AppData\\Roaming\\Microsoft\\Word\\STARTUP\\" + name + L".dotm", "template");
    const std::wstring handlers = L"Applications\\" + program + L"\\shellex\\ContextMenuHandlers\\";
    SetRegString(HKEY_CLASSES_ROOT, handlers + L"Handler", L"", classId);
    SetRegString(HKEY_CLASSES_ROOT, handlers + L"Other", L"", L"{00000000-0000-0000-0000-000000000001}");

    const ToolResult result = run(
        L"<UninstallOfficeAddin AppName=\"Word\" ProgID=\"" + name + L".Addin\" WordTemplateName=\"" + name + L".dotm\"/>"
        L"<UninstallWordPerfectAddin AddinPath=\"?APPDATA?wp\\" + name + L".dll\" MinWPVer=\"13\" MaxWPVer=\"13\"/>"
        L"<UninstallIEIntegration MenuExtName=\"" + name + L"\"/>"
        L"<UnregisterShellExtension Extension=\"" + extension + L"\" ShellExtCLSID=\"" + classId + L"\"/>"
        L"<RemoveMsiReg ProductName=\"" + name + L"\"/>"
        L"<KillApp ExeName=\"" + program + L"\"/>",
        L"/q -AllUsers"); // a whole switch in any letter case
    DeleteRegTree(HKEY_CLASSES_ROOT, L"Applications\\" + program);

    EXPECT_EQ(LinesFrom(result.log, L"User: "),
              (Lines{L"User: \"" + user.folder() + L"\"", L"Product: \"P\"", L"Command: UninstallOfficeAddin",
                     L"\tRegKey deleted from HKCU Word addins: \"Software\\Microsoft\\Office\\Word\\Addins\\" + name + L".Addin\"",
                     L"\tDeleted WordTemplate: \"" + name + L".dotm\"", L"Command: UninstallWordPerfectAddin",
                     L"\tDeleted WordPerfect addin: \"DLL1\"", L"Command: UninstallIEIntegration",
                     L"\tDeleted IE MenuExt: \"Software\\Microsoft\\Internet Explorer\\MenuExt\\" + name + L"\"",
                     L"Command: UnregisterShellExtension",
                     L"\tDeleting ContextMenuHandlers from \"Applications\\" + program + L"\"",
                     L"\t\tRegKey deleted from ContextMenuHandlers: \"Handler\"", L"Command: RemoveMsiReg",
                     L"\tRegKey deleted from Installer\\Products: \"" + packed + L"\"", L"End of log"}));
    const std::wstring hive = user.sid() + L"\\";
    EXPECT_FALSE(RegKeyExists(HKEY_USERS, hive + L"Software\\Microsoft\\Office\\Word\\Addins\\" + name + L".Addin"));
    EXPECT_FALSE(RegKeyExists(HKEY_USERS, hive + L"Software\\Microsoft\\Internet Explorer\\MenuExt\\" + name));
    EXPECT_EQ(GetRegString(HKEY_USERS, hive + L"Software\\Corel\\WordPerfect\\13\\Third Party", L"DLL1"), std::nullopt);
    EXPECT_EQ(GetRegString(HKEY_USERS, hive + L"Software\\Corel\\WordPerfect\\13\\Third Party", L"DLL2"), L"C:\\other.dll");
    EXPECT_FALSE(RegKeyExists(HKEY_USERS, hive + L"Software\\Microsoft\\Installer\\Products\\" + packed));
    EXPECT_FALSE(FileExists(user.folder() + L"\\AppData\\Roaming\\Microsoft\\Word\\STARTUP\\" + name + L".dotm"));
}

TEST_F(AllUsers, CheckNamesTheCommandsThatAllUsersWidens)
{
    ToolWorkspace workspace(name);
    workspace.writeScript(Script(L"Demo", Product(L"P", perUserCommands() + L"<KillApp ExeName=\"x.exe\"/>")));
    const ToolResult plain = workspace.run(L"/check /q");
    const ToolResult widened = workspace.run(L"/check /q /allusers");
    EXPECT_EQ(plain.exitCode, 0u);
    EXPECT_EQ(widened.exitCode, 0u);

    // The same log with a note, not a finding, for each command that reaches a user's places.
    const std::wstring note = L"reaches per-user places; with /allusers its per-user part runs again in every other user's profile";
    Lines expected = plain.log;
    const auto summary = std::find(expected.begin(), expected.end(), L"Check complete: 0 findings");
    ASSERT_NE(summary, expected.end());
    expected.insert(summary, {L"\tProduct 1 \"P\", command 1 (DeleteRegKey): " + note,
                              L"\tProduct 1 \"P\", command 3 (DeleteRegKey): " + note,
                              L"\tProduct 1 \"P\", command 4 (DeleteFolder): " + note,
                              L"\tProduct 1 \"P\", command 5 (DeleteFile): " + note});
    EXPECT_EQ(widened.log, expected);
}

// The system's places are closed in every user's hive as in the tool's own: the user's system
// variable, settings and keys of the system are refused with their rules, while her product's
// variable and Run value go.
TEST_F(AllUsers, TheSystemsPlacesAreClosedInEveryUsersHive)
{
    const std::wstring variable = L"QUORVEX_" + name;
    const std::wstring run = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
    const std::wstring canary = L"QuorvexCanary-" + name;
    TestUser& user = addUser(1);
    // The tool's own TEMP is there already (and is where its log goes).
    SetRegString(HKEY_CURRENT_USER, user.userSeed() + L"\\Environment", L"TEMP", L"%USERPROFILE%\\AppData\\Local\\Temp");
    for (const std::wstring& root : {user.userSeed() + L"\\", std::wstring()}) {
        const HKEY hive = HKEY_CURRENT_USER;
        SetRegString(hive, root + L"Environment", variable, L"C:\\Program Files\\QuorvexAcme");
        SetRegString(hive, root + run, name, L"\"C:\\Program Files\\QuorvexAcme\\tray.exe\"");
        CreateRegKey(hive, root + L"Software\\Microsoft\\Windows NT\\" + canary);
        CreateRegKey(hive, root + L"Control Panel\\Desktop\\" + canary);
    }
    user.saveHives();
    user.logOn();
    user.list();

    const ToolResult result =
        this->run(L"<DeleteRegValue ValuePath=\"HKEY_CURRENT_USER\\Environment\\TEMP\"/>"
                  L"<DeleteRegValue ValuePath=\"HKEY_CURRENT_USER\\Environment\\" + variable + L"\"/>"
                  L"<DeleteRegKey KeyPath=\"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows NT\"/>"
                  L"<DeleteRegKey KeyPath=\"HKEY_CURRENT_USER\\Control Panel\\Desktop\"/>"
                  L"<DeleteRegValue ValuePath=\"HKEY_CURRENT_USER\\" + run + L"\\" + name + L"\"/>",
                  L"/q /allusers");
    DeleteRegTree(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows NT\\" + canary);
    DeleteRegTree(HKEY_CURRENT_USER, L"Control Panel\\Desktop\\" + canary);

    const Lines commands = {
        L"Command: DeleteRegValue",
        L"\tRegvalue cannot be deleted: \"HKEY_CURRENT_USER\\Environment\\TEMP\" (refused: \"TEMP\" is an environment "
        L"variable of the system's)",
        L"Command: DeleteRegValue", L"\tDeleted Regvalue: \"HKEY_CURRENT_USER\\Environment\\" + variable + L"\"",
        L"Command: DeleteRegKey",
        L"\tRegkey cannot be deleted: \"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows NT\" (refused: a key of the "
        L"system's (the user's settings of Windows and of its maker's programs), in no product's list)",
        L"Command: DeleteRegKey",
        L"\tRegkey cannot be deleted: \"HKEY_CURRENT_USER\\Control Panel\\Desktop\" (refused: a key of the system's (the "
        L"user's desktop, input and regional settings), in no product's list)",
        L"Command: DeleteRegValue", L"\tDeleted Regvalue: \"HKEY_CURRENT_USER\\" + run + L"\\" + name + L"\""};
    Lines expected = {L"Starting log...", L"Config file loaded", L"Product: \"P\""};
    expected.insert(expected.end(), commands.begin(), commands.end());
    expected.insert(expected.end(), {L"User: \"" + user.folder() + L"\"", L"Product: \"P\""});
    expected.insert(expected.end(), commands.begin(), commands.end());
    expected.push_back(L"End of log");
    EXPECT_EQ(result.log, expected);
    EXPECT_EQ(result.exitCode, 1603u);

    const std::wstring hive = user.sid() + L"\\";
    EXPECT_TRUE(GetRegString(HKEY_USERS, hive + L"Environment", L"TEMP"));
    EXPECT_FALSE(GetRegString(HKEY_USERS, hive + L"Environment", variable));
    EXPECT_FALSE(GetRegString(HKEY_USERS, hive + run, name));
    EXPECT_TRUE(RegKeyExists(HKEY_USERS, hive + L"Software\\Microsoft\\Windows NT\\" + canary));
    EXPECT_TRUE(RegKeyExists(HKEY_USERS, hive + L"Control Panel\\Desktop\\" + canary));
    EXPECT_TRUE(GetRegString(HKEY_CURRENT_USER, L"Environment", L"TEMP"));
    EXPECT_FALSE(GetRegString(HKEY_CURRENT_USER, L"Environment", variable));
    EXPECT_FALSE(GetRegString(HKEY_CURRENT_USER, run, name));
}
