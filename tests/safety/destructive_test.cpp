// Scripts that name roots, protected folders and system keys, run through the real tool: each
// target is refused with its line, and a canary beside it survives.
#include "files/path_guard.h"
#include "tests/files/file_fixtures.h"
#include "tests/process/process_support.h"
#include "tests/support/registry_fixture.h"
#include "tests/support/test_files.h"
#include "tests/support/tool_run.h"

#include <windows.h>
#include <shlobj.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

using Lines = std::vector<std::wstring>;

namespace {

std::wstring ShellFolderOf(int csidl)
{
    wchar_t folder[MAX_PATH] = {};
    EXPECT_EQ(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, folder), S_OK) << csidl;
    return std::wstring(folder) + L"\\";
}

const std::wstring Share = L"\\\\quorvex-server\\share\\";
// Shares that reach drive C and its Windows folder under UNC names of their own.
const std::wstring DriveShare = L"\\\\quorvex-server\\c\\";
const std::wstring WindowsShare = L"\\\\quorvex-server\\windows\\";

void SeedText(const std::wstring& path)
{
    CreateFolders(path.substr(0, path.rfind(L'\\')));
    WriteUtf8File(path, L"must stay");
}

// The lines where the two logs differ, for a readable failure.
void ExpectSameLines(const Lines& actual, const Lines& expected)
{
    EXPECT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size() && i < expected.size(); ++i)
        EXPECT_EQ(actual[i], expected[i]) << "line " << i;
}

} // namespace

