#include "process/program_command_line.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <set>

TEST(ProgramCommandLine, NamesTheProgramTheScriptNames)
{
    const std::set<std::wstring> files = {L"C:\\My App\\app.exe", L"C:\\My.exe", L"C:\\Program.exe",
                                          L"C:\\Tools\\run.bat", L"helper.exe", L"C:\\a b\\x.EXE"};
    const auto isFile = [&files](const std::wstring& path) { return files.count(path) > 0; };
    struct Case {
        const wchar_t* commandLine;
        std::optional<std::wstring> expected;
    } cases[] = {
        {L"C:\\My App\\app.exe /s", std::wstring(L"\"C:\\My App\\app.exe\" /s")},
        {L"C:\\My App\\app.exe", std::wstring(L"\"C:\\My App\\app.exe\"")},
        {L"C:\\a b\\x.EXE\targ", std::wstring(L"\"C:\\a b\\x.EXE\"\targ")},
        {L"\"C:\\Program Files\\x.exe\" a", std::wstring(L"\"C:\\Program Files\\x.exe\" a")},
        {L"C:\\My.exe App\\app.exe", std::wstring(L"C:\\My.exe App\\app.exe")},
        {L"helper.exe one two", std::wstring(L"helper.exe one two")},
        {L"cmd /c dir", std::wstring(L"cmd /c dir")},
        {L"notepad.exe C:\\a b.txt", std::wstring(L"notepad.exe C:\\a b.txt")},
        {L"C:\\Tools\\run.bat arg", std::wstring(L"C:\\Tools\\run.bat arg")},
        {L"C:\\Tools\\setup", std::wstring(L"C:\\Tools\\setup")},
        // The program the script names is missing: a planted shorter prefix must not run instead.
        {L"C:\\Program Files\\App\\app.exe /s", std::nullopt},
        {L"C:\\My App\\missing.exe", std::nullopt},
        {L"C:\\My App\\setup arg", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.commandLine));
        EXPECT_EQ(UnambiguousCommandLine(c.commandLine, isFile), c.expected);
    }
}
