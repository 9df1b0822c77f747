#include "app/switches.h"

#include "base/handles.h"
#include "base/text.h"

#include <windows.h>

#include <shellapi.h>

namespace {

bool IsSwitchMark(wchar_t c)
{
    return c == L'/' || c == L'-';
}

// The arguments after the program's path, split as the runtime splits them.
std::vector<std::wstring> ArgumentsOf(const std::wstring& commandLine)
{
    std::vector<std::wstring> arguments;
    int count = 0;
    wchar_t** split = CommandLineToArgvW(commandLine.c_str(), &count);
    const UniqueLocalMemory owner(split);
    if (split == nullptr)
        return arguments;
    for (int i = 1; i < count; ++i)
        arguments.emplace_back(split[i]);
    return arguments;
}

} // namespace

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