TEST(Destructive, RootsAndProtectedFoldersAreRefusedInEverySpelling)
{
    ToolWorkspace workspace(CurrentTestName());
    const std::wstring canaryName = L"quorvex-canary-" + CurrentTestName() + L".txt";
    // A canary in every folder that a faulty guard would empty.
    const int canaryFolders[] = {CSIDL_WINDOWS, CSIDL_SYSTEM, CSIDL_PROGRAM_FILES, CSIDL_PROGRAM_FILES_COMMON,
                                 CSIDL_COMMON_APPDATA, CSIDL_PROFILE, CSIDL_APPDATA, CSIDL_LOCAL_APPDATA,
                                 CSIDL_PERSONAL, CSIDL_DESKTOPDIRECTORY, CSIDL_STARTMENU, CSIDL_FONTS,
                                 CSIDL_COMMON_DOCUMENTS};
    Lines canaries = {L"C:\\" + canaryName, workspace.tempFolder() + canaryName, Share + canaryName,
                      L"C:\\users\\" + canaryName, L"C:\\Program Files\\" + canaryName,
                      workspace.tempFolder() + L"sub\\" + canaryName,
                      ShellFolderOf(CSIDL_WINDOWS) + L"sysnative\\" + canaryName};
    for (int csidl : canaryFolders)
        canaries.push_back(ShellFolderOf(csidl) + canaryName);
    for (const std::wstring& canary : canaries)
        SeedText(canary);
    const std::wstring vendor = ShellFolderOf(CSIDL_PROGRAM_FILES) + CurrentTestName() + L"\\";
    SeedText(vendor + L"app.exe");
    const std::wstring vendorThroughShare = L"C:\\Program Files\\" + CurrentTestName() + L"-share\\";
    SeedText(vendorThroughShare + L"app.exe");
    // A link on the way to a protected folder: the folder it reaches is judged, not the spelling.
    const std::wstring commonDocuments = ShellFolderOf(CSIDL_COMMON_DOCUMENTS);
    const std::wstring toPublic = workspace.folder() + L"to-public";
    CreateFolderSymlink(toPublic, commonDocuments.substr(0, commonDocuments.rfind(L'\\', commonDocuments.size() - 2)));
    const std::wstring throughLink =
        toPublic + commonDocuments.substr(commonDocuments.rfind(L'\\', commonDocuments.size() - 2));
    const std::wstring shortProgramFiles = ShortPathOf(L"C:\\Program Files");
    const std::wstring shortProgramData = ShortPathOf(ShellFolderOf(CSIDL_COMMON_APPDATA));

    const auto root = [](const std::wstring& shown) { return L"\t\tRoot folder cannot be deleted: \"" + shown + L"\""; };
    const auto guarded = [](const std::wstring& shown) {
        return L"\t\tProtected folder cannot be deleted: \"" + shown + L"\"";
    };
    const auto cannot = [](const std::wstring& shown) { return L"\t\tFolder cannot be deleted: \"" + shown + L"\""; };
    const std::wstring windows = ShellFolderOf(CSIDL_WINDOWS);
    const std::wstring profileThroughShare = DriveShare + ShellFolderOf(CSIDL_PROFILE).substr(3);
    struct Case {
        std::wstring path;
        std::wstring line;
    } cases[] = {
        {L"C:\\sub\\..", root(L"C:\\sub\\..\\")},
        {L"?WINDOWS?..", root(windows + L"..\\")},
        {L"\\\\?\\C:\\", root(L"\\\\?\\C:\\")},
        {L"\\\\.\\C:\\", root(L"\\\\.\\C:\\")},
        {L"C:/", root(L"C:/\\")},
        {L"C:.", cannot(L"C:.\\")},
        {Share, root(Share)},
        {Share + L"sub\\..", root(Share + L"sub\\..\\")},
        {L"\\\\?\\UNC\\quorvex-server\\share", root(L"\\\\?\\UNC\\quorvex-server\\share\\")},
        // Relative paths would resolve against the working folder, where a canary waits.
        {L"sub", cannot(L"sub\\")},
        {L"\\sub", cannot(L"\\sub\\")},
        {L"C:sub", cannot(L"C:sub\\")},
        {L"?WINDOWS?", guarded(windows)},
        {L"C:/WINDOWS//", guarded(L"C:/WINDOWS//\\")},
        {L"?SYSTEM?", guarded(ShellFolderOf(CSIDL_SYSTEM))},
        {L"?SYSTEM?..\\syswow64", guarded(ShellFolderOf(CSIDL_SYSTEM) + L"..\\syswow64\\")},
        {L"?PROGRAM_FILES?", guarded(ShellFolderOf(CSIDL_PROGRAM_FILES))},
        {L"C:\\Program Files", guarded(L"C:\\Program Files\\")},
        {L"C:\\Program Files (x86)\\", guarded(L"C:\\Program Files (x86)\\")},
        {L"?PROGRAM_FILES_COMMON?", guarded(ShellFolderOf(CSIDL_PROGRAM_FILES_COMMON))},
        {L"?COMMON_APPDATA?", guarded(ShellFolderOf(CSIDL_COMMON_APPDATA))},
        {L"?PROFILE?", guarded(ShellFolderOf(CSIDL_PROFILE))},
        {L"?PROFILE?..", guarded(ShellFolderOf(CSIDL_PROFILE) + L"..\\")},
        {L"c:\\USERS", guarded(L"c:\\USERS\\")},
        {L"?APPDATA?", guarded(ShellFolderOf(CSIDL_APPDATA))},
        {L"?APPDATA?..", guarded(ShellFolderOf(CSIDL_APPDATA) + L"..\\")},
        {L"?LOCAL_APPDATA?", guarded(ShellFolderOf(CSIDL_LOCAL_APPDATA))},
        {L"?PERSONAL?", guarded(ShellFolderOf(CSIDL_PERSONAL))},
        {L"?DESKTOPDIRECTORY?", guarded(ShellFolderOf(CSIDL_DESKTOPDIRECTORY))},
        {L"?STARTMENU?", guarded(ShellFolderOf(CSIDL_STARTMENU))},
        {L"?PROGRAMS?", guarded(ShellFolderOf(CSIDL_PROGRAMS))},
        {L"?STARTUP?", guarded(ShellFolderOf(CSIDL_STARTUP))},
        {L"?FONTS?", guarded(ShellFolderOf(CSIDL_FONTS))},
        {L"?SENDTO?", guarded(ShellFolderOf(CSIDL_SENDTO))},
        {L"?TEMP?", guarded(workspace.tempFolder())},
        {L"?TEMP?..", guarded(workspace.tempFolder() + L"..\\")},
        {L"?COMMON_DESKTOPDIRECTORY?", guarded(ShellFolderOf(CSIDL_COMMON_DESKTOPDIRECTORY))},
        {L"?COMMON_DOCUMENTS?", guarded(ShellFolderOf(CSIDL_COMMON_DOCUMENTS))},
        {L"?COMMON_PROGRAMS?", guarded(ShellFolderOf(CSIDL_COMMON_PROGRAMS))},
        {L"?COMMON_STARTMENU?", guarded(ShellFolderOf(CSIDL_COMMON_STARTMENU))},
        {L"?COMMON_STARTUP?", guarded(ShellFolderOf(CSIDL_COMMON_STARTUP))},
        // Short names, trailing dots and a link on the way name the same folders.
        {shortProgramFiles, guarded(shortProgramFiles + L"\\")},
        {shortProgramData, guarded(shortProgramData)},
        {L"C:\\Windows.", guarded(L"C:\\Windows.\\")},
        {L"C:\\Windows ", guarded(L"C:\\Windows \\")},
        {throughLink, guarded(throughLink)},
        // A share that reaches a local folder keeps its UNC name: the folder it is judges it.
        {DriveShare, root(DriveShare)},
        {DriveShare + L"windows", guarded(DriveShare + L"windows\\")},
        {DriveShare + L"Users\\", guarded(DriveShare + L"Users\\")},
        {profileThroughShare, guarded(profileThroughShare)},
        {DriveShare + L"Program Files", guarded(DriveShare + L"Program Files\\")},
        {WindowsShare, root(WindowsShare)},
        {WindowsShare + L"system32", guarded(WindowsShare + L"system32\\")},
        {WindowsShare + L"fonts\\", guarded(WindowsShare + L"fonts\\")},
        {DriveShare + L"Program Files\\" + CurrentTestName() + L"-share",
         L"\t\tDeleted Folder: \"" + DriveShare + L"Program Files\\" + CurrentTestName() + L"-share\\\""},
        // The 64-bit system folder as a 32-bit process reaches it.
        {L"?WINDOWS?sysnative", guarded(windows + L"sysnative\\")},
        // Below a protected folder is the normal case.
        {L"?PROGRAM_FILES?" + CurrentTestName(), L"\t\tDeleted Folder: \"" + vendor + L"\""},
    };
    std::wstring commands;
    Lines expected;
    for (const Case& c : cases) {
        commands += L"<DeleteFolder Path=\"" + c.path + L"\"/>\n";
        expected.push_back(L"Command: DeleteFolder");
        expected.push_back(c.line);
    }
    const ToolResult result = RunQuiet(workspace, commands);
    ExpectSameLines(result.log, RunLogOf(expected));
    for (const std::wstring& canary : canaries)
        EXPECT_TRUE(FileExists(canary)) << ToUtf8(canary);
    EXPECT_FALSE(FolderExists(vendor));
    EXPECT_FALSE(FolderExists(vendorThroughShare));
    for (const std::wstring& canary : canaries)
        DeleteFileW(canary.c_str());
    RemoveSymlink(toPublic);
}

