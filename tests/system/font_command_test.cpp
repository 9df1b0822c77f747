// DeleteFont through the real executable, on a font file of the test's own in the prefix's Fonts
// folder with its registrations in the machine's font list.
#include "tests/changes/reg_exports.h"
#include "tests/system/restore_backup.h"
#include "tests/support/registry_fixture.h"
#include "tests/support/test_files.h"
#include "tests/support/tool_run.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

const std::wstring FontList = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";
const std::wstring FontsFolder = L"C:\\windows\\Fonts\\";

class FontCommand : public testing::Test {
protected:
    void SetUp() override { clean(); }
    void TearDown() override { clean(); }

    std::wstring file() const { return L"qvx" + name + L".ttf"; }
    std::wstring face(int n) const { return L"Qvx " + name + L" " + std::to_wstring(n) + L" (TrueType)"; }

    // The font file, registered by its file name and by its full path.
    void install() const
    {
        CopyFileOrFail(L"Z:\\usr\\share\\fonts\\truetype\\dejavu\\DejaVuSans.ttf", FontsFolder + file());
        SetRegString(HKEY_LOCAL_MACHINE, FontList, face(1), file(), View::Wow64_64);
        SetRegString(HKEY_LOCAL_MACHINE, FontList, face(2), FontsFolder + file(), View::Wow64_64);
    }
    bool registered(int n) const { return GetRegString(HKEY_LOCAL_MACHINE, FontList, face(n), View::Wow64_64).has_value(); }

    ToolResult run(const std::wstring& commands, const std::wstring& switches = L"/q") const
    {
        workspace.writeScript(Script(L"Demo", Product(L"P", commands)));
        return workspace.run(switches);
    }
    std::wstring deleteCommand(const std::wstring& fileName) const
    {
        return L"<DeleteFont FileName=\"" + fileName + L"\"/>";
    }

    // The log's lines without the session's, which depend on whether the font was loaded.
    static std::vector<std::wstring> WithoutSessionLines(std::vector<std::wstring> lines)
    {
        lines.erase(std::remove_if(lines.begin(), lines.end(),
                                   [](const std::wstring& line) { return line.find(L"from the session") != std::wstring::npos; }),
                    lines.end());
        return lines;
    }

    const std::wstring name = CurrentTestName();
    ToolWorkspace workspace{name};

private:
    void clean() const
    {
        DeleteFileW((FontsFolder + file()).c_str());
        for (int n = 1; n <= 2; ++n)
            DeleteRegistryValue(HKEY_LOCAL_MACHINE, FontList, face(n), View::Wow64_64);
    }
};

} // namespace

TEST_F(FontCommand, TheFontItsRegistrationsAndItsFileGo)
{
    install();
    const ToolResult result = run(deleteCommand(file()) + deleteCommand(L"qvx" + name + L"-absent.ttf") +
                                  deleteCommand(L"..\\" + file()) + deleteCommand(L""));
    EXPECT_EQ(result.exitCode, 0u);
    EXPECT_EQ(WithoutSessionLines(result.log),
              RunLogOf({L"Command: DeleteFont", L"\tDeleted font registration: \"" + face(1) + L"\"",
                        L"\tDeleted font registration: \"" + face(2) + L"\"",
                        L"\tDeleted font file: \"" + FontsFolder + file() + L"\"", L"Command: DeleteFont",
                        L"\tFont file cannot be deleted: \"" + FontsFolder + L"qvx" + name + L"-absent.ttf\"",
                        L"Command: DeleteFont", L"Command: DeleteFont"}));
    EXPECT_FALSE(FileExists(FontsFolder + file()));
    EXPECT_FALSE(registered(1));
    EXPECT_FALSE(registered(2));
}

TEST_F(FontCommand, APreviewListsWhatGoesAndABackupPutsTheFontBack)
{
    install();
    const ToolResult preview = run(deleteCommand(file()), L"/q /preview");
    EXPECT_EQ(preview.exitCode, 0u);
    const std::wstring list = L"\"HKEY_LOCAL_MACHINE\\" + FontList + L"\\";
    EXPECT_EQ(std::vector<std::wstring>(preview.log.begin() + 4, preview.log.end() - 1),
              (std::vector<std::wstring>{
                  L"Command: DeleteFont",
                  L"\tWould remove the font from the session: \"" + FontsFolder + file() + L"\"",
                  L"\tWould delete value: " + list + face(1) + L"\" (64-bit view)",
                  L"\tWould delete value: " + list + face(2) + L"\" (64-bit view)",
                  L"\tWould delete file: \"" + FontsFolder + file() + L"\"",
              }));
    EXPECT_TRUE(FileExists(FontsFolder + file()));
    EXPECT_TRUE(registered(1));

    const ToolResult backup = run(deleteCommand(file()), L"/q /backup");
    EXPECT_EQ(backup.exitCode, 0u);
    EXPECT_FALSE(registered(1));
    ASSERT_EQ(RunRestoreOf(backup), 0u);
    EXPECT_EQ(GetRegString(HKEY_LOCAL_MACHINE, FontList, face(1), View::Wow64_64), file());
    EXPECT_EQ(GetRegString(HKEY_LOCAL_MACHINE, FontList, face(2), View::Wow64_64), FontsFolder + file());
    EXPECT_TRUE(FileExists(FontsFolder + file())); // the backup kept the file too
}
