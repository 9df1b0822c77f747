// The command line split without the shell, against the shell's own split.
#include "app/switches.h"
#include "base/handles.h"

#include <gtest/gtest.h>

#include <shellapi.h>

namespace {

std::vector<std::wstring> ShellSplit(const std::wstring& commandLine)
{
    int count = 0;
    wchar_t** split = CommandLineToArgvW(commandLine.c_str(), &count);
    const UniqueLocalMemory owner(split);
    std::vector<std::wstring> arguments;
    for (int i = 1; split != nullptr && i < count; ++i)
        arguments.emplace_back(split[i]);
    return arguments;
}

} // namespace

TEST(Switches, ArgumentsSplitAsTheShellSplitsThem)
{
    const wchar_t* const lines[] = {
        L"tool.exe",
        L"tool.exe /q /preview",
        L"  tool.exe\t/q\t\t-CHECK  ",
        L"\"C:\\Program Files\\tool.exe\" /q",
        L"\"C:\\Program Files\\tool.exe\"/q /l",
        L"\"C:\\unclosed program /q",
        L"C:\\a\"b c\".exe /q",
        L"tool.exe \"/preview\" \"a b\" \"\"",
        L"tool.exe a\\\\\"b c\" d",
        L"tool.exe a\\\\\\\"b c\\\"\" d",
        L"tool.exe a\\\\b \\\\\\\\ c\\",
        L"tool.exe \"a\"\"b\" \"a\"\"\"b\" x\"\"\"\"y \"\"\"\"\"\"",
        L"tool.exe \"unclosed /q",
        L"tool.exe /x\"\"/l \\\"/q",
    };
    for (const wchar_t* line : lines)
        EXPECT_EQ(ArgumentsOf(line), ShellSplit(line)) << testing::PrintToString(std::wstring(line));
}
