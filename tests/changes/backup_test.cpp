// A backup run saves what it deletes from the registry, and restore.cmd puts it back exactly.
#include "tests/changes/reg_exports.h"
#include "tests/files/file_fixtures.h"
#include "tests/process/process_support.h"
#include "tests/support/registry_fixture.h"
#include "tests/support/test_files.h"
#include "tests/support/tool_run.h"

#include <algorithm>
#include <optional>

#include <gtest/gtest.h>

namespace {

using Lines = std::vector<std::wstring>;

void SetValue(HKEY root, const std::wstring& key, const std::wstring& name, DWORD type, const std::wstring& data,
              View view = View::Own)
{
    HKEY opened = nullptr;
    ASSERT_EQ(RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE | (view == View::Wow64_64 ? KEY_WOW64_64KEY : 0),
                              nullptr, &opened, nullptr),
              ERROR_SUCCESS);
    const UniqueRegKey owned(opened);
    ASSERT_EQ(RegSetValueExW(opened, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(data.data()),
                             static_cast<DWORD>(data.size() * sizeof(wchar_t))),
              ERROR_SUCCESS);
}

// Every value type, default values, and names with quotes, backslashes and non-Latin letters.
void SeedEveryKind(HKEY root, const std::wstring& tree, View view, const std::wstring& mark)
{
    SetValue(root, tree, L"", REG_SZ, std::wstring(L"default \"") + mark + L"\" C:\\path\\" + std::wstring(1, L'\0'), view);
    SetValue(root, tree, L"quote\"back\\slash \u041a\u043b\u044e\u0447 \u540d\u524d", REG_SZ,
             std::wstring(L"\u00e9t\u00e9 \u65e5\u672c\0", 6), view);
    SetValue(root, tree, L"expand", REG_EXPAND_SZ, std::wstring(L"%SystemRoot%\\x\0", 15), view);
    SetValue(root, tree, L"multi", REG_MULTI_SZ, std::wstring(L"one\0two \"2\"\0\0", 13), view);
    SetValue(root, tree, L"empty", REG_SZ, std::wstring(), view);
    SetValue(root, tree, L"binary", REG_BINARY, std::wstring(60, L'\xabcd'), view);
    SetValue(root, tree, L"dword", REG_DWORD, std::wstring(L"\x5678\x1234", 2), view);
    SetValue(root, tree, L"qword", REG_QWORD, std::wstring(L"\x0102\x0304\x0506\x0708", 4), view);
    SetValue(root, tree, L"none", REG_NONE, std::wstring(L"\x00ff", 1), view);
    SetValue(root, tree + L"\\sub \u0434\u0435\u0440\u0435\u0432\u043e\\deeper", L"", REG_SZ,
             std::wstring(L"deep\0", 5), view);
    CreateRegKey(root, tree + L"\\empty key", view);

    // Forms a .reg file holds only with care: empty and odd-sized data, unusual types, line breaks
    // in text, a name longer than a line, names with "=", "]" and quotes, keys with "]" and spaces.
    const struct {
        std::wstring key;
        std::wstring name;
        DWORD type;
        std::string bytes;
    } unusual[] = {
        {L"", L"empty binary", REG_BINARY, ""},
        {L"", L"empty none", REG_NONE, ""},
        {L"", L"empty multi", REG_MULTI_SZ, ""},
        {L"", L"unterminated", REG_SZ, std::string("a\0b\0", 4)},
        {L"", L"short dword", REG_DWORD, "\x01\x02\x03"},
        {L"", L"line break", REG_SZ, std::string("x\0\r\0\n\0y\0\0\0", 10)},
        {L"", L"odd type", 0x12345, "\x7f"},
        {L"", L"a=b]c \"[d]\" =", REG_SZ, std::string("=\0]\0\0\0", 6)},
        {L"", std::wstring(120, L'n'), REG_BINARY, std::string(70, '\x5a')},
        {L"", std::wstring(40, L'm'), REG_SZ, std::string(3000, 'q') + std::string(2, '\0')},
        {L"\\sub]key [x]", L"v", REG_SZ, std::string("1\0\0\0", 4)},
        {L"\\trailing space ", L"v", REG_SZ, std::string("2\0\0\0", 4)},
        {L"\\ leading space", L"", REG_SZ, std::string("3\0\0\0", 4)},
    };
    for (const auto& value : unusual)
        SetRegBytes(root, tree + value.key, value.name, value.type, value.bytes.data(),
                    static_cast<DWORD>(value.bytes.size()), view);
}

