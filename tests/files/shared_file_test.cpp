// RemoveSharedFile end to end: reference counts in the machine's shared-file list, in the
// program's own registry view and in the 64-bit one.
#include "base/text.h"
#include "tests/files/file_fixtures.h"
#include "tests/process/process_support.h"
#include "tests/support/registry_fixture.h"
#include "tests/support/test_files.h"
#include "tests/support/tool_run.h"

#include <gtest/gtest.h>


using Lines = std::vector<std::wstring>;

namespace {

void DeleteRegValue(const std::wstring& name, View view)
{
    DeleteRegistryValue(HKEY_LOCAL_MACHINE, SharedFileList, name, view);
}

} // namespace

TEST(RemoveSharedFile, LowersTheCountAndDeletesWithTheLastReference)
{
    struct Case {
        const char* name;
        std::optional<DWORD> count; // none: the file is not in the list
        bool seedFile;
        std::optional<DWORD> countAfter;
        bool fileRemains;
        const wchar_t* line;
    };
    const Case cases[] = {
        {"count 3", 3u, true, 2u, true, L"\tShared file count lowered: \"%s\""},
        {"count 1", 1u, true, std::nullopt, false, L"\tDeleted shared file: \"%s\""},
        {"count 0", 0u, true, std::nullopt, false, L"\tDeleted shared file: \"%s\""},
        {"count above 2^31 is unsigned", 0x80000001u, true, 0x80000000u, true, L"\tShared file count lowered: \"%s\""},
        {"not in the list", std::nullopt, true, std::nullopt, false, L"\tDeleted shared file: \"%s\""},
        {"not in the list, no file", std::nullopt, false, std::nullopt, false,
         L"\tShared file cannot be deleted: \"%s\" (not there)"},
        {"count 1, no file", 1u, false, std::nullopt, false, L"\tShared file cannot be deleted: \"%s\" (not there)"},
    };
    ToolWorkspace workspace(CurrentTestName());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring file = workspace.folder() + L"shared.dll";
        DeleteRegValue(file, View::Own);
        DeleteFileW(file.c_str());
        if (c.seedFile)
            WriteFileBytes(file, "MZ");
        if (c.count)
            SetRegDword(HKEY_LOCAL_MACHINE, SharedFileList, file, *c.count);
        else
            CreateRegKey(HKEY_LOCAL_MACHINE, SharedFileList);

        const ToolResult result = RunCommands(workspace, L"<RemoveSharedFile Path=\"" + file + L"\"/>");
        ASSERT_EQ(result.log.size(), 6u);
        EXPECT_EQ(result.log[3], L"Command: RemoveSharedFile");
        EXPECT_EQ(result.log[4], FormatText(c.line, {file}));
        EXPECT_EQ(GetRegDword(HKEY_LOCAL_MACHINE, SharedFileList, file), c.countAfter);
        EXPECT_EQ(FileExists(file), c.fileRemains);
        DeleteRegValue(file, View::Own);
    }
}

TEST(RemoveSharedFile, RegView64UsesThe64BitList)
{
    ToolWorkspace workspace(CurrentTestName());
    const std::wstring file = workspace.folder() + L"shared64.dll";
    WriteFileBytes(file, "MZ");
    SetRegDword(HKEY_LOCAL_MACHINE, SharedFileList, file, 3, View::Wow64_64);
    SetRegDword(HKEY_LOCAL_MACHINE, SharedFileList, file, 5, View::Own);

    const ToolResult result = RunCommands(workspace, L"<RemoveSharedFile Path=\"" + file + L"\" RegView64=\"YES\"/>");
    ASSERT_EQ(result.log.size(), 6u);
    EXPECT_EQ(result.log[4], L"\tShared file count lowered: \"" + file + L"\"");
    EXPECT_EQ(GetRegDword(HKEY_LOCAL_MACHINE, SharedFileList, file, View::Wow64_64), 2u);
    EXPECT_EQ(GetRegDword(HKEY_LOCAL_MACHINE, SharedFileList, file, View::Own), 5u);
    EXPECT_TRUE(FileExists(file));
    DeleteRegValue(file, View::Wow64_64);
    DeleteRegValue(file, View::Own);
}

