#include "process/program_command_line.h"

#include "base/text.h"

namespace {

bool IsBlank(wchar_t c)
{
    return c == L' ' || c == L'\t';
}

// A program without a blank is the first word already; one with a blank is quoted.
std::wstring WithProgram(std::wstring_view program, std::wstring_view rest)
{
    if (program.find_first_of(L" \t") == std::wstring_view::npos)
        return std::wstring(program) + std::wstring(rest);
    return L"\"" + std::wstring(program) + L"\"" + std::wstring(rest);
}

} // namespace

std::optional<std::wstring> UnambiguousCommandLine(std::wstring_view commandLine,
                                                   const std::function<bool(const std::wstring&)>& isFile)
{
    const std::size_t firstBlank = commandLine.find_first_of(L" \t");
    if (commandLine.empty() || commandLine[0] == L'"' || firstBlank == std::wstring_view::npos)
        return std::wstring(commandLine);

    for (std::size_t end = 4; end <= commandLine.size(); ++end) {
        if (!EqualsIgnoreCase(commandLine.substr(end - 4, 4), L".exe"))
            continue;
        if (end < commandLine.size() && !IsBlank(commandLine[end]))
            continue;
        const std::wstring program(commandLine.substr(0, end));
        if (isFile(program))
            return WithProgram(program, commandLine.substr(end));
    }

    const std::wstring_view firstWord = commandLine.substr(0, firstBlank);
    if (firstWord.find_first_of(L"\\/:") == std::wstring_view::npos || isFile(std::wstring(firstWord)))
        return std::wstring(commandLine);
    return std::nullopt;
}