// A value's bytes; nothing when it is not there.
std::optional<std::string> RawValue(HKEY root, const std::wstring& key, const std::wstring& name)
{
    const UniqueRegKey opened = OpenRegKey(root, key, KEY_QUERY_VALUE);
    DWORD size = 0;
    if (!opened || RegQueryValueExW(opened.get(), name.c_str(), nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS)
        return std::nullopt;
    std::string bytes(size, '\0');
    if (RegQueryValueExW(opened.get(), name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&bytes[0]), &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    bytes.resize(size);
    return bytes;
}

// Every entry of the restart queue as source and new name (empty for a deletion).
std::vector<std::pair<std::wstring, std::wstring>> QueuedRenames()
{
    const std::optional<std::string> bytes =
        RawValue(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Session Manager", L"PendingFileRenameOperations");
    std::wstring text = bytes ? DecodeUtf16("\xff\xfe" + *bytes) : std::wstring();
    std::vector<std::wstring> strings;
    for (std::size_t from = 0; from < text.size();) {
        const std::size_t end = std::min(text.find(L'\0', from), text.size());
        strings.push_back(text.substr(from, end - from));
        from = end + 1;
    }
    std::vector<std::pair<std::wstring, std::wstring>> renames;
    for (std::size_t i = 0; i + 1 < strings.size(); i += 2)
        if (!strings[i].empty())
            renames.emplace_back(strings[i], strings[i + 1]);
    return renames;
}

bool QueuedFrom(const std::wstring& path)
{
    const auto renames = QueuedRenames();
    return std::any_of(renames.begin(), renames.end(), [&](const auto& rename) { return rename.first == L"\\??\\" + path; });
}

class Backup : public testing::Test {
protected:
    void SetUp() override { clean(); }
    void TearDown() override { clean(); }
    void clean() const
    {
        DeleteRegTree(HKEY_CURRENT_USER, userKey());
        DeleteRegTree(HKEY_LOCAL_MACHINE, machineKey());
        DeleteRegTree(HKEY_LOCAL_MACHINE, machineKey(), View::Wow64_64);
        DeleteRegistryValue(HKEY_LOCAL_MACHINE, SharedFileList, sharedFile());
    }

    std::wstring userKey() const { return L"Software\\QuorvexTests\\" + name; }
    std::wstring machineKey() const { return L"SOFTWARE\\QuorvexTests\\" + name; }
    std::wstring sharedFile() const { return workspace.folder() + L"shared.dll"; }

    // The backup folder the log names.
    std::wstring backupFolder(const ToolResult& result) const
    {
        const std::wstring prefix = L"Backup folder: \"";
        for (const std::wstring& line : result.log)
            if (line.compare(0, prefix.size(), prefix) == 0)
                return line.substr(prefix.size(), line.size() - prefix.size() - 1);
        return {};
    }

    const std::wstring name = CurrentTestName();
    ToolWorkspace workspace{name};
};

TEST_F(Backup, RestoreScriptGivesBackTheRegistryInBothViews)
{
    SeedEveryKind(HKEY_CURRENT_USER, userKey() + L"\\Tree", View::Own, L"user");
    SetValue(HKEY_CURRENT_USER, userKey() + L"\\Values", L"\u0437\u043d\u0430\u0447 \"v\"", REG_SZ, std::wstring(L"gone\0", 5));
    SeedEveryKind(HKEY_LOCAL_MACHINE, machineKey() + L"\\Tree", View::Wow64_64, L"64");
    SeedEveryKind(HKEY_LOCAL_MACHINE, machineKey() + L"\\Tree", View::Own, L"32");
    SeedFile(sharedFile());
    SetRegDword(HKEY_LOCAL_MACHINE, SharedFileList, sharedFile(), 3);
    SeedFile(workspace.folder() + L"files\\a.txt");
    SeedFile(workspace.folder() + L"files\\sub\\b.txt");

    const ExportedKey roots[] = {
        {L"HKEY_CURRENT_USER\\" + userKey(), View::Own},
        {L"HKEY_LOCAL_MACHINE\\" + machineKey(), View::Wow64_64},
        {L"HKEY_LOCAL_MACHINE\\" + machineKey(), View::Own},
    };
    Lines before;
    for (const auto& root : roots)
        before.push_back(ExportedTree(root.key, root.view, workspace.folder()));

    workspace.writeScript(Script(
        L"Acme Writer",
        Product(L"P", L"<DeleteRegKey KeyPath=\"HKEY_CURRENT_USER\\" + userKey() + L"\\Tree\"/>"
                      L"<DeleteRegValue ValuePath=\"HKEY_CURRENT_USER\\" + userKey() + L"\\Values\\\u0437\u043d\u0430\u0447 &quot;v&quot;\"/>"
                      L"<DeleteRegKey KeyPath=\"HKEY_LOCAL_MACHINE\\" + machineKey() + L"\\Tree\" RegView64=\"yes\"/>"
                      L"<DeleteRegKey KeyPath=\"HKEY_LOCAL_MACHINE\\" + machineKey() + L"\\Tree\"/>"
                      L"<RemoveSharedFile Path=\"" + sharedFile() + L"\"/>"
                      L"<RemoveSharedFile Path=\"" + sharedFile() + L"\"/>"
                      L"<DeleteFolder Path=\"" + workspace.folder() + L"files\"/>")));
    const ToolResult result = workspace.run(L"/backup /q");

    EXPECT_EQ(result.exitCode, 0u);
    EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, userKey() + L"\\Tree"));
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, machineKey() + L"\\Tree", View::Wow64_64));
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, machineKey() + L"\\Tree"));
    // Lowered twice, 3 to 2 to 1: the restore must put back the older save last.
    EXPECT_EQ(GetRegDword(HKEY_LOCAL_MACHINE, SharedFileList, sharedFile()), 1u);
    EXPECT_FALSE(FolderExists(workspace.folder() + L"files"));

    // Beside the log, named by date and time.
    const std::wstring folder = backupFolder(result);
    ASSERT_EQ(folder.compare(0, workspace.tempFolder().size() + 15, workspace.tempFolder() + L"Quorvex backup "), 0)
        << ToUtf8(folder);
    // Made when the first key is saved, so it is named under that command.
    EXPECT_EQ(result.log[4], L"Backup folder: \"" + folder + L"\"");

    const std::string script = ReadFileBytes(folder + L"restore.cmd");
    EXPECT_NE(script.find("\"C:\\windows\\system32\\reg.exe\" import \"%~dp0003-64.reg\" /reg:64"), std::string::npos) << script;
    EXPECT_NE(script.find("\"C:\\windows\\system32\\reg.exe\" import \"%~dp0001-32.reg\" /reg:32"), std::string::npos) << script;
    const std::string regFile = ReadFileBytes(folder + L"003-64.reg");
    ASSERT_GE(regFile.size(), 2u);
    EXPECT_EQ(regFile.substr(0, 2), std::string("\xff\xfe"));
    EXPECT_EQ(DecodeUtf16(regFile).compare(0, 36, L"Windows Registry Editor Version 5.00"), 0);

    const std::wstring removed = DecodeUtf16(ReadFileBytes(folder + L"removed-files.txt"));
    for (const wchar_t* path : {L"files\\a.txt", L"files\\sub\\b.txt", L"files\\sub\\", L"files\\"})
        EXPECT_NE(removed.find(workspace.folder() + path + L"\r\n"), std::wstring::npos) << ToUtf8(path);

    // As a user starts it: the 64-bit command interpreter, whose reg.exe writes the 64-bit view
    // unless told otherwise (this 32-bit program reaches it through sysnative).
    const CommandRun restore =
        RunAndCapture(L"C:\\windows\\sysnative\\cmd.exe /c \"" + folder + L"restore.cmd\"", workspace.folder() + L"restore.txt");
    ASSERT_EQ(restore.exitCode, 0u) << "restore.cmd printed:\n" << restore.output;
    for (std::size_t i = 0; i < std::size(roots); ++i)
        EXPECT_EQ(ExportedTree(roots[i].key, roots[i].view, workspace.folder()), before[i]) << ToUtf8(roots[i].key);
    EXPECT_EQ(GetRegDword(HKEY_LOCAL_MACHINE, SharedFileList, sharedFile()), 3u) << "the shared count is given back";
}

