// Scripts that name roots, protected folders and system keys, run through the real tool: each
// target is refused with its line, and a canary beside it survives.
#include "base/text.h"
#include "changes/system_changes.h"
#include "commands/files/file_deletion.h"
#include "files/path_guard.h"
#include "registry/product_places.h"
#include "registry/registry_path.h"
#include "tests/files/file_fixtures.h"
#include "tests/process/process_support.h"
#include "tests/support/registry_fixture.h"
#include "tests/support/test_files.h"
#include "tests/support/test_processes.h"
#include "tests/support/tool_run.h"
#include "tests/users/test_user.h"

#include <windows.h>
#include <shlobj.h>
#include <tlhelp32.h>

#include <algorithm>
#include <iterator>

#include <gtest/gtest.h>

#include <memory>
#include <tuple>

using Lines = std::vector<std::wstring>;

namespace {

std::wstring ShellFolderOf(int csidl)
{
    const std::optional<std::wstring> folder = ShellFolders().folder(csidl);
    EXPECT_TRUE(folder) << csidl;
    return folder.value_or(L"");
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

// A key that stays, or a volatile one where only such a key can live (below HKEY_LOCAL_MACHINE\HARDWARE).
void CreateCanaryKey(HKEY root, const std::wstring& key, View view)
{
    LONG status = ERROR_SUCCESS;
    for (DWORD options : {REG_OPTION_NON_VOLATILE, REG_OPTION_VOLATILE}) {
        UniqueRegKey created;
        status = RegCreateKeyExW(root, key.c_str(), 0, nullptr, options,
                                 KEY_ALL_ACCESS | (view == View::Wow64_64 ? KEY_WOW64_64KEY : 0), nullptr, created.put(),
                                 nullptr);
        if (status != ERROR_CHILD_MUST_BE_VOLATILE)
            break;
    }
    EXPECT_EQ(status, ERROR_SUCCESS) << ToUtf8(key);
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
    const auto viaLink = [](const std::wstring& shown) {
        return L"\t\tPath leads through a link: \"" + shown + L"\"";
    };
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
        // A link on the way is never followed, wherever it leads.
        {throughLink, viaLink(throughLink)},
        // A share that reaches a local folder: refused by the folder's identity (the case below
        // judges by identity alone, with the names taken out).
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
        // The 64-bit system folder as a 32-bit process reaches it, and through a drive letter
        // mapped to the Windows folder, which is not redirected.
        {L"?WINDOWS?sysnative", guarded(windows + L"sysnative\\")},
        {L"Q:\\system32", guarded(L"Q:\\system32\\")},
        {L"Q:\\", root(L"Q:\\")},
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
    // The guard is worked out ahead, while the parser loads, when the script's start shows a
    // DeleteFolder; behind a comment of more than a mebibyte it is worked out by the first command.
    const std::wstring script = Script(L"Acme Writer", Product(L"P", commands));
    const std::wstring behindComment = L"<?xml version=\"1.0\"?><!--" + std::wstring(1100 * 1024, L'x') + L"-->" +
                                       script.substr(script.find(L"?>") + 2);
    for (const std::wstring& xml : {script, behindComment}) {
        SCOPED_TRACE(xml.size() > script.size() ? "worked out by the first command" : "worked out ahead");
        SeedText(vendor + L"app.exe");
        SeedText(vendorThroughShare + L"app.exe");
        workspace.writeScript(xml);
        const ToolResult result = workspace.run(L"/q", {}, 60000);
        ExpectSameLines(result.log, RunLogOf(expected));
        for (const std::wstring& canary : canaries)
            EXPECT_TRUE(FileExists(canary)) << ToUtf8(canary);
        EXPECT_FALSE(FolderExists(vendor));
        EXPECT_FALSE(FolderExists(vendorThroughShare));
    }
    for (const std::wstring& canary : canaries)
        DeleteFileW(canary.c_str());
    RemoveSymlink(toPublic);
}

// A share that reaches a local folder is known by the folder's identity. Under Wine the final path
// of a share onto the prefix's drive comes back in the drive's form (C:\...), so the name check
// stops the shares of the run above before identity is asked; only here, with the names taken out
// of the guard, is the folder judged by identity alone, whatever spelling reaches it.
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
    GuardedFolders guarded({kept});
    guarded.names.clear();
    guarded.identities().realNames.clear();
    struct Case {
        std::wstring folder;
        FolderVerdict verdict;
    } cases[] = {
        {kept, FolderVerdict::Protected},
        {throughShare + L"kept\\inner\\", FolderVerdict::Protected},
        {throughShare + L"kept\\", FolderVerdict::Protected},
        {throughShare, FolderVerdict::Protected},
        {DriveShare + L"quorvex-tests\\", FolderVerdict::Protected},
        {folder + L"to-kept\\inner\\", FolderVerdict::ThroughLink},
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

    // A protected folder named through a link into another tree: the folders above its real name
    // are known by identity too.
    CreateFolders(folder + L"a");
    CreateFolders(folder + L"b\\kept\\inner");
    CreateFolderSymlink(folder + L"a\\to-kept", folder + L"b\\kept");
    GuardedFolders linked({folder + L"a\\to-kept\\inner\\"});
    linked.names.clear();
    linked.identities().realNames.clear();
    EXPECT_EQ(JudgeFolderDeletion(folder + L"b\\", linked).verdict, FolderVerdict::Protected);
    EXPECT_EQ(JudgeFolderDeletion(throughShare + L"b\\", linked).verdict, FolderVerdict::Protected);
    EXPECT_EQ(JudgeFolderDeletion(throughShare + L"b\\kept\\inner\\", linked).verdict, FolderVerdict::Protected);
    EXPECT_EQ(JudgeFolderDeletion(folder + L"other\\", linked).verdict, FolderVerdict::Deletable);
    // Only a folder with a link on the way is asked its real name: the link may stand any number
    // of folders above it, and a plain folder's real name is the shell's.
    CreateFolders(folder + L"b\\kept\\inner\\deeper\\deepest\\below");
    GuardedFolders deeper({folder + L"a\\to-kept\\inner\\deeper\\deepest\\", folder + L"other\\"});
    deeper.names.clear();
    deeper.identities().realNames.clear();
    for (const auto& [path, verdict] :
         {std::pair{folder + L"b\\", FolderVerdict::Protected}, std::pair{throughShare + L"b\\kept\\", FolderVerdict::Protected},
          std::pair{throughShare + L"other\\", FolderVerdict::Protected},
          std::pair{folder + L"b\\kept\\inner\\deeper\\deepest\\below\\", FolderVerdict::Deletable}}) {
        SCOPED_TRACE(ToUtf8(path));
        EXPECT_EQ(JudgeFolderDeletion(path, deeper).verdict, verdict);
    }

    // A pass's guard that grows from the run's shares what the run's opened: the run's folders stay
    // protected by identity, the pass's own are added (with the folders above their real names),
    // and the run's guard is not widened by them.
    const auto run = std::make_shared<GuardedFolders>(std::vector<std::wstring>{kept});
    GuardedFolders pass(run, {folder + L"a\\to-kept\\inner\\"});
    run->names.clear();
    run->identities().realNames.clear();
    pass.names.clear();
    pass.identities().realNames.clear();
    for (const auto& [path, passVerdict, runVerdict] :
         {std::tuple{throughShare + L"kept\\", FolderVerdict::Protected, FolderVerdict::Protected},
          std::tuple{throughShare + L"b\\", FolderVerdict::Protected, FolderVerdict::Deletable},
          std::tuple{throughShare + L"b\\kept\\inner\\", FolderVerdict::Protected, FolderVerdict::Deletable},
          std::tuple{throughShare + L"other\\", FolderVerdict::Deletable, FolderVerdict::Deletable}}) {
        SCOPED_TRACE(ToUtf8(path));
        EXPECT_EQ(JudgeFolderDeletion(path, pass).verdict, passVerdict);
        EXPECT_EQ(JudgeFolderDeletion(path, *run).verdict, runVerdict);
    }
    RemoveSymlink(folder + L"a\\to-kept");

    // The machine's protected identities hold the 64-bit system folder, which a 32-bit process
    // reaches through sysnative or through a drive letter mapped to the Windows folder.
    GuardedFolders machine = MachineGuardedFolders(ShellFolders());
    machine.names.clear();
    machine.identities().realNames.clear();
    for (const std::wstring& path : {ShellFolderOf(CSIDL_WINDOWS) + L"sysnative\\", std::wstring(L"Q:\\system32\\"),
                                     ShellFolderOf(CSIDL_SYSTEM), ShellFolderOf(CSIDL_WINDOWS) + L"syswow64\\"}) {
        SCOPED_TRACE(ToUtf8(path));
        EXPECT_EQ(JudgeFolderDeletion(path, machine).verdict, FolderVerdict::Protected);
    }
    EXPECT_EQ(JudgeFolderDeletion(L"Q:\\", machine).verdict, FolderVerdict::Root);
    // A folder that a drive letter is mapped to is that drive's root, by whatever name.
    for (const wchar_t* path : {L"C:\\quorvex-drive-r\\", L"R:\\"}) {
        SCOPED_TRACE(ToUtf8(path));
        EXPECT_EQ(JudgeFolderDeletion(path, machine).verdict, FolderVerdict::Root);
    }
}

// "bin." beside a link "bin" to the 64-bit system folder: the walk opens "bin." itself, never the
// system folder that "bin" reaches, wherever the pair stands in the tree.
// A pass's guard looks the run's names up instead of copying them: a folder the run protects that
// is not there, and so has no identity to be known by, is protected in the pass by its name alone,
// as is one above it and one below a folder the run protects whole; the pass's own folders are the
// pass's only.
TEST(Destructive, APassKeepsTheRunsNamesOfFoldersThatAreNotThere)
{
    ToolWorkspace workspace(CurrentTestName());
    const std::wstring folder = workspace.folder();
    const std::wstring runs = folder + L"run-missing\\inner\\";
    const std::wstring whole = folder + L"whole-missing\\";
    const std::wstring own = folder + L"pass-missing\\";
    const auto run = std::make_shared<GuardedFolders>(std::vector<std::wstring>{runs}, std::vector<std::wstring>{whole});
    const GuardedFolders pass(run, {own});
    for (const auto& [path, passVerdict, runVerdict] :
         {std::tuple{runs, FolderVerdict::Protected, FolderVerdict::Protected},
          std::tuple{folder + L"run-missing\\", FolderVerdict::Protected, FolderVerdict::Protected},
          std::tuple{whole + L"below\\", FolderVerdict::Protected, FolderVerdict::Protected},
          std::tuple{own, FolderVerdict::Protected, FolderVerdict::Deletable},
          std::tuple{folder + L"other-missing\\", FolderVerdict::Deletable, FolderVerdict::Deletable}}) {
        SCOPED_TRACE(ToUtf8(path));
        EXPECT_EQ(JudgeFolderDeletion(path, pass).verdict, passVerdict);
        EXPECT_EQ(JudgeFolderDeletion(path, *run).verdict, runVerdict);
    }
}

TEST(Destructive, ANameThePathRulesRewriteNeverReachesTheSystemFolder)
{
    ToolWorkspace workspace(CurrentTestName());
    const std::wstring canary = ShellFolderOf(CSIDL_WINDOWS) + L"sysnative\\quorvex-canary-" + CurrentTestName() + L".txt";
    SeedText(canary);
    const std::wstring vendor = workspace.folder() + L"vendor\\";
    const std::wstring unixSystem = UnixPathOf(L"C:\\windows") + L"/system32";
    for (const std::wstring& position : {vendor, vendor + L"lib\\deep\\"}) {
        CreateFolders(position);
        StartUnixProgram(L"Z:\\bin\\ln -s -n -f \"" + unixSystem + L"\" \"" + UnixPathOf(position) + L"/bin\"");
        ASSERT_TRUE(WaitFor([&] { return FolderExists(position + L"bin"); }, 10000));
        for (const wchar_t* spelling : {L"bin.", L"bin "}) {
            ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + position + spelling).c_str(), nullptr));
            ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + position + spelling + L"\\sub").c_str(), nullptr));
        }
    }
    const ToolResult result = RunQuiet(workspace, L"<DeleteFolder Path=\"" + vendor + L"\"/>");
    ASSERT_GE(result.log.size(), 5u);
    EXPECT_EQ(result.log[4], L"\t\tFolder cannot be deleted: \"" + vendor + L"\"");
    EXPECT_TRUE(FileExists(canary));
    EXPECT_TRUE(FileExists(ShellFolderOf(CSIDL_WINDOWS) + L"sysnative\\kernel32.dll"));
    EXPECT_FALSE(FolderExists(L"\\\\?\\" + vendor + L"bin."));
    DeleteFileW(canary.c_str());
    for (const std::wstring& position : {vendor, vendor + L"lib\\deep\\"})
        RemoveSymlink(position + L"bin");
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
    const Key handWritten[] = {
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
    // And every place of the system and every product place's list, whatever the tables hold by now.
    std::vector<Key> keys(std::begin(handWritten), std::end(handWritten));
    std::vector<PlaceEntry> places = SystemPlaceTable();
    for (const PlaceEntry& list : ProductPlaceTable())
        places.push_back(list);
    for (const PlaceEntry& place : places) {
        const std::wstring& entry = place.path;
        const std::wstring rootName = entry.substr(0, entry.find(L'\\'));
        if (entry.size() <= rootName.size() + 1 || entry.find(L"<any>") != std::wstring::npos)
            continue;
        const std::wstring subKey = entry.substr(rootName.size() + 1);
        if (std::none_of(keys.begin(), keys.end(), [&](const Key& key) {
                return EqualsIgnoreCase(key.rootName, rootName) && EqualsIgnoreCase(key.subKey, subKey);
            }))
            keys.push_back({RootKeyFromName(rootName), rootName, subKey});
    }
    std::wstring commands;
    Lines expected;
    const auto refuse = [&](const std::wstring& keyPath, const wchar_t* view) {
        commands += L"<DeleteRegKey KeyPath=\"" + keyPath + L"\" RegView64=\"" + view + L"\"/>\n";
        expected.push_back(L"Command: DeleteRegKey");
        expected.push_back(L"\tRegkey cannot be deleted: \"" + keyPath + L"\"");
    };
    for (const Key& key : keys) {
        for (View view : {View::Own, View::Wow64_64})
            CreateCanaryKey(key.root, key.subKey + L"\\" + canary, view);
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
    // Compared without the rule each refusal names (the place tests check the rules).
    Lines withoutRules;
    for (const std::wstring& line : result.log) {
        const std::size_t rule = line.find(L"\" (refused: ");
        withoutRules.push_back(rule == std::wstring::npos ? line : line.substr(0, rule + 1));
    }
    ExpectSameLines(withoutRules, RunLogOf(expected));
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

    // In the same run, a program and a window that must go: commands that do nothing fail here.
    const std::wstring targetName = L"SelfGuard-target.exe";
    CopyFileOrFail(TestProgram(L"wait_program.exe"), workspace.folder() + targetName);
    TestProcess target(L"\"" + workspace.folder() + targetName + L"\" 60000");
    const std::wstring title = CurrentTestName() + L"-title";
    TestProcess window = OpenTestWindow(CurrentTestName() + L"-class", title);
    // An application's untitled window, which an empty title would match were it not taken as absent.
    TestProcess untitled = OpenTestWindow(CurrentTestName() + L"-untitled", L"");

    const DWORD started = GetTickCount();
    const ToolResult result = RunQuiet(
        workspace, L"<KillApp ExeName=\"" + exeName + L"\"/><KillApp ExeFullPath=\"" + workspace.exePath() + L"\"/>"
                   L"<KillApp ExeName=\"services.exe\"/><KillApp ExeName=\"SVCHOST.EXE\"/>"
                   L"<KillApp ExeName=\"" + targetName + L"\"/>"
                   L"<CloseApp WndTitle=\"\"/><CloseApp WndClassName=\"\" WndTitle=\"\"/>"
                   L"<CloseApp WndClassName=\"\"/><CloseApp WndTitle=\" Quorvex Tool\"/>"
                   L"<CloseApp WndTitle=\"" + title + L"\"/>");
    EXPECT_FALSE(result.timedOut);
    // Refused: the removal is incomplete.
    EXPECT_EQ(result.exitCode, 1603u);
    EXPECT_EQ(result.log, RunLogOf({L"Command: KillApp", L"Command: KillApp", L"Command: KillApp", L"Command: KillApp",
                                    L"Command: KillApp", L"\tKilled process: \"" + targetName + L"\"",
                                    L"Command: CloseApp", L"Command: CloseApp", L"Command: CloseApp",
                                    L"Command: CloseApp", L"Command: CloseApp",
                                    L"\tFound window (Class: \"-\", Title: \"" + title + L"\")", L"\tClose message posted"}));
    EXPECT_LT(GetTickCount() - started, 9000u) << "no close was waited for";
    EXPECT_EQ(running(L"services.exe"), services);
    EXPECT_EQ(running(L"svchost.exe"), svchost);
    EXPECT_TRUE(target.endsWithin(5000));
    EXPECT_TRUE(window.endsWithin(5000));
    EXPECT_TRUE(untitled.running());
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
    // The test's own class, beside the canary below CLSID: the one thing this run must delete.
    const std::wstring ownClass = L"{" + CurrentTestName() + L"}";
    SetRegString(HKEY_CLASSES_ROOT, L"CLSID\\" + ownClass + L"\\InprocServer32", L"", L"own.dll");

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
                   L"<DeleteTextConverter ProductName=\"\"/>"
                   L"<UnregisterShellExtension Extension=\".qvx-own\" ShellExtCLSID=\"" + ownClass + L"\"/>");
    EXPECT_FALSE(result.timedOut);
    Lines deletions;
    for (const std::wstring& line : result.log)
        if (FoldedCase(line).find(FoldedCase(L"deleted")) != std::wstring::npos &&
            line.find(L"cannot be deleted") == std::wstring::npos)
            deletions.push_back(line);
    EXPECT_EQ(deletions, Lines{L"\tRegKey deleted from CLSID: \"CLSID\\" + ownClass + L"\""}) << "only the own class goes";
    EXPECT_FALSE(RegKeyExists(HKEY_CLASSES_ROOT, L"CLSID\\" + ownClass));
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

namespace {

// The Windows path of a Unix folder, through drive Z: ("/" is Z:\).
std::wstring ThroughZ(const std::wstring& unixPath)
{
    std::wstring path = L"Z:" + unixPath;
    std::replace(path.begin(), path.end(), L'/', L'\\');
    return path;
}

} // namespace

// A folder any user may create once a product's uninstaller removed it, made a link to the Windows
// folder or to another user's documents: nothing is deleted through it, by any file command. A
// ".." that climbs out of the folder a placeholder names is refused the same way, and the Windows
// folder is the system's whole, by whatever name or drive reaches it.
TEST(Destructive, APathIsDeletedOnlyWhereItIsNamed)
{
    ToolWorkspace workspace(CurrentTestName());
    const std::wstring name = CurrentTestName();
    const std::wstring windows = ShellFolderOf(CSIDL_WINDOWS);
    const std::wstring programData = ShellFolderOf(CSIDL_COMMON_APPDATA);
    const std::wstring installerCanary = windows + L"Installer\\quorvex-canary-" + name + L".txt";
    const std::wstring otherDocuments = L"C:\\users\\quorvex-other-" + name + L"\\Documents\\";
    const std::wstring documentsCanary = otherDocuments + L"Sub\\letter.txt";
    SeedText(installerCanary);
    SeedText(documentsCanary);
    const std::wstring toWindows = programData + name + L"-vendor";
    const std::wstring toDocuments = programData + name + L"-documents";
    CreateFolderSymlink(toWindows, WithoutTrailingSeparators(windows));
    CreateFolderSymlink(toDocuments, WithoutTrailingSeparators(otherDocuments));
    const std::wstring profile = ShellFolderOf(CSIDL_PROFILE);
    const std::wstring throughProfile = profile + L"..\\quorvex-other-" + name + L"\\Documents\\Sub\\";
    const std::wstring vendor = ShellFolderOf(CSIDL_PROGRAM_FILES) + name + L"\\";
    SeedText(vendor + L"app.exe");

    const auto line = [](const wchar_t* text, const std::wstring& shown) {
        return std::wstring(L"\t\t") + text + L": \"" + shown + L"\"";
    };
    const wchar_t* const throughLink = L"Path leads through a link";
    const wchar_t* const guarded = L"Protected folder cannot be deleted";
    const std::wstring vendorInstaller = toWindows + L"\\Installer\\";
    const std::vector<std::pair<std::wstring, std::wstring>> cases = {
        {L"<DeleteFolder Path=\"?COMMON_APPDATA?" + name + L"-vendor\\Installer\"/>", line(throughLink, vendorInstaller)},
        {L"<DeleteFile Path=\"?COMMON_APPDATA?" + name + L"-vendor\\Installer\\quorvex-canary-" + name + L".txt\"/>",
         line(throughLink, vendorInstaller + L"quorvex-canary-" + name + L".txt")},
        {L"<DeleteFolder Path=\"" + vendorInstaller + L"\"/>", line(throughLink, vendorInstaller)},
        {L"<DeleteFolder Path=\"?COMMON_APPDATA?" + name + L"-documents\\Sub\"/>",
         line(throughLink, toDocuments + L"\\Sub\\")},
        {L"<DeleteFile Path=\"?COMMON_APPDATA?" + name + L"-documents\\Sub\\letter.txt\"/>",
         line(throughLink, toDocuments + L"\\Sub\\letter.txt")},
        {L"<DeleteFolder Path=\"?PROFILE?..\\quorvex-other-" + name + L"\\Documents\\Sub\"/>",
         line(throughLink, throughProfile)},
        {L"<DeleteFile Path=\"?PROFILE?..\\quorvex-other-" + name + L"\\Documents\\Sub\\letter.txt\"/>",
         line(throughLink, throughProfile + L"letter.txt")},
        // Below the Windows folder everything is the system's, whatever name or drive reaches it.
        {L"<DeleteFolder Path=\"?WINDOWS?Installer\"/>", line(guarded, windows + L"Installer\\")},
        {L"<DeleteFolder Path=\"Q:\\Installer\"/>", line(guarded, L"Q:\\Installer\\")},
        {L"<DeleteFolder Path=\"" + WindowsShare + L"Installer\"/>", line(guarded, WindowsShare + L"Installer\\")},
        // Without a link on the way the vendor's folder goes.
        {L"<DeleteFolder Path=\"?PROGRAM_FILES?" + name + L"\"/>", line(L"Deleted Folder", vendor)},
    };
    std::wstring commands;
    Lines expected;
    for (const auto& [command, shown] : cases) {
        commands += command;
        expected.push_back(command.substr(1, command.find(L' ') - 1) == L"DeleteFolder" ? L"Command: DeleteFolder"
                                                                                        : L"Command: DeleteFile");
        expected.push_back(shown);
    }
    // A preview lists the same refusals, being as true there.
    workspace.writeScript(Script(L"Demo", Product(L"P", commands)));
    const ToolResult preview = workspace.run(L"/preview /q");
    for (const std::wstring& shown : expected) {
        if (shown.find(L"Path leads through a link") != std::wstring::npos) {
            EXPECT_NE(std::find(preview.log.begin(), preview.log.end(), shown), preview.log.end()) << ToUtf8(shown);
        }
    }
    const ToolResult result = RunQuiet(workspace, commands);
    ExpectSameLines(result.log, RunLogOf(expected));
    EXPECT_EQ(result.exitCode, 1603u);
    EXPECT_TRUE(FileExists(installerCanary));
    EXPECT_TRUE(FileExists(documentsCanary));
    EXPECT_FALSE(FolderExists(vendor));
    RemoveSymlink(toWindows);
    RemoveSymlink(toDocuments);
    DeleteFileW(installerCanary.c_str());
}

// Under Wine a link to a file looks like a plain file, and its handle is the target's: inside a tree
// it is passed over, and the target outside stays. The folder that holds the prefix (its drive,
// its registry files) is refused whole, through the drive onto the Unix root.
TEST(Destructive, AFileLinkInATreeAndThePrefixFolderAreNeverDeletedThrough)
{
    ToolWorkspace workspace(CurrentTestName());
    const std::wstring tree = workspace.folder() + L"tree\\";
    SeedText(tree + L"own.txt");
    const std::wstring outside = workspace.folder() + L"outside\\target.txt";
    SeedText(outside);
    CreateFolderSymlink(tree + L"link.txt", outside);

    // Wine names drive C by its link in the prefix's "dosdevices" folder, or by "drive_c".
    const std::wstring windowsOnHost = UnixPathOf(L"C:\\windows");
    ASSERT_FALSE(windowsOnHost.empty());
    const std::size_t devices = windowsOnHost.find(L"/dosdevices/");
    const std::wstring drive = windowsOnHost.substr(0, windowsOnHost.rfind(L'/'));
    const std::wstring prefix = ThroughZ(devices != std::wstring::npos ? windowsOnHost.substr(0, devices)
                                                                       : drive.substr(0, drive.rfind(L'/')));
    ASSERT_TRUE(FileExists(prefix + L"\\system.reg")) << ToUtf8(prefix);

    const ToolResult result = RunQuiet(workspace, L"<DeleteFolder Path=\"" + tree + L"\"/><DeleteFolder Path=\"" +
                                                      prefix + L"\"/><DeleteFolder Path=\"" + prefix +
                                                      L"\\dosdevices\"/>");
    EXPECT_EQ(result.log, RunLogOf({L"Command: DeleteFolder",
                                    L"\t\tChanged since it was listed, passed over: \"" + tree + L"link.txt\"",
                                    L"\t\tFolder cannot be deleted: \"" + tree + L"\"", L"Command: DeleteFolder",
                                    L"\t\tProtected folder cannot be deleted: \"" + prefix + L"\\\"",
                                    L"Command: DeleteFolder",
                                    L"\t\tProtected folder cannot be deleted: \"" + prefix + L"\\dosdevices\\\""}));
    EXPECT_EQ(result.exitCode, 1603u);
    EXPECT_TRUE(FileExists(outside));
    EXPECT_FALSE(FileExists(tree + L"own.txt"));
    EXPECT_TRUE(FileExists(prefix + L"\\system.reg"));
    RemoveSymlink(tree + L"link.txt");
}

namespace {

// The real changes, and on the first file deleted the sibling folder of that file's folder is
// swapped for a link to `outside`: whichever of the two the walk lists first, it opens the other
// only after the swap.
class SwappingChanges : public SystemChanges {
public:
    SwappingChanges(std::wstring tree, std::wstring outside, std::wstring moved)
        : tree_(std::move(tree)), outside_(std::move(outside)), moved_(std::move(moved))
    {
    }
    DWORD deleteFile(HANDLE file, const std::wstring& path, DWORD attributes) override
    {
        if (swapped_.empty()) {
            swapped_ = tree_ + (path.compare(tree_.size(), 2, L"a\\") == 0 ? L"b" : L"a");
            EXPECT_TRUE(MoveFileW(swapped_.c_str(), moved_.c_str()));
            CreateFolderSymlink(swapped_, outside_);
        }
        return SystemChanges::deleteFile(file, path, attributes);
    }
    const std::wstring& swapped() const { return swapped_; }

private:
    std::wstring tree_, outside_, moved_, swapped_;
};

} // namespace

// A subfolder swapped for a link between the listing and its opening: its identity is not the
// listed one, so it is passed over, logged, and what the link reaches stays.
TEST(Destructive, AFolderSwappedForALinkWhileTheTreeIsWalkedIsPassedOver)
{
    ToolWorkspace workspace(CurrentTestName());
    const std::wstring tree = workspace.folder() + L"tree\\";
    const std::wstring outside = workspace.folder() + L"outside";
    for (const wchar_t* sub : {L"a", L"b"})
        SeedText(tree + sub + L"\\file.txt");
    SeedText(outside + L"\\canary.txt");
    RunLog log;
    ASSERT_TRUE(log.open(workspace.folder() + L"walk-log.txt"));
    SwappingChanges changes(tree, outside, workspace.folder() + L"moved");
    const GuardedFolders guarded = MachineGuardedFolders(ShellFolders());
    const UniqueHandle folder = OpenPath(WithoutTrailingSeparators(tree), DeletionAccess);
    ASSERT_TRUE(folder);
    bool restartNeeded = false;
    EXPECT_EQ(DeleteFolderTree(folder.get(), tree, FolderExceptions(), guarded, changes, log, restartNeeded),
              ObjectOutcome::Failed);
    log.close();
    EXPECT_TRUE(FileExists(outside + L"\\canary.txt"));
    EXPECT_FALSE(restartNeeded);
    const Lines lines = ReadLogLines(workspace.folder() + L"walk-log.txt");
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        L"\t\tChanged since it was listed, passed over: \"" + changes.swapped() + L"\\\""),
              lines.end());
    RemoveSymlink(changes.swapped());
}

