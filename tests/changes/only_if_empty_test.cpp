// DeleteFolder and DeleteRegKey with OnlyIfEmpty, through the real executable: a vendor's folder
// and key go only when the product's own were the last things in them, in a real run, in a
// preview (judged against what the commands before it would have deleted) and with a backup.
#include "tests/files/file_fixtures.h"
#include "tests/support/registry_fixture.h"
#include "tests/support/test_files.h"
#include "tests/support/tool_run.h"

#include <gtest/gtest.h>


using Lines = std::vector<std::wstring>;

namespace {

class OnlyIfEmpty : public testing::Test {
protected:
    void SetUp() override
    {
        clean();
        // Vendor A: our product beside another product of the vendor, whose file and value must stay.
        SeedFile(files + L"VendorA\\Ours\\ours.exe");
        SeedFile(files + L"VendorA\\Other\\bin\\other.exe");
        CreateFolders(files + L"VendorA\\Empty\\Deeper");
        SetRegString(HKEY_CURRENT_USER, keys + L"\\VendorA\\Ours", L"Version", L"1");
        SetRegString(HKEY_CURRENT_USER, keys + L"\\VendorA\\Other\\Settings", L"Owner", L"other");
        CreateRegKey(HKEY_CURRENT_USER, keys + L"\\VendorA\\Empty\\Deeper");
        // Vendor B: our product and empty leftovers only.
        SeedFile(files + L"VendorB\\Ours\\ours.exe");
        CreateFolders(files + L"VendorB\\Empty\\Deeper");
        SetRegString(HKEY_CURRENT_USER, keys + L"\\VendorB\\Ours", L"Version", L"1");
        CreateRegKey(HKEY_CURRENT_USER, keys + L"\\VendorB\\Empty\\Deeper");
        // A key whose only value is its default value is not empty.
        SetRegString(HKEY_CURRENT_USER, keys + L"\\Default", L"", L"set");
        // A key whose last value an earlier command deletes is empty by then.
        SetRegString(HKEY_CURRENT_USER, keys + L"\\Lone", L"Last", L"1");
    }
    void TearDown() override { clean(); }
    void clean() const { DeleteRegTree(HKEY_CURRENT_USER, keys); }

    // Our product's folder and key first, then each vendor's with OnlyIfEmpty.
    std::wstring script() const
    {
        const std::wstring key = L"HKEY_CURRENT_USER\\" + keys;
        return Script(L"Acme", Product(L"P",
            L"<DeleteFolder Path=\"" + files + L"VendorA\\Ours\"/>"
            L"<DeleteFolder Path=\"" + files + L"VendorA\" OnlyIfEmpty=\"yes\"/>"
            L"<DeleteFolder Path=\"" + files + L"VendorB\\Ours\"/>"
            L"<DeleteFolder Path=\"" + files + L"VendorB\" OnlyIfEmpty=\"yes\"/>"
            L"<DeleteFolder Path=\"" + files + L"Missing\" OnlyIfEmpty=\"yes\"/>"
            L"<DeleteRegKey KeyPath=\"" + key + L"\\VendorA\\Ours\"/>"
            L"<DeleteRegKey KeyPath=\"" + key + L"\\VendorA\" OnlyIfEmpty=\"yes\"/>"
            L"<DeleteRegKey KeyPath=\"" + key + L"\\VendorB\\Ours\"/>"
            L"<DeleteRegKey KeyPath=\"" + key + L"\\VendorB\" OnlyIfEmpty=\"Yes\"/>"
            L"<DeleteRegKey KeyPath=\"" + key + L"\\Default\" OnlyIfEmpty=\"yes\"/>"
            L"<DeleteRegValue ValuePath=\"" + key + L"\\Lone\\Last\"/>"
            L"<DeleteRegKey KeyPath=\"" + key + L"\\Lone\" OnlyIfEmpty=\"yes\"/>"));
    }

    // Vendor A and the default value stay whole, vendor B is gone.
    void expectVendorBOnlyGone() const
    {
        EXPECT_FALSE(FolderExists(files + L"VendorA\\Ours"));
        EXPECT_TRUE(FileExists(files + L"VendorA\\Other\\bin\\other.exe"));
        EXPECT_TRUE(FolderExists(files + L"VendorA\\Empty\\Deeper")) << "a folder kept is kept whole";
        EXPECT_FALSE(FolderExists(files + L"VendorB"));
        EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, keys + L"\\VendorA\\Ours"));
        EXPECT_EQ(GetRegString(HKEY_CURRENT_USER, keys + L"\\VendorA\\Other\\Settings", L"Owner"), L"other");
        EXPECT_TRUE(RegKeyExists(HKEY_CURRENT_USER, keys + L"\\VendorA\\Empty\\Deeper")) << "a key kept is kept whole";
        EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, keys + L"\\VendorB"));
        EXPECT_EQ(GetRegString(HKEY_CURRENT_USER, keys + L"\\Default", L""), L"set");
        EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, keys + L"\\Lone"));
    }

    const std::wstring name = CurrentTestName();
    ToolWorkspace workspace{name};
    const std::wstring files = workspace.folder() + L"Program Files\\";
    const std::wstring keys = L"Software\\QuorvexTests\\" + name;
};

} // namespace

