#include "base/handles.h"
#include "base/text.h"
#include "files/file_owner.h"
#include "files/path_guard.h"
#include "tests/support/test_files.h"

#include <windows.h>
#include <sddl.h>

#include <gtest/gtest.h>

using Folders = std::vector<std::wstring>;

TEST(PathGuard, NormalFormOfFullyQualifiedPaths)
{
    struct Case {
        const wchar_t* path;
        std::optional<std::wstring> normal;
    } cases[] = {
        {L"C:\\sub\\..", std::wstring(L"C:\\")},
        {L"C:\\windows\\..\\", std::wstring(L"C:\\")},
        {L"c:/a//b/./c", std::wstring(L"c:\\a\\b\\c")},
        {L"\\\\?\\C:\\", std::wstring(L"C:\\")},
        {L"\\\\.\\C:\\x\\..", std::wstring(L"C:\\")},
        {L"\\\\?\\UNC\\server\\share\\x", std::wstring(L"\\\\server\\share\\x")},
        {L"//server/share/", std::wstring(L"\\\\server\\share\\")},
        {L"\\\\server\\share\\x\\..\\..", std::wstring(L"\\\\server\\share\\")},
        // Not fully qualified: each would resolve against the current folder or drive.
        {L"sub", std::nullopt},
        {L"sub\\..\\..", std::nullopt},
        {L"C:sub", std::nullopt},
        {L"C:.", std::nullopt},
        {L"\\sub", std::nullopt},
        {L"/sub", std::nullopt},
        {L"", std::nullopt},
        {L"\\\\server", std::nullopt},
        {L"\\\\server\\", std::nullopt},
        {L"\\\\?\\C:", std::nullopt},
        {L"\\\\.\\PhysicalDrive0", std::nullopt},
        {L"\\\\?\\\\\\?\\C:\\", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.path));
        EXPECT_EQ(NormalFullPath(c.path), c.normal);
    }
}

TEST(PathGuard, VolumeRoots)
{
    for (const wchar_t* root : {L"C:\\", L"q:", L"\\\\server\\share\\", L"\\\\server\\share"}) {
        SCOPED_TRACE(ToUtf8(root));
        EXPECT_TRUE(IsVolumeRoot(root));
    }
    for (const wchar_t* folder : {L"C:\\Program Files\\", L"C:\\a\\", L"\\\\server\\share\\x\\", L"\\\\server\\"}) {
        SCOPED_TRACE(ToUtf8(folder));
        EXPECT_FALSE(IsVolumeRoot(folder));
    }
}

TEST(PathGuard, JudgesFoldersForDeletion)
{
    const Folders protectedFolders = {L"C:\\windows\\", L"C:\\Program Files\\", L"C:\\users\\me\\AppData\\Roaming\\"};
    struct Case {
        const wchar_t* folder;
        FolderVerdict verdict;
    } cases[] = {
        {L"C:\\", FolderVerdict::Root},
        {L"C:", FolderVerdict::Root},
        {L"\\", FolderVerdict::Root},
        {L"", FolderVerdict::Root},
        {L"C:\\sub\\..\\", FolderVerdict::Root},
        {L"C:\\windows\\..\\", FolderVerdict::Root},
        {L"\\\\?\\C:\\", FolderVerdict::Root},
        {L"\\\\server\\share\\", FolderVerdict::Root},
        {L"\\\\server\\share\\x\\..\\", FolderVerdict::Root},
        {L"C:\\Windows\\", FolderVerdict::Protected},
        {L"c:/windows/", FolderVerdict::Protected},
        {L"C:\\windows\\system32\\..\\", FolderVerdict::Protected},
        {L"C:\\PROGRAM FILES", FolderVerdict::Protected},
        {L"C:\\users\\", FolderVerdict::Protected},
        {L"C:\\users\\me\\", FolderVerdict::Protected},
        {L"C:\\users\\me\\AppData\\", FolderVerdict::Protected},
        {L"C:\\users\\me\\AppData\\Roaming\\", FolderVerdict::Protected},
        {L"C:\\Program Files\\Vendor\\", FolderVerdict::Deletable},
        {L"C:\\users\\me\\AppData\\Roaming\\Vendor\\", FolderVerdict::Deletable},
        {L"C:\\users\\me\\Other\\", FolderVerdict::Deletable},
        {L"C:\\windowsx\\", FolderVerdict::Deletable},
        {L"\\\\server\\share\\x\\", FolderVerdict::Deletable},
        {L"sub\\", FolderVerdict::NotQualified},
        {L"C:sub\\", FolderVerdict::NotQualified},
        {L"\\sub\\", FolderVerdict::NotQualified},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.folder));
        EXPECT_EQ(JudgeFolderDeletion(c.folder, protectedFolders).verdict, c.verdict);
    }
    EXPECT_EQ(JudgeFolderDeletion(L"c:/a//b/", protectedFolders).normalFolder, L"c:\\a\\b\\");
}

TEST(PathGuard, MachineProtectedFoldersHoldEveryPlaceholderFolder)
{
    const Folders folders = MachineProtectedFolders(ShellFolders());
    wchar_t windows[MAX_PATH] = {};
    ASSERT_GT(GetWindowsDirectoryW(windows, MAX_PATH), 0u);
    for (const std::wstring& folder : {std::wstring(windows), std::wstring(L"C:\\Program Files"),
                                       std::wstring(L"C:\\Program Files (x86)"), std::wstring(L"C:\\ProgramData")}) {
        SCOPED_TRACE(ToUtf8(folder));
        EXPECT_TRUE(IsProtectedFolder(folder, folders));
    }
    for (const Folders::value_type& folder : folders) {
        SCOPED_TRACE(ToUtf8(folder));
        EXPECT_EQ(folder.back(), L'\\');
        EXPECT_FALSE(IsProtectedFolder(folder + L"Vendor\\", {}));
    }
}

// The installer service's SID, which on Windows owns what Windows itself installed. (Under Wine
// every file is the user's, so the rule that asks a handle's owner is never asked there.)
TEST(FileOwner, OnlyTheInstallerServicesSidIsTheSystemInstaller)
{
    const struct {
        const wchar_t* sid;
        bool installer;
    } cases[] = {
        {L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464", true},
        {L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478465", false},
        {L"S-1-5-80-956008885-3418522649-1831038044-1853292631", false},
        {L"S-1-5-80-956008885-3418522649-1831038044-1851650760-3051221262", false},
        {L"S-1-5-18", false},
        {L"S-1-5-32-544", false},
    };
    for (const auto& c : cases) {
        PSID sid = nullptr;
        ASSERT_TRUE(ConvertStringSidToSidW(c.sid, &sid));
        const UniqueLocalMemory owner(sid);
        EXPECT_EQ(IsSystemInstallerSid(sid), c.installer) << ToUtf8(c.sid);
    }
    EXPECT_FALSE(IsSystemInstallerSid(nullptr));
}