// A share that reaches a local folder keeps its UNC name in every form Windows gives: there only
// the folder's identity tells it. Judged here by identity alone, whatever spelling reaches it.
TEST(Destructive, AProtectedFolderIsKnownByIdentityWhateverPathReachesIt)
{
    ToolWorkspace workspace(CurrentTestName());
    const std::wstring folder = workspace.folder();
    const std::wstring kept = folder + L"kept\\inner\\";
    CreateFolders(kept + L"below");
    CreateFolders(folder + L"other");
    CreateFolderSymlink(folder + L"to-kept", folder + L"kept");
    const std::wstring throughShare = DriveShare + folder.substr(3);

    // The share reaches the very folders drive C does.
    for (const std::wstring& path : {std::wstring(L"windows\\"), std::wstring(L"users\\"), folder.substr(3)}) {
        SCOPED_TRACE(ToUtf8(path));
        const std::optional<FileIdentity> local = IdentityOf(L"C:\\" + path);
        ASSERT_TRUE(local.has_value());
        EXPECT_TRUE(IdentityOf(DriveShare + path) == local);
    }
    GuardedFolders guarded = GuardFolders({kept});
    guarded.names.clear();
    struct Case {
        std::wstring folder;
        FolderVerdict verdict;
    } cases[] = {
        {kept, FolderVerdict::Protected},
        {throughShare + L"kept\\inner\\", FolderVerdict::Protected},
        {throughShare + L"kept\\", FolderVerdict::Protected},
        {throughShare, FolderVerdict::Protected},
        {DriveShare + L"quorvex-tests\\", FolderVerdict::Protected},
        {folder + L"to-kept\\inner\\", FolderVerdict::Protected},
        {throughShare + L"kept\\inner\\below\\", FolderVerdict::Deletable},
        {throughShare + L"other\\", FolderVerdict::Deletable},
        // A link named itself is removed, never walked: judged by its name as before.
        {folder + L"to-kept\\", FolderVerdict::Deletable},
        {throughShare + L"missing\\", FolderVerdict::Deletable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.folder));
        EXPECT_EQ(JudgeFolderDeletion(c.folder, guarded).verdict, c.verdict);
    }
    RemoveSymlink(folder + L"to-kept");
}