TEST(RemoveSharedFile, OnlyAFourByteDwordIsACount)
{
    struct Case {
        const char* name;
        DWORD type;
        std::string data;
    };
    const Case cases[] = {
        {"REG_SZ \"10\"", REG_SZ, std::string("1\0" "0\0\0\0", 6)},
        {"REG_SZ \"1\"", REG_SZ, std::string("1\0\0\0", 4)},
        {"REG_BINARY of 4 bytes", REG_BINARY, std::string("\x01\0\0\0", 4)},
        {"REG_DWORD of 2 bytes", REG_DWORD, std::string("\x01\0", 2)},
        {"REG_QWORD", REG_QWORD, std::string("\x01\0\0\0\0\0\0\0", 8)},
        {"REG_DWORD_BIG_ENDIAN", REG_DWORD_BIG_ENDIAN, std::string("\0\0\0\x01", 4)},
    };
    ToolWorkspace workspace(CurrentTestName());
    const std::wstring file = workspace.folder() + L"shared.dll";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFileBytes(file, "MZ");
        {
            const UniqueRegKey list = OpenRegKey(HKEY_LOCAL_MACHINE, SharedFileList, KEY_SET_VALUE);
            ASSERT_TRUE(list);
            ASSERT_EQ(RegSetValueExW(list.get(), file.c_str(), 0, c.type, reinterpret_cast<const BYTE*>(c.data.data()),
                                     static_cast<DWORD>(c.data.size())),
                      ERROR_SUCCESS);
        }
        const ToolResult result = RunCommands(workspace, L"<RemoveSharedFile Path=\"" + file + L"\"/>");
        ASSERT_EQ(result.log.size(), 6u);
        EXPECT_EQ(result.log[4], L"\tShared file cannot be deleted: \"" + file + L"\"");
        EXPECT_TRUE(FileExists(file));
        const UniqueRegKey list = OpenRegKey(HKEY_LOCAL_MACHINE, SharedFileList, KEY_QUERY_VALUE);
        DWORD type = 0;
        DWORD size = 0;
        EXPECT_EQ(RegQueryValueExW(list.get(), file.c_str(), nullptr, &type, nullptr, &size), ERROR_SUCCESS);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(size, c.data.size());
        DeleteRegValue(file, View::Own);
    }
}

// The list may count the file under another spelling of it: its 8.3 name, a folder above it in 8.3,
// another drive letter. That count is the file's, found by what the spelling reaches.
TEST(RemoveSharedFile, ACountUnderAnotherSpellingOfTheFileIsItsCount)
{
    ToolWorkspace workspace(CurrentTestName());
    const std::wstring file = workspace.folder() + L"Shared Library.dll";
    WriteFileBytes(file, "MZ");
    const std::wstring shortFolder = ShortPathOf(workspace.folder().substr(0, workspace.folder().size() - 1));
    const Lines spellings = {ShortPathOf(file), shortFolder + L"\\Shared Library.dll", ThroughDriveZ(file)};
    for (const std::wstring& spelling : spellings) {
        SCOPED_TRACE(ToUtf8(spelling));
        for (const DWORD count : {3u, 1u}) {
            WriteFileBytes(file, "MZ");
            // A count of another file of the same name elsewhere is not this file's.
            SetRegDword(HKEY_LOCAL_MACHINE, SharedFileList, L"C:\\elsewhere\\Shared Library.dll", 7);
            SetRegDword(HKEY_LOCAL_MACHINE, SharedFileList, spelling, count);
            const ToolResult result = RunCommands(workspace, L"<RemoveSharedFile Path=\"" + file + L"\"/>");
            ASSERT_EQ(result.log.size(), 6u);
            EXPECT_EQ(result.log[4], (count == 1 ? L"\tDeleted shared file: \"" : L"\tShared file count lowered: \"") + file + L"\"");
            EXPECT_EQ(GetRegDword(HKEY_LOCAL_MACHINE, SharedFileList, spelling),
                      count == 1 ? std::nullopt : std::optional<DWORD>(count - 1));
            EXPECT_FALSE(GetRegDword(HKEY_LOCAL_MACHINE, SharedFileList, file).has_value());
            EXPECT_EQ(GetRegDword(HKEY_LOCAL_MACHINE, SharedFileList, L"C:\\elsewhere\\Shared Library.dll"), 7u);
            EXPECT_EQ(FileExists(file), count != 1);
            DeleteRegValue(spelling, View::Own);
        }
    }
    DeleteRegValue(L"C:\\elsewhere\\Shared Library.dll", View::Own);
}