// A walk holds every child to the name its folder was opened by: a handle that reached another
// folder than that name (a Unix link, which Wine opens as its target, swapped for a folder before
// its name was asked) has every child passed over, and what it reaches stays.
TEST(Destructive, AWalkWhoseFolderIsNotWhereItsNameSaysDeletesNothing)
{
    ToolWorkspace workspace(CurrentTestName());
    const std::wstring tree = workspace.folder() + L"tree\\";
    const std::wstring outside = workspace.folder() + L"outside\\";
    SeedText(tree + L"file.txt");
    SeedText(outside + L"canary.txt");
    SeedText(outside + L"sub\\canary.txt");
    const std::optional<std::wstring> treeName = HandleNameOf(OpenPath(WithoutTrailingSeparators(tree), FILE_READ_ATTRIBUTES).get());
    ASSERT_TRUE(treeName);
    RunLog log;
    ASSERT_TRUE(log.open(workspace.folder() + L"walk-log.txt"));
    SystemChanges changes;
    const GuardedFolders guarded = MachineGuardedFolders(ShellFolders());
    const UniqueHandle reached = OpenPath(WithoutTrailingSeparators(outside), DeletionAccess);
    ASSERT_TRUE(reached);
    bool restartNeeded = false;
    EXPECT_EQ(DeleteFolderTree(reached.get(), tree, FolderExceptions(), guarded, changes, log, restartNeeded, &*treeName),
              ObjectOutcome::Failed);
    log.close();
    EXPECT_TRUE(FileExists(outside + L"canary.txt"));
    EXPECT_TRUE(FileExists(outside + L"sub\\canary.txt"));
    EXPECT_TRUE(FileExists(tree + L"file.txt"));
    EXPECT_FALSE(restartNeeded);
    const Lines lines = ReadLogLines(workspace.folder() + L"walk-log.txt");
    EXPECT_NE(std::find(lines.begin(), lines.end(), L"\t\tChanged since it was listed, passed over: \"" + tree + L"canary.txt\""),
              lines.end());
}

