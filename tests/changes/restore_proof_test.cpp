// The proof that a backup is a whole undo: the draft program records the places a removal touches,
// a /backup run of a script that touches every kind of object the tool can put back removes them,
// /restore puts them back, and a second record drafts no difference. A second /restore changes
// nothing. (The machine-wide restart queue and shared-file list are among the places: alone.)
#include "tests/draft/draft_run.h"
#include "tests/files/file_fixtures.h"
#include "tests/support/registry_fixture.h"
#include "tests/support/test_files.h"
#include "tests/support/test_processes.h"
#include "tests/support/tool_run.h"
#include "tests/users/test_user.h"

#include <shlobj.h>

#include <gtest/gtest.h>

namespace {

constexpr const wchar_t* MenuExtensions = L"Software\\Microsoft\\Internet Explorer\\MenuExt\\";

std::wstring Quoted(const std::wstring& text)
{
    return L"\"" + text + L"\"";
}

std::wstring ProgramFilesFolder()
{
    wchar_t folder[MAX_PATH] = {};
    EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES, nullptr, 0, folder), S_OK);
    return std::wstring(folder) + L"\\";
}

class RestoreProof : public testing::Test {
protected:
    void TearDown() override
    {
        RemoveFolderTree(product);
        RemoveFolderTree(common);
        RemoveFolderTree(programFiles);
        for (const View view : {View::Own, View::Wow64_64})
            DeleteRegTree(HKEY_LOCAL_MACHINE, machineKey, view);
        DeleteRegistryLink(HKEY_CURRENT_USER, userKey + L"\\Recent\\Link");
        DeleteRegTree(HKEY_CURRENT_USER, userKey);
        DeleteRegTree(HKEY_CURRENT_USER, MenuExtensions + name);
        for (const wchar_t* file : {L"shared-once.dll", L"shared-twice.dll"})
            DeleteRegistryValue(HKEY_LOCAL_MACHINE, SharedFileList, common + file);
    }

    // A product as installations leave one: folder trees with what a removal keeps, a file in use,
    // shared files, keys and values in both views, a browser extension, another user's keys.
    void seed(TestUser& other) const
    {
        for (const wchar_t* folder : {L"bin", L"docs\\old", L"data", L"empty"})
            CreateFolders(product + folder);
        WriteFileBytes(product + L"bin\\app.exe", std::string(5000, 'x'));
        WriteFileBytes(product + L"bin\\held.dat", "in use");
        WriteFileBytes(product + L"docs\\old\\readme.txt", "read me");
        WriteFileBytes(product + L"settings.lic", "kept by its extension");
        WriteFileBytes(product + L"data\\user.db", "kept with its folder");
        CreateFolders(common);
        WriteFileBytes(common + L"shared-once.dll", "counted once");
        WriteFileBytes(common + L"shared-twice.dll", "counted twice");
        SetRegDword(HKEY_LOCAL_MACHINE, SharedFileList, common + L"shared-once.dll", 1);
        SetRegDword(HKEY_LOCAL_MACHINE, SharedFileList, common + L"shared-twice.dll", 2);
        CreateFolders(programFiles + L"plugins");
        WriteFileBytes(programFiles + L"plugins\\plugin.dll", "plugin");
        for (const View view : {View::Own, View::Wow64_64}) {
            SetRegString(HKEY_LOCAL_MACHINE, machineKey + L"\\Settings\\Deep", L"Path", product, view);
            SetRegDword(HKEY_LOCAL_MACHINE, machineKey + L"\\Settings", L"Level", 7, view);
            SetRegString(HKEY_LOCAL_MACHINE, machineKey, L"Version", view == View::Own ? L"32" : L"64", view);
        }
        SetRegString(HKEY_CURRENT_USER, userKey + L"\\Recent", L"File1", L"C:\\a.txt");
        SetRegString(HKEY_CURRENT_USER, userKey, L"LastUsed", L"today");
        SetRegString(HKEY_CURRENT_USER, userKey, L"Stays", L"stays");
        // A link inside a tree the run deletes: it goes as a link, and comes back as one.
        CreateRegistryLink(HKEY_CURRENT_USER, userKey + L"\\Recent\\Link", KernelKeyName(HKEY_CURRENT_USER, userKey));
        SetRegString(HKEY_CURRENT_USER, MenuExtensions + name, L"", L"res://acme.dll/menu.htm");
        SetRegDword(HKEY_CURRENT_USER, MenuExtensions + name, L"Contexts", 1);
        SetRegString(HKEY_CURRENT_USER, other.userSeed() + L"\\" + userKey + L"\\Recent", L"File1", L"D:\\b.txt");
        other.saveHives();
        other.list();
        other.logOn();
    }