namespace {

// A vendor's files in a folder of their own, counted in the shared-file lists as installers count
// them: by the path, by its 8.3 spelling, in the 64-bit view.
class SharedFilesInUse : public testing::Test {
protected:
    void SetUp() override
    {
        clean();
        CreateFolders(folder);
    }
    void TearDown() override { clean(); }
    void clean() const
    {
        for (const std::wstring& file : {library, shortSpelledFile, sixtyFourBitFile, lastReference, uncounted})
            for (View view : {View::Own, View::Wow64_64})
                DeleteRegValue(file, view);
        if (!shortSpelling.empty())
            DeleteRegValue(shortSpelling, View::Own);
        DeleteRegTree(HKEY_CURRENT_USER, TestServerRegistrationKey(library));
    }

    const std::wstring name = CurrentTestName();
    ToolWorkspace workspace{name};
    const std::wstring folder = workspace.folder() + L"Common Files\\Acme\\";
    const std::wstring library = folder + L"acmeshared.dll";           // a COM server two products count
    const std::wstring shortSpelledFile = folder + L"Shared Library.dll"; // counted by its 8.3 name
    const std::wstring sixtyFourBitFile = folder + L"acme64.dll";         // counted in the 64-bit view
    const std::wstring lastReference = folder + L"acmeonly.dll";          // this product's alone
    const std::wstring uncounted = folder + L"readme.txt";
    std::wstring shortSpelling;
};

} // namespace

// The second product's files stay while their counts say it uses them: DeleteFolder, DeleteFile
// and UnregisterDll keep what RemoveSharedFile left counted, and delete what it released last.
TEST_F(SharedFilesInUse, StayWhileTheirCountSaysOthersUseThem)
{
    RegisterTestServerCopy(library);
    for (const std::wstring& file : {shortSpelledFile, sixtyFourBitFile, lastReference, uncounted})
        WriteFileBytes(file, "MZ");
    shortSpelling = ShortPathOf(shortSpelledFile);
    SetRegDword(HKEY_LOCAL_MACHINE, SharedFileList, library, 2);
    SetRegDword(HKEY_LOCAL_MACHINE, SharedFileList, shortSpelling, 1);
    SetRegDword(HKEY_LOCAL_MACHINE, SharedFileList, sixtyFourBitFile, 1, View::Wow64_64);
    SetRegDword(HKEY_LOCAL_MACHINE, SharedFileList, lastReference, 1);

    const ToolResult result = RunCommands(workspace,
        L"<RemoveSharedFile Path=\"" + library + L"\"/>"
        L"<RemoveSharedFile Path=\"" + lastReference + L"\"/>"
        L"<UnregisterDll DllPath=\"" + library + L"\"/>"
        L"<DeleteFile Path=\"" + shortSpelledFile + L"\"/>"
        L"<DeleteFolder Path=\"" + folder + L"\"/>");
    EXPECT_EQ(result.log, RunLogOf({
        L"Command: RemoveSharedFile", L"\tShared file count lowered: \"" + library + L"\"",
        L"Command: RemoveSharedFile", L"\tDeleted shared file: \"" + lastReference + L"\"",
        L"Command: UnregisterDll", L"\tDll kept registered, shared with other products: \"" + library + L"\"",
        L"Command: DeleteFile", L"\t\tKept: shared with other products: \"" + shortSpelledFile + L"\"",
        L"Command: DeleteFolder",
        L"\t\tKept: shared with other products: \"" + sixtyFourBitFile + L"\"",
        L"\t\tKept: shared with other products: \"" + library + L"\"",
        L"\t\tKept: shared with other products: \"" + shortSpelledFile + L"\"",
        L"\t\tDeleted Folder: \"" + folder + L"\"",
    }));
    EXPECT_EQ(result.exitCode, 0u);
    EXPECT_TRUE(FileExists(library));
    EXPECT_EQ(GetRegDword(HKEY_LOCAL_MACHINE, SharedFileList, library), 1u);
    EXPECT_TRUE(RegKeyExists(HKEY_CURRENT_USER, TestServerRegistrationKey(library))) << "its class stays registered";
    EXPECT_TRUE(FileExists(shortSpelledFile));
    EXPECT_TRUE(FileExists(sixtyFourBitFile));
    EXPECT_FALSE(FileExists(lastReference));
    EXPECT_FALSE(FileExists(uncounted));
}