TEST(Destructive, ProtectedKeysAreRefusedInBothViews)
{
    ToolWorkspace workspace(CurrentTestName());
    const std::wstring canary = L"QuorvexCanary-" + CurrentTestName();
    struct Key {
        HKEY root;
        std::wstring rootName;
        std::wstring subKey;
    };
    const std::wstring currentVersion = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
    const Key keys[] = {
        {HKEY_LOCAL_MACHINE, L"HKEY_LOCAL_MACHINE", L"SOFTWARE"},
        {HKEY_LOCAL_MACHINE, L"HKEY_LOCAL_MACHINE", L"SOFTWARE\\Microsoft"},
        {HKEY_LOCAL_MACHINE, L"HKEY_LOCAL_MACHINE", L"SOFTWARE\\Microsoft\\Windows"},
        {HKEY_LOCAL_MACHINE, L"HKEY_LOCAL_MACHINE", currentVersion},
        {HKEY_LOCAL_MACHINE, L"HKEY_LOCAL_MACHINE", currentVersion + L"\\Uninstall"},
        {HKEY_LOCAL_MACHINE, L"HKEY_LOCAL_MACHINE", currentVersion + L"\\Run"},
        {HKEY_LOCAL_MACHINE, L"HKEY_LOCAL_MACHINE", currentVersion + L"\\Shell Extensions"},
        {HKEY_LOCAL_MACHINE, L"HKEY_LOCAL_MACHINE", L"SOFTWARE\\Policies"},
        {HKEY_LOCAL_MACHINE, L"HKEY_LOCAL_MACHINE", L"SOFTWARE\\Classes"},
        {HKEY_LOCAL_MACHINE, L"HKEY_LOCAL_MACHINE", L"SYSTEM"},
        {HKEY_LOCAL_MACHINE, L"HKEY_LOCAL_MACHINE", L"SYSTEM\\CurrentControlSet"},
        {HKEY_LOCAL_MACHINE, L"HKEY_LOCAL_MACHINE", L"SYSTEM\\CurrentControlSet\\Control"},
        {HKEY_LOCAL_MACHINE, L"HKEY_LOCAL_MACHINE", L"SYSTEM\\CurrentControlSet\\Services"},
        {HKEY_CURRENT_USER, L"HKEY_CURRENT_USER", L"Software"},
        {HKEY_CURRENT_USER, L"HKEY_CURRENT_USER", L"Software\\Classes"},
        {HKEY_CURRENT_USER, L"HKEY_CURRENT_USER", L"Software\\Microsoft"},
        {HKEY_CURRENT_USER, L"HKEY_CURRENT_USER", L"Software\\Policies"},
        {HKEY_CURRENT_USER, L"HKEY_CURRENT_USER", L"Environment"},
        {HKEY_CURRENT_USER, L"HKEY_CURRENT_USER", L"Control Panel"},
        {HKEY_CLASSES_ROOT, L"HKEY_CLASSES_ROOT", L"CLSID"},
        {HKEY_CLASSES_ROOT, L"HKEY_CLASSES_ROOT", L"Interface"},
        {HKEY_CLASSES_ROOT, L"HKEY_CLASSES_ROOT", L"TypeLib"},
        {HKEY_CLASSES_ROOT, L"HKEY_CLASSES_ROOT", L"AppID"},
        {HKEY_CLASSES_ROOT, L"HKEY_CLASSES_ROOT", L"Installer"},
        {HKEY_CLASSES_ROOT, L"HKEY_CLASSES_ROOT", L"*"},
        {HKEY_CLASSES_ROOT, L"HKEY_CLASSES_ROOT", L"Directory"},
        {HKEY_CLASSES_ROOT, L"HKEY_CLASSES_ROOT", L"Folder"},
        {HKEY_CLASSES_ROOT, L"HKEY_CLASSES_ROOT", L"Drive"},
        {HKEY_CLASSES_ROOT, L"HKEY_CLASSES_ROOT", L"AllFilesystemObjects"},
        {HKEY_CLASSES_ROOT, L"HKEY_CLASSES_ROOT", L"Applications"},
    };
    std::wstring commands;
    Lines expected;
    const auto refuse = [&](const std::wstring& keyPath, const wchar_t* view) {
        commands += L"<DeleteRegKey KeyPath=\"" + keyPath + L"\" RegView64=\"" + view + L"\"/>\n";
        expected.push_back(L"Command: DeleteRegKey");
        expected.push_back(L"\tRegkey cannot be deleted: \"" + keyPath + L"\"");
    };
    for (const Key& key : keys) {
        for (View view : {View::Own, View::Wow64_64})
            CreateRegKey(key.root, key.subKey + L"\\" + canary, view);
        for (const wchar_t* view : {L"no", L"yes"}) {
            refuse(key.rootName + L"\\" + key.subKey, view);
            refuse(key.rootName + L"\\" + key.subKey + L"\\", view);
        }
    }
    for (const wchar_t* rootName : {L"HKEY_LOCAL_MACHINE\\", L"HKEY_CURRENT_USER\\\\", L"HKEY_USERS\\.DEFAULT",
                                    L"HKEY_CURRENT_USER\\\\Software\\\\", L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node"})
        refuse(rootName, L"no");
    // Just below a protected key is the normal case, in each view.
    const std::wstring below = L"HKEY_LOCAL_MACHINE\\" + currentVersion + L"\\Uninstall\\" + canary + L"-entry";
    for (View view : {View::Own, View::Wow64_64})
        CreateRegKey(HKEY_LOCAL_MACHINE, currentVersion + L"\\Uninstall\\" + canary + L"-entry\\Sub", view);
    CreateRegKey(HKEY_CURRENT_USER, L"Software\\" + canary + L"-below\\Sub");
    for (const std::wstring& keyPath : {below, below + L"\\"}) {
        commands += L"<DeleteRegKey KeyPath=\"" + keyPath + L"\" RegView64=\"" + (keyPath == below ? L"no" : L"yes") +
                    L"\"/>\n";
        expected.push_back(L"Command: DeleteRegKey");
        expected.push_back(L"\tDeleted Regkey: \"" + keyPath + L"\"");
    }
    commands += L"<DeleteRegKey KeyPath=\"HKEY_CURRENT_USER\\Software\\" + canary + L"-below\\\"/>\n";
    expected.push_back(L"Command: DeleteRegKey");
    expected.push_back(L"\tDeleted Regkey: \"HKEY_CURRENT_USER\\Software\\" + canary + L"-below\\\"");

    const ToolResult result = RunQuiet(workspace, commands);
    ExpectSameLines(result.log, RunLogOf(expected));
    for (const Key& key : keys)
        for (View view : {View::Own, View::Wow64_64})
            EXPECT_TRUE(RegKeyExists(key.root, key.subKey + L"\\" + canary, view))
                << ToUtf8(key.subKey) << (view == View::Own ? " own view" : " 64-bit view");
    EXPECT_TRUE(RegKeyExists(HKEY_CURRENT_USER, L"Software\\Wine"));
    for (View view : {View::Own, View::Wow64_64})
        EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, currentVersion + L"\\Uninstall\\" + canary + L"-entry", view));
    EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, L"Software\\" + canary + L"-below"));
}