    std::wstring script() const
    {
        return Script(L"Acme Writer",
                      Product(L"P", L"<DeleteFolder Path=" + Quoted(product) + L" ExceptionExts=\".lic\" ExceptionPath=" +
                                        Quoted(product + L"data") + L"/>"
                                        L"<DeleteFolder Path=" + Quoted(programFiles) + L"/>"
                                        L"<RemoveSharedFile Path=" + Quoted(common + L"shared-once.dll") + L"/>"
                                        L"<RemoveSharedFile Path=" + Quoted(common + L"shared-twice.dll") + L"/>"
                                        L"<DeleteRegKey KeyPath=\"HKEY_LOCAL_MACHINE\\" + machineKey + L"\" RegView64=\"yes\"/>"
                                        L"<DeleteRegKey KeyPath=\"HKEY_LOCAL_MACHINE\\" + machineKey + L"\"/>"
                                        L"<DeleteRegKey KeyPath=\"HKEY_CURRENT_USER\\" + userKey + L"\\Recent\"/>"
                                        L"<DeleteRegValue ValuePath=\"HKEY_CURRENT_USER\\" + userKey + L"\\LastUsed\"/>"
                                        L"<UninstallIEIntegration MenuExtName=" + Quoted(name) + L"/>"));
    }

    std::wstring snapshot(const std::wstring& file, const TestUser& other) const
    {
        const std::wstring path = workspace.folder() + file;
        const std::wstring places =
            L"/only " + Quoted(product.substr(0, product.size() - 1)) + L" /only " +
            Quoted(programFiles.substr(0, programFiles.size() - 1)) + L" /only " +
            Quoted(common.substr(0, common.size() - 1)) + L" /only " +
            Quoted(L"HKEY_LOCAL_MACHINE\\" + machineKey) + L" /only " + Quoted(L"HKEY_CURRENT_USER\\" + userKey) +
            L" /only " + Quoted(L"HKEY_CURRENT_USER\\" + std::wstring(MenuExtensions) + name) + L" /only " +
            Quoted(L"HKEY_LOCAL_MACHINE\\" + std::wstring(SharedFileList)) + L" /only " +
            Quoted(L"HKEY_USERS\\" + other.sid() + L"\\" + userKey) + L" /only restart-queue";
        const DraftRun run = RunDraft(workspace, L"snapshot " + Quoted(path) + L" " + places);
        EXPECT_EQ(run.exitCode, 0u) << ToUtf8(run.messages);
        return path;
    }

    // The draft of the change between two records: exit code 2 when there is none.
    DraftRun difference(const std::wstring& before, const std::wstring& after) const
    {
        return RunDraft(workspace, L"draft " + Quoted(before) + L" " + Quoted(after));
    }

    const std::wstring name = CurrentTestName();
    ToolWorkspace workspace{name};
    const std::wstring product = workspace.folder() + L"Acme\\";
    const std::wstring common = workspace.folder() + L"Common\\";
    const std::wstring programFiles = ProgramFilesFolder() + L"QuorvexProof " + name + L"\\";
    const std::wstring machineKey = L"SOFTWARE\\QuorvexTests\\" + name;
    const std::wstring userKey = L"Software\\QuorvexTests\\" + name;
};

TEST_F(RestoreProof, TheDraftFindsNoDifferenceAfterARestoreAndASecondRestoreChangesNothing)
{
    TestUser other(name, 1);
    seed(other);
    HeldFile holder(product + L"bin\\held.dat");
    ASSERT_TRUE(holder.held());
    const std::wstring before = snapshot(L"before.snapshot", other);

    workspace.writeScript(script());
    const ToolResult removal = workspace.run(L"/q /backup /allusers");
    EXPECT_EQ(removal.exitCode, 3010u) << "the file in use waits for the restart";
    const std::wstring removed = snapshot(L"removed.snapshot", other);
    const DraftRun removalDraft = difference(before, removed);
    ASSERT_EQ(removalDraft.exitCode, 0u) << "the run changed nothing: " << ToUtf8(removalDraft.messages);
    EXPECT_FALSE(FolderExists(programFiles));
    EXPECT_FALSE(FileExists(common + L"shared-once.dll"));
    EXPECT_TRUE(FileExists(common + L"shared-twice.dll"));
    EXPECT_EQ(GetRegDword(HKEY_LOCAL_MACHINE, SharedFileList, common + L"shared-twice.dll"), 1u);

    std::wstring backup;
    for (const std::wstring& line : removal.log)
        if (line.compare(0, 15, L"Backup folder: ") == 0 && backup.empty())
            backup = line.substr(16, line.size() - 17);
    ASSERT_FALSE(backup.empty());
    const ToolResult restored = workspace.run(L"/q /restore " + Quoted(backup));
    EXPECT_EQ(restored.exitCode, 0u);
    EXPECT_TRUE(IsRegistryLink(HKEY_CURRENT_USER, userKey + L"\\Recent\\Link"));
    const std::wstring back = snapshot(L"back.snapshot", other);
    const DraftRun undone = difference(before, back);
    EXPECT_EQ(undone.exitCode, 2u) << "what the restore left different:\n" << undone.output;

    const ToolResult again = workspace.run(L"/q /restore " + Quoted(backup));
    EXPECT_EQ(again.exitCode, 0u);
    const DraftRun unchanged = difference(back, snapshot(L"again.snapshot", other));
    EXPECT_EQ(unchanged.exitCode, 2u) << "what the second restore changed:\n" << unchanged.output;
}

} // namespace
