// A backup run keeps the files and folders it deletes, and /restore puts them back as they were:
// data, attributes, times and security, never over anything made since, and only from a backup
// that nobody but the administrators and the system could have changed.
#include "tests/changes/reg_exports.h"
#include "tests/files/file_fixtures.h"
#include "tests/support/registry_fixture.h"
#include "tests/support/test_files.h"
#include "tests/support/test_processes.h"
#include "tests/support/tool_run.h"

#include "base/handles.h"

#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <functional>
#include <map>

#include <gtest/gtest.h>

namespace {

// What a restore must give back of one file or folder.
struct ObjectState {
    std::string data; // a file's
    DWORD attributes = 0;
    ULONGLONG written = 0;
    std::wstring security; // its DACL as SDDL
    bool operator==(const ObjectState& other) const
    {
        return data == other.data && attributes == other.attributes && written == other.written &&
               security == other.security;
    }
};

std::wstring DaclOf(const std::wstring& path)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr,
                              nullptr, &descriptor) != ERROR_SUCCESS)
        return L"?";
    const UniqueLocalMemory owned(descriptor);
    wchar_t* text = nullptr;
    if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                              &text, nullptr))
        return L"?";
    const UniqueLocalMemory ownedText(text);
    return text;
}

void SetDacl(const std::wstring& path, const wchar_t* sddl)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr));
    const UniqueLocalMemory owned(descriptor);
    ASSERT_TRUE(SetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, descriptor));
}

// Every file and folder below `folder` (ending with "\") by its path, with what a restore keeps.
std::map<std::wstring, ObjectState> TreeState(const std::wstring& folder)
{
    std::map<std::wstring, ObjectState> state;
    WIN32_FIND_DATAW found = {};
    const UniqueFindHandle find(FindFirstFileW((folder + L"*").c_str(), &found));
    if (!find)
        return state;
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..")
            continue;
        const std::wstring path = folder + name;
        ObjectState object;
        object.attributes = found.dwFileAttributes;
        object.written = (ULONGLONG(found.ftLastWriteTime.dwHighDateTime) << 32) | found.ftLastWriteTime.dwLowDateTime;
        object.security = DaclOf(path);
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            const auto inside = TreeState(path + L"\\");
            state.insert(inside.begin(), inside.end());
            state[path + L"\\"] = object;
        } else {
            object.data = ReadFileBytes(path);
            state[path] = object;
        }
    } while (FindNextFileW(find.get(), &found));
    return state;
}

void SetWriteTime(const std::wstring& path, ULONGLONG time, bool folder)
{
    const UniqueHandle file(CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        OPEN_EXISTING, folder ? FILE_FLAG_BACKUP_SEMANTICS : 0, nullptr));
    ASSERT_TRUE(file);
    FILETIME written = {static_cast<DWORD>(time), static_cast<DWORD>(time >> 32)};
    ASSERT_TRUE(SetFileTime(file.get(), nullptr, nullptr, &written));
}

std::wstring WithoutTrailingSlash(std::wstring path)
{
    if (!path.empty() && path.back() == L'\\')
        path.pop_back();
    return path;
}

// Where the manifest says the backup holds the file from `place`.
std::wstring StoredFor(const std::wstring& manifest, const std::wstring& place)
{
    const std::size_t at = manifest.find(L"\t" + place + L"\t");
    if (at == std::wstring::npos)
        return L"?";
    const std::size_t lineStart = manifest.rfind(L'\n', at) + 1;
    const std::size_t stored = manifest.find(L'\t', lineStart) + 1;
    return manifest.substr(stored, manifest.find(L'\t', stored) - stored);
}

// The whole log, for a failure's message.
std::string LogText(const ToolResult& result)
{
    std::string text;
    for (const std::wstring& line : result.log)
        text += ToUtf8(line) + "\n";
    return text;
}

bool HasLine(const ToolResult& result, const std::wstring& line)
{
    return std::find(result.log.begin(), result.log.end(), line) != result.log.end();
}