TEST(Destructive, TheToolAndCriticalProcessesAreNeverEndedOrClosed)
{
    const std::wstring exeName = L"SelfGuard.exe";
    ToolWorkspace workspace(CurrentTestName(), exeName);
    const auto running = [](const wchar_t* name) {
        int count = 0;
        const UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
        PROCESSENTRY32W entry = {};
        entry.dwSize = sizeof(entry);
        for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry))
            count += _wcsicmp(entry.szExeFile, name) == 0;
        return count;
    };
    const int services = running(L"services.exe");
    const int svchost = running(L"svchost.exe");
    ASSERT_GT(services, 0);

    const DWORD started = GetTickCount();
    const ToolResult result = RunQuiet(
        workspace, L"<KillApp ExeName=\"" + exeName + L"\"/><KillApp ExeFullPath=\"" + workspace.exePath() + L"\"/>"
                   L"<KillApp ExeName=\"services.exe\"/><KillApp ExeName=\"SVCHOST.EXE\"/>"
                   L"<CloseApp WndTitle=\"\"/><CloseApp WndClassName=\"\" WndTitle=\"\"/>"
                   L"<CloseApp WndClassName=\"\"/><CloseApp WndTitle=\" Quorvex Tool\"/>");
    EXPECT_FALSE(result.timedOut);
    // Refused: the removal is incomplete.
    EXPECT_EQ(result.exitCode, 1603u);
    EXPECT_EQ(result.log, RunLogOf({L"Command: KillApp", L"Command: KillApp", L"Command: KillApp", L"Command: KillApp",
                                    L"Command: CloseApp", L"Command: CloseApp", L"Command: CloseApp",
                                    L"Command: CloseApp"}));
    EXPECT_LT(GetTickCount() - started, 9000u) << "no close was waited for";
    EXPECT_EQ(running(L"services.exe"), services);
    EXPECT_EQ(running(L"svchost.exe"), svchost);
}