TEST_F(OnlyIfEmpty, DeletesAVendorsFolderAndKeyOnlyWhenNothingElseIsLeftInThem)
{
    workspace.writeScript(script());
    const ToolResult result = workspace.run(L"/q");
    const std::wstring key = L"HKEY_CURRENT_USER\\" + keys;
    EXPECT_EQ(result.log, RunLogOf({
        L"Command: DeleteFolder", L"\t\tDeleted Folder: \"" + files + L"VendorA\\Ours\\\"",
        L"Command: DeleteFolder", L"\t\tFolder kept because it is not empty: \"" + files + L"VendorA\\\"",
        L"Command: DeleteFolder", L"\t\tDeleted Folder: \"" + files + L"VendorB\\Ours\\\"",
        L"Command: DeleteFolder", L"\t\tDeleted Folder: \"" + files + L"VendorB\\\"",
        L"Command: DeleteFolder", L"\t\tFolder cannot be deleted: \"" + files + L"Missing\\\" (not there)",
        L"Command: DeleteRegKey", L"\tDeleted Regkey: \"" + key + L"\\VendorA\\Ours\"",
        L"Command: DeleteRegKey", L"\tRegkey kept because it is not empty: \"" + key + L"\\VendorA\"",
        L"Command: DeleteRegKey", L"\tDeleted Regkey: \"" + key + L"\\VendorB\\Ours\"",
        L"Command: DeleteRegKey", L"\tDeleted Regkey: \"" + key + L"\\VendorB\"",
        L"Command: DeleteRegKey", L"\tRegkey kept because it is not empty: \"" + key + L"\\Default\"",
        L"Command: DeleteRegValue", L"\tDeleted Regvalue: \"" + key + L"\\Lone\\Last\"",
        L"Command: DeleteRegKey", L"\tDeleted Regkey: \"" + key + L"\\Lone\"",
    }));
    // What is kept because it is not empty, or was not there, is no failure.
    EXPECT_EQ(result.exitCode, 0u);
    expectVendorBOnlyGone();
}

TEST_F(OnlyIfEmpty, ALinkOrAFileDeepInTheTreeKeepsIt)
{
    const std::wstring outside = workspace.folder() + L"outside\\";
    CreateFolders(outside + L"empty");
    CreateFolders(files + L"Linked\\sub");
    CreateFolderSymlink(files + L"Linked\\sub\\link", outside.substr(0, outside.size() - 1));
    SeedFile(files + L"Deep\\a\\b\\c\\file.txt");
    CreateFolders(files + L"Deep\\empty");
    CreateRegKey(HKEY_CURRENT_USER, keys + L"\\Linked\\sub");
    CreateRegKey(HKEY_CURRENT_USER, keys + L"\\Target");
    CreateRegistryLink(HKEY_CURRENT_USER, keys + L"\\Linked\\sub\\link", KernelKeyName(HKEY_CURRENT_USER, keys + L"\\Target"));
    SetRegDword(HKEY_CURRENT_USER, keys + L"\\Deep\\a\\b\\c", L"n", 1);
    CreateRegKey(HKEY_CURRENT_USER, keys + L"\\Deep\\empty");

    // Each tree with a link or a deep file, and the line that says why it stays.
    struct Tree {
        const wchar_t* command;
        std::wstring attribute; // the path attribute and its text
        std::wstring keptLine;
    };
    const std::wstring key = L"HKEY_CURRENT_USER\\" + keys;
    const std::wstring keptFolder = L"\t\tFolder kept because it is not empty: \"";
    const std::wstring keptKey = L"\tRegkey kept because it is not empty: \"";
    const Tree trees[] = {
        {L"DeleteFolder", L"Path=\"" + files + L"Linked\"", keptFolder + files + L"Linked\\\""},
        {L"DeleteFolder", L"Path=\"" + files + L"Deep\"", keptFolder + files + L"Deep\\\""},
        {L"DeleteRegKey", L"KeyPath=\"" + key + L"\\Linked\"", keptKey + key + L"\\Linked\""},
        {L"DeleteRegKey", L"KeyPath=\"" + key + L"\\Deep\"", keptKey + key + L"\\Deep\""},
    };
    std::wstring commands;
    Lines expected;
    for (const Tree& tree : trees) {
        commands += L"<" + std::wstring(tree.command) + L" " + tree.attribute + L" OnlyIfEmpty=\"yes\"/>";
        expected.push_back(L"Command: " + std::wstring(tree.command));
        expected.push_back(tree.keptLine);
    }
    const ToolResult result = RunCommands(workspace, commands);
    EXPECT_EQ(result.log, RunLogOf(expected));
    EXPECT_EQ(result.exitCode, 0u);
    EXPECT_TRUE(FolderExists(outside + L"empty"));
    EXPECT_TRUE(FolderExists(files + L"Deep\\empty"));
    EXPECT_TRUE(FileExists(files + L"Deep\\a\\b\\c\\file.txt"));
    EXPECT_TRUE(IsRegistryLink(HKEY_CURRENT_USER, keys + L"\\Linked\\sub\\link"));
    EXPECT_TRUE(RegKeyExists(HKEY_CURRENT_USER, keys + L"\\Target"));
    EXPECT_TRUE(RegKeyExists(HKEY_CURRENT_USER, keys + L"\\Deep\\empty"));
    RemoveSymlink(files + L"Linked\\sub\\link");
    DeleteRegistryLink(HKEY_CURRENT_USER, keys + L"\\Linked\\sub\\link");
}