class Restore : public testing::Test {
protected:
    void SetUp() override
    {
        RemoveFolderTree(app());
        DeleteRegTree(HKEY_CURRENT_USER, userKey());
    }
    void TearDown() override
    {
        RemoveFolderTree(app());
        DeleteRegTree(HKEY_CURRENT_USER, userKey());
    }

    std::wstring app() const { return workspace.folder() + L"app\\"; }
    std::wstring userKey() const { return L"Software\\QuorvexTests\\" + name; }

    // A product folder with what a removal meets: nested folders, an empty one, a read-only and
    // hidden file, binary data, an old time, security of its own, and what the script keeps.
    void seedProduct() const
    {
        for (const wchar_t* folder : {L"sub\\deeper", L"data", L"empty"})
            CreateFolders(app() + folder);
        WriteFileBytes(app() + L"a.txt", "alpha");
        WriteFileBytes(app() + L"sub\\b.dat", std::string("b\0e\xff" "ta", 6));
        WriteFileBytes(app() + L"sub\\deeper\\c.txt", std::string(70000, 'c'));
        WriteFileBytes(app() + L"settings.lic", "kept by its extension");
        WriteFileBytes(app() + L"data\\kept.txt", "kept with its folder");
        WriteFileBytes(app() + L"locked.txt", "read-only and hidden");
        SetWriteTime(app() + L"a.txt", 126000000000000000ull, false);
        SetDacl(app() + L"sub\\b.dat", L"D:P(A;;FA;;;SY)(A;;FR;;;WD)");
        SetFileAttributesW((app() + L"locked.txt").c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
        SetWriteTime(app() + L"sub\\deeper", 126100000000000000ull, true);
        WriteFileBytes(workspace.folder() + L"lone.ini", "one file");
        SetRegString(HKEY_CURRENT_USER, userKey(), L"v", L"saved");
    }

    void writeRemovalScript() const
    {
        workspace.writeScript(Script(
            L"Acme Writer",
            Product(L"P", L"<DeleteFolder Path=\"" + app() + L"\" ExceptionExts=\".lic\" ExceptionPath=\"" + app() +
                              L"data\"/><DeleteFile Path=\"" + workspace.folder() + L"lone.ini\"/>"
                              L"<DeleteRegKey KeyPath=\"HKEY_CURRENT_USER\\" + userKey() + L"\"/>")));
    }

    // The backup folder the log names, with its trailing backslash.
    static std::wstring BackupFolder(const ToolResult& result)
    {
        const std::wstring prefix = L"Backup folder: \"";
        for (const std::wstring& line : result.log)
            if (line.compare(0, prefix.size(), prefix) == 0)
                return line.substr(prefix.size(), line.size() - prefix.size() - 1);
        return {};
    }

    ToolResult restore(const std::wstring& folder) const { return workspace.run(L"/q /restore \"" + folder + L"\""); }

    const std::wstring name = CurrentTestName();
    ToolWorkspace workspace{name};
};

TEST_F(Restore, FilesFoldersAndKeysComeBackAsTheyWereAndASecondRestoreChangesNothing)
{
    seedProduct();
    const auto before = TreeState(workspace.folder());
    writeRemovalScript();
    const ToolResult removal = workspace.run(L"/q /backup");
    ASSERT_EQ(removal.exitCode, 0u);
    EXPECT_FALSE(FileExists(app() + L"a.txt"));
    EXPECT_FALSE(FolderExists(app() + L"sub"));
    EXPECT_FALSE(FileExists(workspace.folder() + L"lone.ini"));
    EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, userKey()));
    EXPECT_EQ(ReadFileBytes(app() + L"settings.lic"), "kept by its extension");

    // The files are kept in the backup, not copies of what the run kept; the folder is the
    // administrators' and the system's alone, with the run's log and a manifest of digests.
    const std::wstring backup = BackupFolder(removal);
    ASSERT_FALSE(backup.empty());
    const std::wstring manifest = DecodeUtf16(ReadFileBytes(backup + L"manifest.txt"));
    EXPECT_EQ(manifest.compare(0, 27, L"Quorvex backup manifest 1\r\n"), 0);
    EXPECT_NE(manifest.find(L"\t" + app() + L"sub\\b.dat\t"), std::wstring::npos);
    EXPECT_EQ(manifest.find(L"settings.lic"), std::wstring::npos) << "a file the run keeps went into the backup";
    EXPECT_EQ(manifest.find(L"kept.txt"), std::wstring::npos) << "a file the run keeps went into the backup";
    EXPECT_EQ(ReadFileBytes(backup + StoredFor(manifest, app() + L"a.txt")), "alpha");
    EXPECT_EQ(DecodeUtf16(ReadFileBytes(backup + L"Quorvexlog.txt")).substr(0, 12), L"Starting log");
    const std::wstring folderDacl = DaclOf(WithoutTrailingSlash(backup));
    EXPECT_EQ(folderDacl.find(L";;;WD)"), std::wstring::npos) << ToUtf8(folderDacl);
    EXPECT_EQ(folderDacl.find(L";;;BU)"), std::wstring::npos) << ToUtf8(folderDacl);

    const ToolResult restored = restore(backup);
    EXPECT_EQ(restored.exitCode, 0u);
    EXPECT_TRUE(HasLine(restored, L"\tRestored file: \"" + app() + L"sub\\deeper\\c.txt\""));
    EXPECT_TRUE(HasLine(restored, L"\tRestored folder: \"" + app() + L"empty\\\""));
    const auto after = TreeState(workspace.folder());
    for (const auto& [path, state] : before) {
        if (path.compare(0, workspace.tempFolder().size(), workspace.tempFolder()) == 0)
            continue; // the log and the backup itself
        const auto back = after.find(path);
        ASSERT_NE(back, after.end()) << ToUtf8(path);
        EXPECT_EQ(back->second.data, state.data) << ToUtf8(path);
        EXPECT_EQ(back->second.attributes, state.attributes) << ToUtf8(path);
        EXPECT_EQ(back->second.security, state.security) << ToUtf8(path);
        if (path != workspace.folder() && path != app()) { // what is in them came and went
            EXPECT_EQ(back->second.written, state.written) << ToUtf8(path);
        }
    }
    EXPECT_EQ(GetRegString(HKEY_CURRENT_USER, userKey(), L"v"), L"saved");

    const ToolResult again = restore(backup);
    EXPECT_EQ(again.exitCode, 0u);
    EXPECT_TRUE(HasLine(again, L"\tFile is in its place already: \"" + app() + L"a.txt\""));
    const auto afterAgain = TreeState(app());
    for (const auto& [path, state] : afterAgain)
        EXPECT_TRUE(after.at(path) == state) << ToUtf8(path);
}