// What this run's RemoveSharedFile released is no longer shared for the commands after it, in a
// preview as in a real run; what it left counted is.
TEST_F(SharedFilesInUse, APreviewKeepsWhatTheRunWouldKeep)
{
    WriteFileBytes(library, "MZ");
    WriteFileBytes(lastReference, "MZ");
    WriteFileBytes(uncounted, "text");
    SetRegDword(HKEY_LOCAL_MACHINE, SharedFileList, library, 2);
    SetRegDword(HKEY_LOCAL_MACHINE, SharedFileList, lastReference, 1);
    workspace.writeScript(Script(L"Acme", Product(L"P",
        L"<RemoveSharedFile Path=\"" + library + L"\"/>"
        L"<RemoveSharedFile Path=\"" + library + L"\"/>"
        L"<DeleteFile Path=\"" + lastReference + L"\"/>"
        L"<DeleteFolder Path=\"" + folder + L"\"/>")));
    const ToolResult result = workspace.run(L"/preview /q");
    const auto has = [&result](const std::wstring& line) { return LogHasLine(result, line); };
    // Lowered twice in the preview, from 2 to 1 and then released: the folder's walk deletes it.
    EXPECT_TRUE(has(L"\tWould delete file: \"" + library + L"\""));
    EXPECT_TRUE(has(L"\t\tKept: shared with other products: \"" + lastReference + L"\""));
    EXPECT_FALSE(has(L"\tWould delete file: \"" + lastReference + L"\""));
    EXPECT_TRUE(has(L"\tWould delete file: \"" + uncounted + L"\""));
    EXPECT_TRUE(FileExists(library));
    EXPECT_EQ(GetRegDword(HKEY_LOCAL_MACHINE, SharedFileList, library), 2u);
}

// A count is released once: after the product's own uninstaller (its uninstall entry or its
// install-path value gone, also one of them alone, as an uninstaller that stopped half-way leaves
// them) the count is the other products' and stays. A file and count both
// gone are not there, which is no failure.
TEST(RemoveSharedFile, ReleasesACountOnlyWhileItsProductStillHoldsIt)
{
    struct Case {
        const char* name;
        std::wstring productAttributes;
        bool entryThere; // the uninstall entry byEntry names
        bool valueThere; // the value byValue names
        std::optional<DWORD> count;
        bool seedFile;
        std::optional<DWORD> countAfter;
        bool fileRemains;
        const wchar_t* line;
    };
    const std::wstring name = CurrentTestName();
    const std::wstring entry = std::wstring(L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") + name;
    const std::wstring valueKey = L"SOFTWARE\\QuorvexTests\\" + name;
    const std::wstring byEntry = L"InstallPathInstallerDisplayName=\"" + name + L"\"";
    const std::wstring byValue = L"InstallPathProductRegValue=\"HKEY_LOCAL_MACHINE\\" + valueKey + L"\\InstallDir\"";
    const wchar_t* const left = L"\tShared count left as it is, the product's uninstaller has released it: \"%s\"";
    const Case cases[] = {
        {"uninstall entry there", byEntry, true, true, 2u, true, 1u, true, L"\tShared file count lowered: \"%s\""},
        {"uninstall entry gone", byEntry, false, true, 1u, true, 1u, true, left},
        {"install-path value there", byValue, true, true, 1u, true, std::nullopt, false, L"\tDeleted shared file: \"%s\""},
        {"install-path value gone", byValue, true, false, 2u, true, 2u, true, left},
        {"both there", byEntry + L" " + byValue, true, true, 2u, true, 1u, true, L"\tShared file count lowered: \"%s\""},
        {"entry gone, value left", byEntry + L" " + byValue, false, true, 1u, true, 1u, true, left},
        {"value gone, entry left", byEntry + L" " + byValue, true, false, 1u, true, 1u, true, left},
        {"no way to tell", L"", false, false, 1u, true, std::nullopt, false, L"\tDeleted shared file: \"%s\""},
        {"released, count gone, file left", byEntry, false, false, std::nullopt, true, std::nullopt, false,
         L"\tDeleted shared file: \"%s\""},
        {"file and count gone", byEntry, true, true, std::nullopt, false, std::nullopt, false,
         L"\tShared file cannot be deleted: \"%s\" (not there)"},
    };
    ToolWorkspace workspace(name);
    const std::wstring file = workspace.folder() + L"shared.dll";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeleteRegTree(HKEY_LOCAL_MACHINE, entry);
        DeleteRegTree(HKEY_LOCAL_MACHINE, valueKey);
        DeleteRegValue(file, View::Own);
        DeleteFileW(file.c_str());
        if (c.entryThere)
            SetRegString(HKEY_LOCAL_MACHINE, entry, L"DisplayName", name);
        if (c.valueThere)
            SetRegString(HKEY_LOCAL_MACHINE, valueKey, L"InstallDir", workspace.folder());
        if (c.seedFile)
            WriteFileBytes(file, "MZ");
        if (c.count)
            SetRegDword(HKEY_LOCAL_MACHINE, SharedFileList, file, *c.count);

        workspace.writeScript(Script(L"Acme", L"<Product ProductName=\"P\" " + c.productAttributes +
                                                  L"><RemoveSharedFile Path=\"" + file + L"\"/></Product>"));
        const ToolResult result = workspace.run(L"/q");
        EXPECT_EQ(result.exitCode, 0u);
        ASSERT_GE(result.log.size(), 3u);
        EXPECT_EQ(result.log[result.log.size() - 2], FormatText(c.line, {file}));
        EXPECT_EQ(GetRegDword(HKEY_LOCAL_MACHINE, SharedFileList, file), c.countAfter);
        EXPECT_EQ(FileExists(file), c.fileRemains);
    }
    DeleteRegTree(HKEY_LOCAL_MACHINE, entry);
    DeleteRegTree(HKEY_LOCAL_MACHINE, valueKey);
    DeleteRegValue(file, View::Own);
}

