#include "app/switches.h"

#include "base/text.h"

namespace {

bool IsSwitchMark(wchar_t c)
{
    return c == L'/' || c == L'-';
}

bool IsBlank(wchar_t c)
{
    return c == L' ' || c == L'\t';
}

} // namespace

// The program's path ends at its closing quote, or at the first blank when it is not quoted; then
// 2n backslashes and a quote are n backslashes and a quote that opens or closes a quoted part,
// 2n+1 backslashes and a quote are n backslashes and a literal quote, other backslashes are
// themselves, and of three quotes in a row the third is literal.
std::vector<std::wstring> ArgumentsOf(const std::wstring& commandLine)
{
    std::size_t at = 0;
    const std::size_t end = commandLine.size();
    if (at < end && commandLine[at] == L'"') {
        at = commandLine.find(L'"', at + 1);
        at = at == std::wstring::npos ? end : at + 1;
    } else {
        while (at < end && !IsBlank(commandLine[at]))
            ++at;
    }

    std::vector<std::wstring> arguments;
    for (;;) {
        while (at < end && IsBlank(commandLine[at]))
            ++at;
        if (at >= end)
            break;
        std::wstring argument;
        int quotes = 0; // 1 inside a quoted part
        std::size_t backslashes = 0;
        for (; at < end && (quotes != 0 || !IsBlank(commandLine[at])); ++at) {
            const wchar_t c = commandLine[at];
            if (c == L'\\') {
                ++backslashes;
                argument.push_back(c);
                continue;
            }
            if (c != L'"') {
                backslashes = 0;
                argument.push_back(c);
                continue;
            }
            argument.resize(argument.size() - (backslashes + 1) / 2);
            const bool literal = backslashes % 2 == 1;
            backslashes = 0;
            if (literal) {
                argument.push_back(L'"');
                continue;
            }
            ++quotes;
            while (at + 1 < end && commandLine[at + 1] == L'"') {
                ++at;
                if (++quotes == 3) {
                    argument.push_back(L'"');
                    quotes = 0;
                }
            }
            if (quotes == 2)
                quotes = 0;
        }
        arguments.push_back(std::move(argument));
    }
    return arguments;
}

const std::vector<SwitchEntry>& WholeSwitches()
{
    static const std::vector<SwitchEntry> switches = {
        {L"preview", &Switches::preview},
        {L"check", &Switches::check},
        {L"backup", &Switches::backup},
        {L"allusers", &Switches::allUsers},
        {L"restore", &Switches::restore, &Switches::restoreFolder},
        {L"?", &Switches::help},
    };
    return switches;
}

Switches ParseSwitches(const std::wstring& commandLine)
{
    Switches parsed;
    // The plain, case-sensitive substring test of the first versions, kept for scripts that rely on it.
    parsed.quiet = commandLine.find(L"/q") != std::wstring::npos;
    parsed.showLog = commandLine.find(L"/l") != std::wstring::npos;
    const std::vector<std::wstring> arguments = ArgumentsOf(commandLine);
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::wstring& argument = arguments[i];
        if (argument.empty() || !IsSwitchMark(argument[0]))
            continue;
        const std::wstring_view name = std::wstring_view(argument).substr(1);
        bool known = false;
        for (const SwitchEntry& entry : WholeSwitches())
            if (EqualsIgnoreCase(name, entry.name)) {
                parsed.*entry.flag = true;
                known = true;
                // A switch that takes an argument without getting one is no use.
                if (entry.argument != nullptr && i + 1 < arguments.size() && !arguments[i + 1].empty())
                    parsed.*entry.argument = arguments[++i];
                else if (entry.argument != nullptr)
                    known = false;
            }
        if (known || argument.find(L"/q") != std::wstring::npos || argument.find(L"/l") != std::wstring::npos)
            continue;
        if (!parsed.invalid)
            parsed.unknown = argument;
        parsed.invalid = true;
    }
    return parsed;
}