// What was made at a place since the run stays; the rest comes back, and the restore is incomplete.
TEST_F(Restore, NothingMadeSinceIsOverwritten)
{
    seedProduct();
    writeRemovalScript();
    const ToolResult removal = workspace.run(L"/q /backup");
    ASSERT_EQ(removal.exitCode, 0u);
    WriteFileBytes(app() + L"a.txt", "made since");

    const ToolResult restored = restore(BackupFolder(removal));
    EXPECT_EQ(restored.exitCode, 1603u);
    EXPECT_TRUE(HasLine(restored, L"\tFile not restored, a file was made there since: \"" + app() + L"a.txt\""));
    EXPECT_EQ(ReadFileBytes(app() + L"a.txt"), "made since");
    EXPECT_EQ(ReadFileBytes(app() + L"sub\\b.dat"), std::string("b\0e\xff" "ta", 6));
}

// A link planted on the way since the run (here where a deleted folder was) is never followed:
// nothing is put back through it, and what it leads to stays as it is.
TEST_F(Restore, NothingIsPutBackThroughALinkPlantedOnTheWay)
{
    seedProduct();
    writeRemovalScript();
    const ToolResult removal = workspace.run(L"/q /backup");
    ASSERT_EQ(removal.exitCode, 0u);
    const std::wstring elsewhere = workspace.folder() + L"elsewhere";
    RemoveFolderTree(elsewhere);
    CreateFolders(elsewhere);
    CreateFolderSymlink(app() + L"sub", elsewhere);

    const ToolResult restored = restore(BackupFolder(removal));
    EXPECT_EQ(restored.exitCode, 1603u);
    EXPECT_TRUE(HasLine(restored, L"\tFile cannot be restored: \"" + app() + L"sub\\b.dat\""));
    EXPECT_FALSE(FileExists(elsewhere + L"\\b.dat"));
    EXPECT_FALSE(FolderExists(elsewhere + L"\\deeper"));
    EXPECT_EQ(ReadFileBytes(app() + L"a.txt"), "alpha") << "what lies beside the link comes back";
    RemoveSymlink(app() + L"sub");
    RemoveFolderTree(elsewhere);
}