// All or nothing: without its folder the run changes nothing at all, each command says why, and
// the run ends with 1603.
TEST_F(Backup, NothingChangesWithoutABackupFolder)
{
    // A temporary folder so deep that the log fits but the backup folder's files would not.
    ToolWorkspace deep(name + std::wstring(200 - name.size(), L'x'));
    SetRegString(HKEY_CURRENT_USER, userKey() + L"\\Tree\\a", L"v", L"stays");
    SetRegString(HKEY_CURRENT_USER, userKey() + L"\\Values", L"v", L"stays");
    SeedFile(deep.folder() + L"file.txt");
    // A running program, which no backup can give back: it is not ended either.
    const std::wstring program = name + L"-kill.exe";
    CopyFileOrFail(TestProgram(L"wait_program.exe"), workspace.folder() + program);
    const TestProcess running(L"\"" + workspace.folder() + program + L"\" 60000");
    deep.writeScript(Script(L"Acme Writer", Product(L"P", L"<KillApp ExeName=\"" + program + L"\"/>"
                                                          L"<DeleteRegKey KeyPath=\"HKEY_CURRENT_USER\\" + userKey() +
                                                              L"\\Tree\"/><DeleteRegValue ValuePath=\"HKEY_CURRENT_USER\\" +
                                                              userKey() + L"\\Values\\v\"/><DeleteFile Path=\"" +
                                                              deep.folder() + L"file.txt\"/>")));
    const ToolResult result = deep.run(L"/backup /q");

    const std::wstring tree = L"HKEY_CURRENT_USER\\" + userKey() + L"\\Tree";
    EXPECT_EQ(result.log,
              (Lines{L"Starting log...", L"Config file loaded", L"Product: \"P\"", L"Command: KillApp",
                     L"\tBackup folder cannot be created, so nothing is changed", L"Command: DeleteRegKey",
                     L"\tBackup folder cannot be created, so nothing is changed",
                     L"\tBackup cannot be written, so the key is not deleted: \"" + tree + L"\\a\"",
                     L"\tBackup cannot be written, so the key is not deleted: \"" + tree + L"\"",
                     L"\tRegkey cannot be deleted: \"" + tree + L"\"", L"Command: DeleteRegValue",
                     L"\tBackup folder cannot be created, so nothing is changed",
                     L"\tBackup cannot be written, so the value is not deleted: \"HKEY_CURRENT_USER\\" + userKey() + L"\\Values\\v\"",
                     L"\tRegvalue cannot be deleted: \"HKEY_CURRENT_USER\\" + userKey() + L"\\Values\\v\"",
                     L"Command: DeleteFile", L"\tBackup folder cannot be created, so nothing is changed",
                     L"\t\tFile cannot be deleted: \"" + deep.folder() + L"file.txt\"", L"End of log"}));
    EXPECT_EQ(result.exitCode, 1603u);
    EXPECT_EQ(GetRegString(HKEY_CURRENT_USER, userKey() + L"\\Tree\\a", L"v"), L"stays");
    EXPECT_EQ(GetRegString(HKEY_CURRENT_USER, userKey() + L"\\Values", L"v"), L"stays");
    EXPECT_TRUE(FileExists(deep.folder() + L"file.txt"));
    EXPECT_TRUE(running.running());
}

