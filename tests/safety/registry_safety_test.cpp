// Registry links, protected keys and values, through the real tool: each case is checked in the
// registry afterwards, not only in the log.
#include "tests/process/process_support.h"
#include "tests/support/registry_fixture.h"
#include "tests/support/test_files.h"
#include "tests/support/tool_run.h"

#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

using Lines = std::vector<std::wstring>;

namespace {

const std::wstring Environment = L"Environment";
const std::wstring Explorer = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer";
const std::wstring SessionEnvironment = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
const std::wstring Uninstall = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

std::wstring DeleteKey(const std::wstring& keyPath, bool view64 = false)
{
    return L"<DeleteRegKey KeyPath=\"" + keyPath + L"\" RegView64=\"" + (view64 ? L"yes" : L"no") + L"\"/>";
}

std::wstring DeleteValue(const std::wstring& valuePath, bool view64 = false)
{
    return L"<DeleteRegValue ValuePath=\"" + valuePath + L"\" RegView64=\"" + (view64 ? L"yes" : L"no") + L"\"/>";
}

// A tree of the test's own with a plain child and links to system keys inside, a key that is a link
// to a protected key, one that is a link to a key of the test's, and a link in the middle of a path.
struct LinkedTrees {
    std::wstring own;  // HKEY_CURRENT_USER\Software\<test>
    std::wstring user; // the same, without the root

    explicit LinkedTrees(const std::wstring& name) : own(L"HKEY_CURRENT_USER\\Software\\" + name), user(L"Software\\" + name)
    {
        DeleteTree();
        SetRegString(HKEY_CURRENT_USER, Environment, name, L"must stay");
        CreateRegKey(HKEY_CURRENT_USER, user + L"\\InTree\\Plain\\Sub");
        CreateRegistryLink(HKEY_CURRENT_USER, user + L"\\InTree\\ToEnvironment", KernelKeyName(HKEY_CURRENT_USER, Environment));
        CreateRegistryLink(HKEY_CURRENT_USER, user + L"\\ToEnvironment", KernelKeyName(HKEY_CURRENT_USER, Environment));
        SetRegString(HKEY_CURRENT_USER, user + L"\\Target\\Child", L"Canary", L"must stay");
        CreateRegistryLink(HKEY_CURRENT_USER, user + L"\\ToTarget", KernelKeyName(HKEY_CURRENT_USER, user + L"\\Target"));
        SetRegString(HKEY_CURRENT_USER, Explorer + L"\\" + name, L"Canary", L"must stay");
        CreateRegistryLink(HKEY_CURRENT_USER, user + L"\\Middle", KernelKeyName(HKEY_CURRENT_USER, Explorer));
        // The 64-bit view's tree links to the machine's environment, the 32-bit one's to the user's.
        CreateRegKey(HKEY_LOCAL_MACHINE, L"SOFTWARE\\" + name + L"\\Tree\\Plain", View::Wow64_64);
        CreateRegistryLink(HKEY_LOCAL_MACHINE, L"SOFTWARE\\" + name + L"\\Tree\\Link",
                           KernelKeyName(HKEY_LOCAL_MACHINE, SessionEnvironment), View::Wow64_64);
        CreateRegKey(HKEY_LOCAL_MACHINE, L"SOFTWARE\\" + name + L"\\Tree\\Plain");
        CreateRegistryLink(HKEY_LOCAL_MACHINE, L"SOFTWARE\\" + name + L"\\Tree\\Link",
                           KernelKeyName(HKEY_CURRENT_USER, Environment));
    }
    ~LinkedTrees() { DeleteTree(); }

    void DeleteTree()
    {
        for (const wchar_t* link : {L"\\InTree\\ToEnvironment", L"\\ToEnvironment", L"\\ToTarget", L"\\Middle"})
            DeleteRegistryLink(HKEY_CURRENT_USER, user + link);
        DeleteRegTree(HKEY_CURRENT_USER, user);
        const std::wstring machine = L"SOFTWARE\\" + user.substr(9);
        DeleteRegistryLink(HKEY_LOCAL_MACHINE, machine + L"\\Tree\\Link", View::Wow64_64);
        DeleteRegistryLink(HKEY_LOCAL_MACHINE, machine + L"\\Tree\\Link");
        DeleteRegTree(HKEY_LOCAL_MACHINE, machine, View::Wow64_64);
        DeleteRegTree(HKEY_LOCAL_MACHINE, machine);
    }

