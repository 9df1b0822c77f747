#pragma once
// The command line. "/q" and "/l" are found anywhere in it, in that spelling only (so "/q" inside
// another argument counts); the tool's other switches are whole arguments, "/" or "-" and the
// name in any letter case. Any other argument that begins with "/" or "-" and holds neither "/q"
// nor "/l" makes the command line invalid: the tool then changes nothing.
#include <string>
#include <vector>

struct Switches {
    bool quiet = false;    // "/q"
    bool showLog = false;  // "/l"
    bool preview = false;  // "/preview"
    bool check = false;    // "/check"
    bool backup = false;   // "/backup"
    bool allUsers = false; // "/allusers"
    bool restore = false;  // "/restore <backup folder>"
    std::wstring restoreFolder; // the argument after "/restore"
    bool help = false;     // "/?"
    bool invalid = false;  // an argument that is no switch of the tool
    std::wstring unknown;  // the first such argument
};

// One switch recognised as a whole argument: its name without "/" or "-", the flag it sets, and
// where the argument after it goes when it takes one (that argument is then no switch itself).
struct SwitchEntry {
    const wchar_t* name;
    bool Switches::*flag;
    std::wstring Switches::*argument = nullptr;
};
const std::vector<SwitchEntry>& WholeSwitches();

// The arguments after the program's path, split as the shell's CommandLineToArgvW splits them,
// without loading the shell for it.
std::vector<std::wstring> ArgumentsOf(const std::wstring& commandLine);

// The switches of a whole command line, the program's path first.
Switches ParseSwitches(const std::wstring& commandLine);