// From another volume a file cannot be moved: it is copied into the backup with its attributes
// and times, then deleted, and copied back by the restore the same way. (The workspace's
// temporary folder, where the backup goes, is a link onto Linux's shared memory. Wine keeps no
// alternate data streams: "name:stream" makes a file of that name, so they are not tried here.)
struct FolderOnOtherVolume {
    FolderOnOtherVolume(const std::wstring& folder) : link(folder.substr(0, folder.size() - 1))
    {
        RemoveFolderTree(folder);
        RemoveFolderTree(target + L"\\");
        CreateFolders(target);
        CreateFolderSymlink(link, target);
    }
    ~FolderOnOtherVolume()
    {
        RemoveSymlink(link);
        RemoveFolderTree(target + L"\\");
    }
    const std::wstring link;
    const std::wstring target = L"Z:\\dev\\shm\\quorvex-restore-test";
};

TEST_F(Restore, AFileKeptOnAnotherVolumeIsCopiedThereAndBack)
{
    const FolderOnOtherVolume temp(workspace.tempFolder());
    CreateFolders(app() + L"sub");
    WriteFileBytes(app() + L"sub\\data.bin", std::string(100000, 'd'));
    SetWriteTime(app() + L"sub\\data.bin", 126000000000000000ull, false);
    SetFileAttributesW((app() + L"sub\\data.bin").c_str(), FILE_ATTRIBUTE_READONLY);
    const auto before = TreeState(app());
    workspace.writeScript(Script(L"Acme Writer", Product(L"P", L"<DeleteFolder Path=\"" + app() + L"\"/>")));

    const ToolResult removal = workspace.run(L"/q /backup");
    ASSERT_EQ(removal.exitCode, 0u);
    EXPECT_FALSE(FolderExists(app()));
    const std::wstring backup = BackupFolder(removal);
    EXPECT_EQ(ReadFileBytes(backup + L"files\\000\\000001"), std::string(100000, 'd'));

    const ToolResult restored = restore(backup);
    EXPECT_EQ(restored.exitCode, 0u) << LogText(restored);
    const auto after = TreeState(app());
    for (const auto& [path, state] : before) {
        ASSERT_TRUE(after.count(path)) << ToUtf8(path);
        EXPECT_EQ(after.at(path).data, state.data) << ToUtf8(path);
        EXPECT_EQ(after.at(path).attributes, state.attributes) << ToUtf8(path);
        EXPECT_EQ(after.at(path).written, state.written) << ToUtf8(path);
    }
    SetFileAttributesW((app() + L"sub\\data.bin").c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A backup that others could have changed, or whose contents are not what the manifest says, is
// refused whole: nothing of it comes back, neither files nor keys.
TEST_F(Restore, ABackupThatCannotBeTrustedChangesNothing)
{
    const struct {
        const char* what;
        std::function<void(const std::wstring& backup)> tamper;
        std::wstring refusal; // the log line's beginning
    } cases[] = {
        {"everyone may write the folder",
         [](const std::wstring& backup) {
             SetDacl(WithoutTrailingSlash(backup), L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;WD)");
         },
         L"\tBackup refused, others than the administrators and the system can change it: "},
        {"a kept file was changed",
         [](const std::wstring& backup) { WriteFileBytes(backup + L"files\\000\\000001", "planted"); },
         L"\tBackup refused, its contents do not match the manifest: "},
        {"a kept file is missing",
         [](const std::wstring& backup) {
             SetFileAttributesW((backup + L"files\\000\\000002").c_str(), FILE_ATTRIBUTE_NORMAL);
             ASSERT_TRUE(DeleteFileW((backup + L"files\\000\\000002").c_str()));
         },
         L"\tBackup refused, its contents do not match the manifest: "},
        {"the registry data was changed",
         [](const std::wstring& backup) {
             WriteFileBytes(backup + L"003-32.reg", ReadFileBytes(backup + L"003-32.reg") + std::string("\0\0", 2));
         },
         L"\tBackup refused, its contents do not match the manifest: "},
        {"the manifest is cut short",
         [](const std::wstring& backup) {
             const std::string manifest = ReadFileBytes(backup + L"manifest.txt");
             WriteFileBytes(backup + L"manifest.txt", manifest.substr(0, manifest.size() - 4));
         },
         L"\tBackup refused, its manifest cannot be read: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        seedProduct();
        writeRemovalScript();
        const ToolResult removal = workspace.run(L"/q /backup");
        ASSERT_EQ(removal.exitCode, 0u);
        const std::wstring backup = BackupFolder(removal);
        c.tamper(backup);

        const ToolResult restored = restore(backup);
        EXPECT_EQ(restored.exitCode, 1603u);
        EXPECT_TRUE(std::any_of(restored.log.begin(), restored.log.end(), [&](const std::wstring& line) {
            return line.compare(0, c.refusal.size(), c.refusal) == 0;
        })) << ToUtf8(restored.log.back());
        EXPECT_FALSE(FolderExists(app() + L"sub"));
        EXPECT_FALSE(FileExists(workspace.folder() + L"lone.ini"));
        EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, userKey()));
        RemoveFolderTree(app());
    }
}

// restore.cmd leaves the work to the tool where it is still there, and imports the registry data
// itself where it is gone.
TEST_F(Restore, RestoreScriptCallsTheToolWhereItIsThere)
{
    seedProduct();
    writeRemovalScript();
    const std::wstring backup = BackupFolder(workspace.run(L"/q /backup"));
    ASSERT_FALSE(backup.empty());
    ASSERT_EQ(RunAndWait(L"C:\\windows\\system32\\cmd.exe /c \"" + backup + L"restore.cmd\""), 0u);
    EXPECT_EQ(ReadFileBytes(app() + L"sub\\deeper\\c.txt"), std::string(70000, 'c'));
    EXPECT_EQ(GetRegString(HKEY_CURRENT_USER, userKey(), L"v"), L"saved");

    // A second backup within the same second is named "... (2)", and Wine's cmd /c does not run a
    // quoted script whose path holds parentheses.
    Sleep(1100);
    const std::wstring second = BackupFolder(workspace.run(L"/q /backup"));
    ASSERT_FALSE(second.empty());
    ASSERT_TRUE(MoveFileW(workspace.exePath().c_str(), (workspace.exePath() + L".gone").c_str()));
    EXPECT_EQ(RunAndWait(L"C:\\windows\\system32\\cmd.exe /c \"" + second + L"restore.cmd\""), 0u);
    EXPECT_EQ(GetRegString(HKEY_CURRENT_USER, userKey(), L"v"), L"saved");
    EXPECT_FALSE(FileExists(app() + L"a.txt")) << "only the tool puts back files";
    ASSERT_TRUE(MoveFileW((workspace.exePath() + L".gone").c_str(), workspace.exePath().c_str()));
}

// "/restore" needs the folder it restores from.
TEST_F(Restore, RestoreWithoutAFolderIsNoSwitch)
{
    EXPECT_EQ(workspace.run(L"/q /restore").exitCode, 1639u);
    const ToolResult missing = restore(workspace.folder() + L"no such backup");
    EXPECT_EQ(missing.exitCode, 1603u);
    EXPECT_TRUE(HasLine(missing, L"\tBackup folder cannot be opened: \"" + workspace.folder() + L"no such backup\\\""));
}

} // namespace