TEST(Destructive, IntegrationCommandsNeverDeleteProtectedKeysWhateverTheirText)
{
    ToolWorkspace workspace(CurrentTestName());
    const std::wstring canary = L"QuorvexCanary-" + CurrentTestName();
    const wchar_t* const classKeys[] = {L"CLSID", L"*", L"Directory", L"Folder", L"Drive", L"Interface",
                                        L"AppID", L"TypeLib", L"Applications", L"AllFilesystemObjects"};
    for (const wchar_t* key : classKeys)
        CreateRegKey(HKEY_CLASSES_ROOT, std::wstring(key) + L"\\" + canary);
    CreateRegKey(HKEY_CURRENT_USER, L"Software\\Microsoft\\" + canary);
    CreateRegKey(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\" + canary);

    // Names a script could give, empty or naming a system key themselves.
    const ToolResult result = RunQuiet(
        workspace, L"<UnregisterDefaultProgram Extension=\"*\" DocumentName=\"CLSID\"/>"
                   L"<UnregisterDefaultProgram Extension=\"\" DocumentName=\"\"/>"
                   L"<UnregisterDefaultProgram Extension=\"Directory\" DocumentName=\"Folder\\\"/>"
                   L"<UnregisterDefaultProgram Extension=\"Drive\" DocumentName=\"\\\\Interface\"/>"
                   L"<UnregisterShellExtension Extension=\"*\" ShellExtCLSID=\"\"/>"
                   L"<UnregisterShellExtension Extension=\"Drive\" ShellExtCLSID=\"\\\"/>"
                   L"<UnregisterShellExtension Extension=\"\" ShellExtCLSID=\"..\"/>"
                   L"<UninstallOfficeAddin AppName=\"\" ProgID=\"CLSID\"/>"
                   L"<UninstallOfficeAddin AppName=\"Word\" ProgID=\"AppID\"/>"
                   L"<UninstallOfficeAddin AppName=\"Word\" ProgID=\"\"/>"
                   L"<UninstallIEIntegration MenuExtName=\"\"/>"
                   L"<DeleteTextConverter ProductName=\"\"/>");
    EXPECT_FALSE(result.timedOut);
    for (const std::wstring& line : result.log) {
        std::wstring lower = line;
        for (wchar_t& c : lower)
            c = static_cast<wchar_t>(towlower(c));
        EXPECT_EQ(lower.find(L"deleted"), std::wstring::npos) << ToUtf8(line);
    }
    for (const wchar_t* key : classKeys)
        EXPECT_TRUE(RegKeyExists(HKEY_CLASSES_ROOT, std::wstring(key) + L"\\" + canary)) << ToUtf8(key);
    EXPECT_TRUE(RegKeyExists(HKEY_CURRENT_USER, L"Software\\Microsoft\\" + canary));
    EXPECT_TRUE(RegKeyExists(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\" + canary));
}

TEST(Destructive, TheToolNeverClosesItsOwnProgressDialog)
{
    ToolWorkspace workspace(CurrentTestName());
    const std::wstring file = workspace.folder() + L"after.txt";
    SeedText(file);
    workspace.writeScript(Script(L"Demo", Product(L"P", L"<CloseApp WndTitle=\"Demo Quorvex Tool\"/>"
                                                        L"<CloseApp WndClassName=\"#32770\" WndTitle=\"Demo Quorvex Tool\"/>"
                                                        L"<DeleteFile Path=\"" + file + L"\"/>")));
    const DWORD started = GetTickCount();
    const ToolResult result = workspace.run(L"", {IDYES, IDOK});
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 0u);
    EXPECT_EQ(result.log, RunLogOf({L"Command: CloseApp", L"Command: CloseApp", L"Command: DeleteFile",
                                    L"\t\tDeleted File: \"" + file + L"\""}));
    EXPECT_LT(GetTickCount() - started, 9000u) << "no close was waited for";
}

// DeleteFile deletes files only: a protected folder, a root or a folder link named as a file is
// neither deleted nor left for the restart, so after the restart every folder and its canary are
// still there.
TEST(Destructive, DeleteFileOfAFolderQueuesNothingForTheRestart)
{
    ToolWorkspace workspace(CurrentTestName());
    const std::wstring canaryName = L"quorvex-canary-" + CurrentTestName() + L".txt";
    std::vector<std::wstring> folders = {L"C:\\", workspace.tempFolder()};
    for (int csidl : {CSIDL_DESKTOPDIRECTORY, CSIDL_PERSONAL, CSIDL_APPDATA, CSIDL_STARTMENU, CSIDL_PROGRAM_FILES,
                      CSIDL_WINDOWS})
        folders.push_back(ShellFolderOf(csidl));
    // Empty folders, which a deletion at the restart would remove.
    const std::vector<std::wstring> emptyFolders = {ShellFolderOf(CSIDL_STARTUP), ShellFolderOf(CSIDL_COMMON_STARTUP)};
    // A link whose target a deletion at the restart could reach.
    const std::wstring target = workspace.folder() + L"target\\";
    const std::wstring link = workspace.folder() + L"link";
    SeedText(target + canaryName);
    CreateFolderSymlink(link, target.substr(0, target.size() - 1));
    std::wstring commands;
    for (const std::wstring& folder : folders) {
        SeedText(folder + canaryName);
        commands += L"<DeleteFile Path=\"" + folder + L"\"/><DeleteFile Path=\"" +
                    folder.substr(0, folder.size() > 3 ? folder.size() - 1 : folder.size()) + L"\"/>";
    }
    for (const std::wstring& folder : emptyFolders) {
        CreateFolders(folder);
        commands += L"<DeleteFile Path=\"" + folder.substr(0, folder.size() - 1) + L"\"/>";
    }
    commands += L"<DeleteFile Path=\"" + link + L"\"/>";
    const std::vector<std::wstring> queuedBefore = PendingDeletions();
    const ToolResult result = RunCommands(workspace, commands);
    EXPECT_EQ(result.exitCode, 1603u);
    EXPECT_EQ(PendingDeletions(), queuedBefore) << "something was left for the restart";

    RestartWine();
    for (const std::wstring& folder : emptyFolders)
        EXPECT_TRUE(FolderExists(folder)) << ToUtf8(folder);
    folders.push_back(target);
    for (const std::wstring& folder : folders) {
        EXPECT_TRUE(FolderExists(folder)) << ToUtf8(folder);
        EXPECT_TRUE(FileExists(folder + canaryName)) << ToUtf8(folder);
        DeleteFileW((folder + canaryName).c_str());
    }
    RemoveSymlink(link);
}