    // What the links lead to, and the system keys, are all still there.
    void expectTargetsWhole(const std::wstring& name) const
    {
        EXPECT_EQ(GetRegString(HKEY_CURRENT_USER, Environment, name), L"must stay");
        EXPECT_TRUE(GetRegString(HKEY_CURRENT_USER, Environment, L"TEMP"));
        EXPECT_TRUE(GetRegString(HKEY_CURRENT_USER, Environment, L"TMP"));
        EXPECT_EQ(GetRegString(HKEY_CURRENT_USER, user + L"\\Target\\Child", L"Canary"), L"must stay");
        EXPECT_EQ(GetRegString(HKEY_CURRENT_USER, Explorer + L"\\" + name, L"Canary"), L"must stay");
        EXPECT_TRUE(GetRegString(HKEY_LOCAL_MACHINE, SessionEnvironment, L"ComSpec", View::Wow64_64));
    }
};

// A key of the current user as the tool names a link's target: below HKEY_USERS and the user's SID.
std::wstring KeyPathOfUser(const std::wstring& key)
{
    const std::wstring kernelName = KernelKeyName(HKEY_CURRENT_USER, key);
    return L"HKEY_USERS" + kernelName.substr(std::wstring(L"\\REGISTRY\\USER").size());
}

// The backup folder the log names.
std::wstring BackupFolderOf(const ToolResult& result)
{
    const std::wstring prefix = L"Backup folder: \"";
    for (const std::wstring& line : result.log)
        if (line.compare(0, prefix.size(), prefix) == 0)
            return line.substr(prefix.size(), line.size() - prefix.size() - 1);
    return {};
}

std::wstring ReadUtf16File(const std::wstring& path)
{
    return DecodeUtf16(ReadFileBytes(path));
}

} // namespace

TEST(DestructiveRegistry, LinksAreDeletedAsLinksAndNeverFollowed)
{
    ToolWorkspace workspace(CurrentTestName());
    const std::wstring name = L"QuorvexCanary-" + CurrentTestName();
    LinkedTrees trees(name);
    const std::wstring machineTree = L"HKEY_LOCAL_MACHINE\\SOFTWARE\\" + name + L"\\Tree";
    const std::wstring throughMiddle = trees.own + L"\\Middle\\" + name;

    const ToolResult result =
        RunQuiet(workspace, DeleteKey(trees.own + L"\\InTree") + DeleteKey(trees.own + L"\\ToEnvironment") +
                                DeleteKey(trees.own + L"\\ToTarget") + DeleteKey(throughMiddle) +
                                DeleteValue(throughMiddle + L"\\Canary") + DeleteKey(machineTree, true) +
                                DeleteKey(machineTree));
    EXPECT_EQ(result.log, RunLogOf({L"Command: DeleteRegKey", L"\tDeleted Regkey: \"" + trees.own + L"\\InTree\"",
                                    L"Command: DeleteRegKey", L"\tRegkey cannot be deleted: \"" + trees.own + L"\\ToEnvironment\"",
                                    L"Command: DeleteRegKey", L"\tDeleted Regkey: \"" + trees.own + L"\\ToTarget\"",
                                    L"Command: DeleteRegKey", L"\tRegkey cannot be deleted: \"" + throughMiddle + L"\"",
                                    L"Command: DeleteRegValue", L"\tRegvalue cannot be deleted: \"" + throughMiddle + L"\\Canary\"",
                                    L"Command: DeleteRegKey", L"\tDeleted Regkey: \"" + machineTree + L"\"",
                                    L"Command: DeleteRegKey", L"\tDeleted Regkey: \"" + machineTree + L"\""}));
    trees.expectTargetsWhole(name);
    EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, trees.user + L"\\InTree"));
    EXPECT_TRUE(IsRegistryLink(HKEY_CURRENT_USER, trees.user + L"\\ToEnvironment"));
    EXPECT_FALSE(IsRegistryLink(HKEY_CURRENT_USER, trees.user + L"\\ToTarget"));
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, L"SOFTWARE\\" + name, View::Wow64_64) &&
                 RegKeyExists(HKEY_LOCAL_MACHINE, L"SOFTWARE\\" + name + L"\\Tree", View::Wow64_64));
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, L"SOFTWARE\\" + name + L"\\Tree"));
}