// After the product's own uninstaller took a server and its count, UnregisterDll finds nothing left
// to unregister, which is no failure; a server missing while its product is registered, or while
// a count still names it, is regsvr32's failure.
TEST(UnregisterDll, AServerItsUninstallerTookWithItsCountIsNotThere)
{
    struct Case {
        const char* name;
        bool entryThere;
        bool serverThere; // a file that is no server: regsvr32 fails on it
        bool countThere;
        const wchar_t* line;
        DWORD exitCode;
    };
    const std::wstring name = CurrentTestName();
    const std::wstring entry = std::wstring(L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") + name;
    const Case cases[] = {
        {"uninstaller ran, server and count gone", false, false, false, L"\tDll cannot be unregistered: \"%s\" (not there)", 0},
        {"uninstaller ran, count left", false, false, true, L"\tDll cannot be unregistered: \"%s\"", 1603},
        {"uninstaller ran, server left", false, true, false, L"\tDll cannot be unregistered: \"%s\"", 1603},
        {"product registered, server gone", true, false, false, L"\tDll cannot be unregistered: \"%s\"", 1603},
    };
    ToolWorkspace workspace(name);
    const std::wstring server = workspace.folder() + L"server.dll";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeleteRegTree(HKEY_LOCAL_MACHINE, entry);
        DeleteRegValue(server, View::Own);
        DeleteFileW(server.c_str());
        if (c.serverThere)
            WriteFileBytes(server, "MZ");
        if (c.entryThere)
            SetRegString(HKEY_LOCAL_MACHINE, entry, L"DisplayName", name);
        if (c.countThere)
            SetRegDword(HKEY_LOCAL_MACHINE, SharedFileList, server, 1);
        workspace.writeScript(Script(L"Acme", L"<Product ProductName=\"P\" InstallPathInstallerDisplayName=\"" + name +
                                                  L"\"><UnregisterDll DllPath=\"" + server + L"\"/></Product>"));
        const ToolResult result = workspace.run(L"/q");
        EXPECT_EQ(result.exitCode, c.exitCode);
        ASSERT_GE(result.log.size(), 3u);
        EXPECT_EQ(result.log[result.log.size() - 2], FormatText(c.line, {server}));
    }
    DeleteRegTree(HKEY_LOCAL_MACHINE, entry);
    DeleteRegValue(server, View::Own);
}

// UnregisterDll counts the product's own reference as released by the RemoveSharedFile that comes
// with it, before or after: a server the product alone counts is unregistered, one that another
// product counts too stays registered.
TEST_F(SharedFilesInUse, UnregisterDllLeavesOnlyAServerOthersCount)
{
    for (const DWORD count : {1u, 2u}) {
        SCOPED_TRACE(count);
        RegisterTestServerCopy(library);
        SetRegDword(HKEY_LOCAL_MACHINE, SharedFileList, library, count);
        const ToolResult result = RunCommands(workspace, L"<UnregisterDll DllPath=\"" + library + L"\"/>");
        EXPECT_EQ(result.log, RunLogOf({L"Command: UnregisterDll",
                                        (count == 1 ? L"\tUnregistered Dll: \"" : L"\tDll kept registered, shared with other products: \"") +
                                            library + L"\""}));
        EXPECT_EQ(RegKeyExists(HKEY_CURRENT_USER, TestServerRegistrationKey(library)), count > 1);
        EXPECT_EQ(GetRegDword(HKEY_LOCAL_MACHINE, SharedFileList, library), count);
    }
}