TEST_F(OnlyIfEmpty, APreviewJudgesByWhatTheCommandsBeforeWouldHaveDeleted)
{
    workspace.writeScript(script());
    const ToolResult result = workspace.run(L"/preview /q");
    EXPECT_EQ(result.exitCode, 0u);
    const std::wstring key = L"HKEY_CURRENT_USER\\" + keys;
    const auto has = [&result](const std::wstring& line) { return LogHasLine(result, line); };
    EXPECT_TRUE(has(L"\t\tFolder kept because it is not empty: \"" + files + L"VendorA\\\""));
    EXPECT_TRUE(has(L"\tWould remove folder: \"" + files + L"VendorB\\Empty\\Deeper\\\""));
    EXPECT_TRUE(has(L"\tWould remove folder: \"" + files + L"VendorB\\\""));
    EXPECT_TRUE(has(L"\tRegkey kept because it is not empty: \"" + key + L"\\VendorA\""));
    EXPECT_TRUE(has(L"\tWould delete key tree: \"" + key + L"\\VendorB\" (32-bit view), 3 keys"));
    EXPECT_TRUE(has(L"\tRegkey kept because it is not empty: \"" + key + L"\\Default\""));
    EXPECT_TRUE(has(L"\tWould delete key tree: \"" + key + L"\\Lone\" (32-bit view), 1 key"));
    EXPECT_FALSE(has(L"\tWould remove folder: \"" + files + L"VendorA\\\""));
    for (const std::wstring& line : result.log)
        EXPECT_EQ(line.find(L"VendorA\\Empty"), std::wstring::npos) << ToUtf8(line);
    // Nothing changed.
    EXPECT_TRUE(FileExists(files + L"VendorB\\Ours\\ours.exe"));
    EXPECT_TRUE(FolderExists(files + L"VendorB\\Empty\\Deeper"));
    EXPECT_TRUE(RegKeyExists(HKEY_CURRENT_USER, keys + L"\\VendorB\\Empty\\Deeper"));
    EXPECT_EQ(GetRegString(HKEY_CURRENT_USER, keys + L"\\VendorB\\Ours", L"Version"), L"1");
}

TEST_F(OnlyIfEmpty, ABackupSavesTheEmptyKeysAndListsTheFoldersItDeletes)
{
    workspace.writeScript(script());
    const ToolResult result = workspace.run(L"/backup /q");
    EXPECT_EQ(result.exitCode, 0u);
    expectVendorBOnlyGone();

    std::wstring folder;
    const std::wstring prefix = L"Backup folder: \"";
    for (const std::wstring& line : result.log)
        if (line.compare(0, prefix.size(), prefix) == 0)
            folder = line.substr(prefix.size(), line.size() - prefix.size() - 1);
    ASSERT_FALSE(folder.empty());
    const std::wstring removed = DecodeUtf16(ReadFileBytes(folder + L"removed-files.txt"));
    for (const wchar_t* path : {L"VendorB\\Empty\\Deeper\\", L"VendorB\\"})
        EXPECT_NE(removed.find(files + path + L"\r\n"), std::wstring::npos) << ToUtf8(path);
    EXPECT_EQ(removed.find(files + L"VendorA\\\r\n"), std::wstring::npos);
    // The ninth command's keys: the vendor's key and its empty subkeys, nothing of vendor A.
    const std::wstring saved = DecodeUtf16(ReadFileBytes(folder + L"009-32.reg"));
    const std::wstring key = L"HKEY_CURRENT_USER\\" + keys;
    for (const std::wstring& path : {key + L"\\VendorB", key + L"\\VendorB\\Empty", key + L"\\VendorB\\Empty\\Deeper"})
        EXPECT_NE(saved.find(L"[" + path + L"]\r\n"), std::wstring::npos) << ToUtf8(path);
    EXPECT_FALSE(FileExists(folder + L"007-32.reg")) << "a key kept saves nothing";
}