TEST_F(Backup, NoBackupFolderWhenNothingIsSaved)
{
    SetRegString(HKEY_CURRENT_USER, userKey() + L"\\Tree", L"v", L"stays");
    const std::wstring deletesTree = L"<DeleteRegKey KeyPath=\"HKEY_CURRENT_USER\\" + userKey() + L"\\Tree\"/>";
    const std::wstring absent = L"HKEY_CURRENT_USER\\" + userKey() + L"\\Absent";
    const struct {
        const char* name;
        std::wstring commands;
        std::wstring switches;
        std::vector<int> answers;
        DWORD exitCode;
    } cases[] = {
        {"confirmation declined", deletesTree, L"/backup", {IDNO}, 1602},
        {"nothing there to delete",
         L"<DeleteRegKey KeyPath=\"" + absent + L"\"/><DeleteRegValue ValuePath=\"" + absent + L"\\v\"/>"
         L"<DeleteFile Path=\"" + workspace.folder() + L"absent.txt\"/><DeleteFolder Path=\"" + workspace.folder() +
         L"absent\"/>",
         L"/backup /q", {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        workspace.writeScript(Script(L"Acme Writer", Product(L"P", c.commands)));
        const ToolResult result = workspace.run(c.switches, c.answers);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(backupFolder(result), L"");
        WIN32_FIND_DATAW entry;
        const UniqueFindHandle found(FindFirstFileW((workspace.tempFolder() + L"Quorvex backup*").c_str(), &entry));
        EXPECT_FALSE(found) << ToUtf8(entry.cFileName);
        EXPECT_EQ(GetRegString(HKEY_CURRENT_USER, userKey() + L"\\Tree", L"v"), L"stays");
    }
}

TEST_F(Backup, AKeyWhoseValuesCannotBeSavedIsKept)
{
    const std::wstring tree = userKey() + L"\\Tree";
    const std::wstring leaf = tree + L"\\Leaf";
    const struct {
        const char* name;
        std::wstring valueName;
        const wchar_t* dacl; // null: the default one
    } cases[] = {
        {"deletable but not readable", L"v", L"D:(A;;SDRCWD;;;WD)"},
        // A .reg file has no way to write a line break in a name.
        {"a value name with a line break", L"two\r\nlines", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetRegString(HKEY_CURRENT_USER, leaf, c.valueName, L"stays");
        if (c.dacl != nullptr)
            SetKeyDacl(HKEY_CURRENT_USER, leaf, c.dacl);
        workspace.writeScript(Script(L"Acme Writer", Product(L"P", L"<DeleteRegKey KeyPath=\"HKEY_CURRENT_USER\\" + tree + L"\"/>")));
        const ToolResult result = workspace.run(L"/backup /q");

        const std::wstring full = L"HKEY_CURRENT_USER\\" + tree;
        EXPECT_NE(std::find(result.log.begin(), result.log.end(),
                            L"\tBackup cannot be written, so the key is not deleted: \"" + full + L"\\Leaf\""),
                  result.log.end());
        EXPECT_NE(std::find(result.log.begin(), result.log.end(), L"\tRegkey cannot be deleted: \"" + full + L"\""),
                  result.log.end());
        if (c.dacl != nullptr)
            SetKeyDacl(HKEY_CURRENT_USER, leaf, L"D:(A;;KA;;;WD)");
        EXPECT_EQ(GetRegString(HKEY_CURRENT_USER, leaf, c.valueName), L"stays");
        clean();
    }
}

} // namespace

// A file in use is queued to move into the backup at the restart; restore.cmd takes out of the
// restart queue what the run put there, so that an undone run does not take the files at the next
// restart; what others queued stays.
TEST_F(Backup, RestoreScriptTakesTheRunsEntriesOutOfTheRestartQueue)
{
    const std::wstring held = workspace.folder() + L"held.dat";
    const std::wstring foreign = workspace.folder() + L"foreign.dat";
    const std::wstring sessionManager = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
    const std::optional<std::string> queueBefore = RawValue(HKEY_LOCAL_MACHINE, sessionManager, L"PendingFileRenameOperations");
    SeedFile(held);
    SeedFile(foreign);
    ASSERT_TRUE(MoveFileExW(foreign.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
    SetRegString(HKEY_CURRENT_USER, userKey(), L"v", L"saved");
    HeldFile holder(held);
    ASSERT_TRUE(holder.held());
    workspace.writeScript(Script(L"Acme Writer", Product(L"P", L"<DeleteRegKey KeyPath=\"HKEY_CURRENT_USER\\" + userKey() +
                                                                   L"\"/><DeleteFile Path=\"" + held + L"\"/>")));
    const ToolResult result = workspace.run(L"/backup /q");
    EXPECT_EQ(result.exitCode, 3010u);
    const std::wstring folder = backupFolder(result);
    ASSERT_FALSE(folder.empty());
    const auto queued = QueuedRenames();
    ASSERT_NE(std::find(queued.begin(), queued.end(),
                        std::make_pair(L"\\??\\" + held, L"\\??\\" + folder + L"files\\000\\000001")),
              queued.end());

    const CommandRun restore =
        RunAndCapture(L"C:\\windows\\system32\\cmd.exe /c \"" + folder + L"restore.cmd\"", workspace.folder() + L"restore.txt");
    ASSERT_EQ(restore.exitCode, 0u) << "restore.cmd printed:\n" << restore.output;
    EXPECT_FALSE(QueuedFrom(held)) << "the run's entry stays queued";
    EXPECT_TRUE(QueuedFrom(foreign)) << "another entry was taken out";
    EXPECT_EQ(GetRegString(HKEY_CURRENT_USER, userKey(), L"v"), L"saved");

    // The foreign entry is not this test's to keep: the queue as it was.
    if (queueBefore)
        SetRegBytes(HKEY_LOCAL_MACHINE, sessionManager, L"PendingFileRenameOperations", REG_MULTI_SZ, queueBefore->data(),
                    static_cast<DWORD>(queueBefore->size()));
    else
        DeleteRegistryValue(HKEY_LOCAL_MACHINE, sessionManager, L"PendingFileRenameOperations");
}

// A change the backup refuses makes the removal incomplete whichever command asked for it, also
// one that logs only what it deleted.
TEST_F(Backup, ARefusedChangeMakesTheRunIncomplete)
{
    const std::wstring entry = L"Software\\Microsoft\\Internet Explorer\\MenuExt\\" + name;
    // A .reg file has no way to write a line break in a name: the entry cannot be saved.
    SetRegString(HKEY_CURRENT_USER, entry, L"two\r\nlines", L"stays");
    workspace.writeScript(Script(L"Acme Writer", Product(L"P", L"<UninstallIEIntegration MenuExtName=\"" + name + L"\"/>")));
    const ToolResult result = workspace.run(L"/backup /q");
    EXPECT_EQ(result.exitCode, 1603u);
    EXPECT_TRUE(RegKeyExists(HKEY_CURRENT_USER, entry));
    DeleteRegTree(HKEY_CURRENT_USER, entry);
}
