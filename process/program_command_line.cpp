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

bool NamesSeveralPrograms(std::wstring_view commandLine, const std::function<bool(const std::wstring&)>& isFile)
{
    if (commandLine.empty() || commandLine[0] == L'"' || commandLine.find_first_of(L" \t") == std::wstring_view::npos)
        return false;
    int programs = 0;
    for (std::size_t end = 4; end <= commandLine.size(); ++end)
        if (EqualsIgnoreCase(commandLine.substr(end - 4, 4), L".exe") &&
            (end == commandLine.size() || IsBlank(commandLine[end])) && isFile(std::wstring(commandLine.substr(0, end))))
            ++programs;
    return programs > 1;
}

std::optional<std::wstring> WithProgramLookedUp(std::wstring_view commandLine, const std::vector<std::wstring>& folders,
                                                const std::function<bool(const std::wstring&)>& isFile)
{
    const bool quoted = !commandLine.empty() && commandLine[0] == L'"';
    const std::size_t end = quoted ? commandLine.find(L'"', 1) : commandLine.find_first_of(L" \t");
    if (quoted && end == std::wstring_view::npos)
        return std::wstring(commandLine);
    const std::wstring_view program =
        quoted ? commandLine.substr(1, end - 1) : commandLine.substr(0, std::min(end, commandLine.size()));
    if (program.empty() || program.find_first_of(L"\\/:") != std::wstring_view::npos)
        return std::wstring(commandLine);
    const std::wstring fileName = std::wstring(program) + (ExtensionOf(program).empty() ? L".exe" : L"");
    const std::wstring_view rest = end == std::wstring_view::npos ? std::wstring_view() : commandLine.substr(quoted ? end + 1 : end);
    for (const std::wstring& folder : folders) {
        const std::wstring path = WithTrailingBackslash(folder) + fileName;
        if (isFile(path))
            return L"\"" + path + L"\"" + std::wstring(rest);
    }
    return std::nullopt;
}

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