TEST(DestructiveRegistry, PreviewAndBackupSeeLinksAsLinks)
{
    ToolWorkspace workspace(CurrentTestName());
    const std::wstring name = L"QuorvexCanary-" + CurrentTestName();
    LinkedTrees trees(name);
    const std::wstring commands = DeleteKey(trees.own + L"\\InTree") + DeleteKey(trees.own + L"\\ToTarget");
    workspace.writeScript(Script(L"Demo", Product(L"P", commands)));

    const ToolResult preview = workspace.run(L"/preview /q");
    const Lines listed(preview.log.begin() + 4, preview.log.end() - 1);
    EXPECT_EQ(listed, (Lines{L"Command: DeleteRegKey",
                             L"\tWould delete key tree: \"" + trees.own + L"\\InTree\" (32-bit view), 4 keys",
                             L"Command: DeleteRegKey",
                             L"\tWould delete registry link: \"" + trees.own + L"\\ToTarget\" (32-bit view), a registry link to \"" +
                                 KeyPathOfUser(trees.user + L"\\Target") + L"\""}));

    const ToolResult backup = workspace.run(L"/backup /q");
    EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, trees.user + L"\\InTree"));
    trees.expectTargetsWhole(name);
    const std::wstring saved = ReadUtf16File(BackupFolderOf(backup) + L"001-32.reg");
    EXPECT_NE(saved.find(L"; Registry link [" + trees.own + L"\\InTree\\ToEnvironment] to ["), std::wstring::npos);
    EXPECT_EQ(saved.find(L"\"TEMP\""), std::wstring::npos) << "the link's target is not saved under its name";
    EXPECT_EQ(saved.find(name + L"\"=\"must stay\""), std::wstring::npos);
    EXPECT_NE(ReadUtf16File(BackupFolderOf(backup) + L"002-32.reg").find(L"; Registry link [" + trees.own + L"\\ToTarget]"),
              std::wstring::npos);
}

TEST(DestructiveRegistry, NamesOfOneKeyWithABackslashEndTheirCommand)
{
    ToolWorkspace workspace(CurrentTestName());
    const std::wstring name = L"QuorvexCanary-" + CurrentTestName();
    CreateRegKey(HKEY_CLASSES_ROOT, name + L"\\shell\\open");
    CreateRegKey(HKEY_CLASSES_ROOT, L"CLSID\\{" + name + L"}\\InprocServer32");
    CreateRegKey(HKEY_CURRENT_USER, L"Software\\Microsoft\\Internet Explorer\\MenuExt\\" + name + L"\\sub");

    const ToolResult result = RunQuiet(
        workspace, L"<UnregisterDefaultProgram Extension=\".q-" + name + L"\" DocumentName=\"" + name + L"\\shell\"/>"
                   L"<UnregisterDefaultProgram Extension=\".q-" + name + L"\" DocumentName=\"exefile\\shell\"/>"
                   L"<UnregisterShellExtension Extension=\".q-" + name + L"\" ShellExtCLSID=\"{" + name + L"}\\InprocServer32\"/>"
                   L"<UninstallOfficeAddin AppName=\"Word\" ProgID=\"CLSID\\{" + name + L"}\"/>"
                   L"<UninstallIEIntegration MenuExtName=\"" + name + L"\\sub\"/>");
    EXPECT_EQ(result.log, RunLogOf({L"Command: UnregisterDefaultProgram", L"Command: UnregisterDefaultProgram",
                                    L"Command: UnregisterShellExtension", L"Command: UninstallOfficeAddin",
                                    L"Command: UninstallIEIntegration"}));
    EXPECT_TRUE(RegKeyExists(HKEY_CLASSES_ROOT, name + L"\\shell\\open"));
    EXPECT_TRUE(RegKeyExists(HKEY_CLASSES_ROOT, L"exefile\\shell\\open\\command"));
    EXPECT_TRUE(RegKeyExists(HKEY_CLASSES_ROOT, L"CLSID\\{" + name + L"}\\InprocServer32"));
    EXPECT_TRUE(RegKeyExists(HKEY_CURRENT_USER, L"Software\\Microsoft\\Internet Explorer\\MenuExt\\" + name + L"\\sub"));
    DeleteRegTree(HKEY_CLASSES_ROOT, name);
    DeleteRegTree(HKEY_CLASSES_ROOT, L"CLSID\\{" + name + L"}");
    DeleteRegTree(HKEY_CURRENT_USER, L"Software\\Microsoft\\Internet Explorer\\MenuExt\\" + name);
}

