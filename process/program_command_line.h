#pragma once
// Which program an unquoted command line names. The system would try every prefix that ends at a
// space ("C:\Program.exe" for "C:\Program Files\App\app.exe"), so a planted shorter prefix would
// run in place of the program the script names.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The command line with its program made unambiguous: a quoted program stays as written; else
// the text up to the first ".exe" (followed by a blank or the end) that names an existing file is
// the program, quoted when it holds a blank. Without one, a command line of one word, one whose
// first word is a bare name for the system to look up ("cmd /c ..."), or one whose first word
// names an existing file, stays as written. Any other names no program safely: empty.
std::optional<std::wstring> UnambiguousCommandLine(std::wstring_view commandLine,
                                                   const std::function<bool(const std::wstring&)>& isFile);

// True when an unquoted command line can be read as more than one existing program: more than one
// of its prefixes that end in ".exe" (followed by a blank or the end) names a file.
bool NamesSeveralPrograms(std::wstring_view commandLine, const std::function<bool(const std::wstring&)>& isFile);

// The command line with a program named without a folder ("msiexec /i x.msi", "\"cmd\" /c") made
// the full path of the first file of that name in the folders, in order (".exe" added to a name
// without an extension, as the system adds it), quoted. Other command lines stay as they are;
// empty when a bare name is in none of the folders.
std::optional<std::wstring> WithProgramLookedUp(std::wstring_view commandLine, const std::vector<std::wstring>& folders,
                                                const std::function<bool(const std::wstring&)>& isFile);
