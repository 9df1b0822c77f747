// RemoveSharedFile end to end: reference counts in the machine's shared-file list, in the
// program's own registry view and in the 64-bit one.
#include "base/text.h"
#include "tests/files/file_fixtures.h"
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
        {"count 3", 3u, true, 2u, true, L"\tDeleted shared file: \"%s\""},
        {"count 1", 1u, true, std::nullopt, false, L"\tDeleted shared file: \"%s\""},
        {"count 0", 0u, true, std::nullopt, false, L"\tDeleted shared file: \"%s\""},
        {"count above 2^31 is unsigned", 0x80000001u, true, 0x80000000u, true, L"\tDeleted shared file: \"%s\""},
        {"not in the list", std::nullopt, true, std::nullopt, false, L"\tDeleted shared file: \"%s\""},
        {"not in the list, no file", std::nullopt, false, std::nullopt, false, L"\tShared file cannot be deleted: \"%s\""},
        {"count 1, no file", 1u, false, std::nullopt, false, L"\tShared file cannot be deleted: \"%s\""},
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
    EXPECT_EQ(result.log[4], L"\tDeleted shared file: \"" + file + L"\"");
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
            EXPECT_EQ(result.log[4], L"\tDeleted shared file: \"" + file + L"\"");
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