TEST(DestructiveRegistry, TheUninstallListReachedThroughALinkIsNotCleaned)
{
    ToolWorkspace workspace(CurrentTestName());
    const std::wstring name = L"QuorvexCanary-" + CurrentTestName();
    // The 32-bit view's list made a link to the 64-bit one, which holds an entry of that name.
    DeleteRegTree(HKEY_LOCAL_MACHINE, Uninstall);
    CreateRegistryLink(HKEY_LOCAL_MACHINE, Uninstall, KernelKeyName(HKEY_LOCAL_MACHINE, Uninstall));
    SetRegString(HKEY_LOCAL_MACHINE, Uninstall + L"\\" + name, L"DisplayName", name, View::Wow64_64);

    const ToolResult result = RunQuiet(workspace, L"<RemoveUninstallReg DisplayName=\"" + name + L"\"/>"
                                                  L"<RemoveUninstallReg DisplayName=\"" + name + L"\" RegView64=\"yes\"/>");
    EXPECT_EQ(result.log, RunLogOf({L"Command: RemoveUninstallReg", L"Command: RemoveUninstallReg",
                                    L"\tRegKey deleted from Uninstall: \"" + name + L"\""}));
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, Uninstall + L"\\" + name, View::Wow64_64));
    DeleteRegistryLink(HKEY_LOCAL_MACHINE, Uninstall);
    CreateRegKey(HKEY_LOCAL_MACHINE, Uninstall);
}

TEST(DestructiveWindows, HelperAndShellWindowsAreNoApplication)
{
    ToolWorkspace workspace(CurrentTestName());
    const auto running = [](const wchar_t* exeName) {
        int count = 0;
        const UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
        PROCESSENTRY32W entry = {};
        entry.dwSize = sizeof(entry);
        for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry))
            count += _wcsicmp(entry.szExeFile, exeName) == 0;
        return count;
    };
    // An application with a window of its own, and so with the helper windows every program has.
    const TestProcess application = OpenTestWindow(L"QuorvexHelperWindows", CurrentTestName());
    const int shells = running(L"explorer.exe");

    const DWORD started = GetTickCount();
    const ToolResult result = RunQuiet(workspace, L"<CloseApp WndClassName=\"IME\"/><CloseApp WndTitle=\"Default IME\"/>"
                                                  L"<CloseApp WndClassName=\"MSCTFIME UI\"/>"
                                                  L"<CloseApp WndClassName=\"OleMainThreadWndClass\"/>"
                                                  L"<CloseApp WndClassName=\"Shell_TrayWnd\"/><CloseApp WndClassName=\"Progman\"/>"
                                                  L"<CloseApp WndClassName=\"#32769\"/><KillApp ExeName=\"explorer.exe\"/>");
    EXPECT_EQ(result.log, RunLogOf({L"Command: CloseApp", L"Command: CloseApp", L"Command: CloseApp", L"Command: CloseApp",
                                    L"Command: CloseApp", L"Command: CloseApp", L"Command: CloseApp", L"Command: KillApp"}));
    EXPECT_LT(GetTickCount() - started, 9000u) << "no close was waited for";
    EXPECT_TRUE(application.running());
    EXPECT_EQ(running(L"explorer.exe"), shells);
}

// An integration command whose deletion a guard refuses leaves the run incomplete, as a refused
// DeleteRegKey does; the same command on a class of its own completes the run.
TEST(DestructiveRegistry, AnIntegrationCommandThatIsRefusedMakesTheRunIncomplete)
{
    ToolWorkspace workspace(CurrentTestName());
    if (!GetRegString(HKEY_CLASSES_ROOT, L".exe", L""))
        SetRegString(HKEY_CLASSES_ROOT, L".exe", L"", L"exefile");
    const ToolResult refused =
        RunQuiet(workspace, L"<UnregisterDefaultProgram Extension=\".exe\" DocumentName=\"exefile\"/>");
    EXPECT_EQ(refused.exitCode, 1603);
    EXPECT_EQ(GetRegString(HKEY_CLASSES_ROOT, L".exe", L""), L"exefile");
    EXPECT_TRUE(RegKeyExists(HKEY_CLASSES_ROOT, L"exefile"));

    const std::wstring extension = L".q-" + CurrentTestName();
    const std::wstring document = L"QuorvexDoc-" + CurrentTestName();
    SetRegString(HKEY_CLASSES_ROOT, extension, L"", document);
    SetRegString(HKEY_CLASSES_ROOT, document + L"\\shell\\open\\command", L"", L"x.exe");
    const ToolResult done = RunQuiet(workspace, L"<UnregisterDefaultProgram Extension=\"" + extension +
                                                    L"\" DocumentName=\"" + document + L"\"/>");
    EXPECT_EQ(done.exitCode, 0);
    EXPECT_FALSE(RegKeyExists(HKEY_CLASSES_ROOT, document));
    DeleteRegTree(HKEY_CLASSES_ROOT, extension);
}