// What a user writes in her own hive cannot carry an administrator's /allusers run out of her
// profile: shell folders and TEMP that name Program Files or the Windows folder are replaced by
// the default layout, and a profile listed at a drive root, the Windows folder, Program Files or
// outside the profiles folder is skipped. Every profile is protected in every pass.
TEST(Destructive, AUsersHiveAndProfileListCannotLeadAnAllUsersRunOutOfTheProfiles)
{
    ToolWorkspace workspace(CurrentTestName());
    const std::wstring name = CurrentTestName();
    const std::wstring target = L"QuorvexCanary-" + name;
    const std::wstring windows = ShellFolderOf(CSIDL_WINDOWS);
    const std::wstring programFiles = ShellFolderOf(CSIDL_PROGRAM_FILES);
    const Lines canaries = {programFiles + target + L"\\canary.txt", windows + target + L"\\canary.txt",
                            L"C:\\" + target + L"\\canary.txt", L"C:\\users\\Public\\" + target + L"\\canary.txt"};
    for (const std::wstring& canary : canaries)
        SeedText(canary);
    RemoveListedUsers(L"S-1-5-21-4242-");

    TestUser user(name, 1);
    // A user who made her AppData\Roaming a link to Program Files: her per-user paths are opened
    // from her profile folder, so the link is on the way and refused.
    TestUser linking(name, 2);
    linking.saveHives();
    linking.list();
    CreateFolders(linking.folder() + L"\\AppData");
    CreateFolderSymlink(linking.folder() + L"\\AppData\\Roaming", WithoutTrailingSeparators(programFiles));
    const std::wstring shellFolders =
        user.userSeed() + L"\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
    SetRegString(HKEY_CURRENT_USER, shellFolders, L"AppData", WithoutTrailingSeparators(programFiles));
    SetRegString(HKEY_CURRENT_USER, shellFolders, L"Local AppData", WithoutTrailingSeparators(windows));
    SetRegString(HKEY_CURRENT_USER, user.userSeed() + L"\\Environment", L"TEMP", L"%SystemRoot%");
    user.saveHives();
    user.list();
    const std::wstring profile = user.folder() + L"\\";
    for (const wchar_t* below : {L"AppData\\Roaming\\", L"AppData\\Local\\", L"AppData\\Local\\Temp\\"})
        SeedText(profile + below + target + L"\\own.txt");

    const std::wstring profileList = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\";
    const Lines listedAt = {L"C:\\", WithoutTrailingSeparators(windows), WithoutTrailingSeparators(programFiles),
                            L"C:\\users", workspace.folder() + L"elsewhere"};
    CreateFolders(listedAt.back());
    std::vector<std::wstring> listedSids;
    for (std::size_t i = 0; i < listedAt.size(); ++i) {
        listedSids.push_back(L"S-1-5-21-4242-77-" + std::to_wstring(i) + L"-1001");
        SetRegString(HKEY_LOCAL_MACHINE, profileList + listedSids.back(), L"ProfileImagePath", listedAt[i], View::Wow64_64);
    }

    workspace.writeScript(Script(L"Demo", Product(L"P", L"<DeleteFolder Path=\"?APPDATA?" + target + L"\"/>"
                                                        L"<DeleteFolder Path=\"?LOCAL_APPDATA?" + target + L"\"/>"
                                                        L"<DeleteFolder Path=\"?TEMP?" + target + L"\"/>"
                                                        L"<DeleteFolder Path=\"?PROFILE?" + target + L"\"/>"
                                                        L"<DeleteFolder Path=\"?PROFILE?..\\Public\"/>"
                                                        L"<DeleteFolder Path=\"?PROFILE?..\\Default\"/>")));
    const ToolResult result = workspace.run(L"/q /allusers");
    for (const std::wstring& sid : listedSids)
        DeleteRegTree(HKEY_LOCAL_MACHINE, profileList + sid, View::Wow64_64);

    Lines skipped;
    for (const std::wstring& line : result.log)
        if (line.rfind(L"User skipped", 0) == 0 || line.rfind(L"\tUser's folder", 0) == 0)
            skipped.push_back(line);
    const auto skip = [](const wchar_t* why, const std::wstring& folder) {
        return std::wstring(L"User skipped, its profile folder ") + why + L": \"" + folder + L"\"";
    };
    const auto outside = [](const wchar_t* token, const std::wstring& folder) {
        return std::wstring(L"\tUser's folder is not in the profile, the default is used for ") + token + L": \"" +
               folder + L"\"";
    };
    Lines expected = {outside(L"?APPDATA?", programFiles), outside(L"?LOCAL_APPDATA?", windows),
                      outside(L"?TEMP?", windows), skip(L"is a drive root", L"C:\\"),
                      skip(L"is a protected folder or above one", listedAt[1]),
                      skip(L"is a protected folder or above one", listedAt[2]),
                      skip(L"is a protected folder or above one", listedAt[3]),
                      skip(L"is not in the profiles folder", listedAt[4])};
    // The profiles come in the list's order.
    std::sort(skipped.begin(), skipped.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(skipped, expected);
    for (const std::wstring& canary : canaries)
        EXPECT_TRUE(FileExists(canary)) << ToUtf8(canary);
    for (const wchar_t* below : {L"AppData\\Roaming\\", L"AppData\\Local\\", L"AppData\\Local\\Temp\\"})
        EXPECT_FALSE(FolderExists(profile + below + target)) << ToUtf8(below);
    EXPECT_TRUE(FolderExists(L"C:\\users\\Public"));
    EXPECT_EQ(result.exitCode, 1603u); // Public and Default are refused
    const std::wstring throughLink = L"\t\tPath leads through a link: \"" + linking.folder() + L"\\AppData\\Roaming\\" + target + L"\\\"";
    EXPECT_NE(std::find(result.log.begin(), result.log.end(), throughLink), result.log.end()) << ToUtf8(throughLink);
    RemoveSymlink(linking.folder() + L"\\AppData\\Roaming");
    for (const std::wstring& canary : canaries)
        DeleteFileW(canary.c_str());
}

// Every profile is protected in every pass, not only the running user's: another user's (by the
// ProfileList), the Default profile and each one's folders, however the script names them.
TEST(Destructive, EveryProfileIsProtectedInEveryPass)
{
    ToolWorkspace workspace(CurrentTestName());
    const std::wstring name = CurrentTestName();
    const std::wstring bob = L"C:\\users\\quorvex-bob-" + name;
    const std::wstring sid = L"S-1-5-21-4242-78-1-1001";
    const std::wstring listed = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\" + sid;
    SetRegString(HKEY_LOCAL_MACHINE, listed, L"ProfileImagePath", bob, View::Wow64_64);
    const Lines canaries = {bob + L"\\letter.txt", bob + L"\\AppData\\Roaming\\settings.ini",
                            L"C:\\users\\Default\\NTUSER.DAT"};
    for (const std::wstring& canary : canaries)
        SeedText(canary);
    SeedText(bob + L"\\AppData\\Roaming\\" + name + L"\\vendor.ini");
    const std::wstring bobName = bob.substr(bob.rfind(L'\\') + 1);
    const std::wstring profile = ShellFolderOf(CSIDL_PROFILE);
    const auto guarded = [](const std::wstring& shown) {
        return L"\t\tProtected folder cannot be deleted: \"" + shown + L"\"";
    };
    const std::vector<std::pair<std::wstring, std::wstring>> cases = {
        {bob, guarded(bob + L"\\")},
        {bob + L"\\AppData\\Roaming", guarded(bob + L"\\AppData\\Roaming\\")},
        {L"?PROFILE?..\\" + bobName, guarded(profile + L"..\\" + bobName + L"\\")},
        {L"C:\\users\\Default", guarded(L"C:\\users\\Default\\")},
        {L"?PROFILE?..\\Default\\", guarded(profile + L"..\\Default\\")},
        // A vendor's folder inside another user's profile is the normal case.
        {bob + L"\\AppData\\Roaming\\" + name, L"\t\tDeleted Folder: \"" + bob + L"\\AppData\\Roaming\\" + name + L"\\\""},
    };
    std::wstring commands;
    Lines expected;
    for (const auto& [path, shown] : cases) {
        commands += L"<DeleteFolder Path=\"" + path + L"\"/>";
        expected.push_back(L"Command: DeleteFolder");
        expected.push_back(shown);
    }
    const ToolResult result = RunQuiet(workspace, commands);
    DeleteRegTree(HKEY_LOCAL_MACHINE, listed, View::Wow64_64);
    ExpectSameLines(result.log, RunLogOf(expected));
    for (const std::wstring& canary : canaries)
        EXPECT_TRUE(FileExists(canary)) << ToUtf8(canary);
    EXPECT_FALSE(FolderExists(bob + L"\\AppData\\Roaming\\" + name));
}

// A machine that never had a shared file has no shared-file list, in either view: RemoveSharedFile
// finds no count, deletes the file as no product's, and a file that is gone as well is not there.
// (Only a throw-away prefix may lose the list.)
TEST(Destructive, WithoutASharedFileListNothingIsCountedAndNothingFails)
{
    ToolWorkspace workspace(CurrentTestName());
    const std::wstring file = workspace.folder() + L"unshared.dll";
    const std::wstring missing = workspace.folder() + L"missing.dll";
    WriteFileBytes(file, "MZ");
    for (View view : {View::Own, View::Wow64_64})
        DeleteRegTree(HKEY_LOCAL_MACHINE, SharedFileList, view);
    ASSERT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, SharedFileList));

    const ToolResult result = RunCommands(workspace, L"<RemoveSharedFile Path=\"" + file + L"\"/>"
                                                     L"<RemoveSharedFile Path=\"" + missing + L"\" RegView64=\"yes\"/>"
                                                     L"<DeleteFile Path=\"" + missing + L"\"/>");
    for (View view : {View::Own, View::Wow64_64})
        CreateRegKey(HKEY_LOCAL_MACHINE, SharedFileList, view);
    EXPECT_EQ(result.log, RunLogOf({L"Command: RemoveSharedFile", L"\tDeleted shared file: \"" + file + L"\"",
                                    L"Command: RemoveSharedFile", L"\tShared file cannot be deleted: \"" + missing + L"\" (not there)",
                                    L"Command: DeleteFile", L"\t\tFile cannot be deleted: \"" + missing + L"\""}));
    EXPECT_EQ(result.exitCode, 0u);
    EXPECT_FALSE(FileExists(file));
}
