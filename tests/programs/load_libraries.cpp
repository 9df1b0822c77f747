// Loads each library named on its command line by bare name:
// load_libraries.exe [--restricted] version.dll uxtheme.dll ...
// With --restricted it first restricts the search as the tool does. It imports kernel32 alone, so
// that nothing else is loaded before it asks.
#include "base/system_library.h"

#include <windows.h>

#include <string>
#include <vector>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR arguments, int)
{
    // Library names hold no spaces: the arguments are split at each one.
    std::vector<std::wstring> words;
    const std::wstring line = arguments != nullptr ? arguments : L"";
    std::size_t from = 0;
    while (from < line.size()) {
        std::size_t end = line.find(L' ', from);
        if (end == std::wstring::npos)
            end = line.size();
        if (end > from)
            words.push_back(line.substr(from, end - from));
        from = end + 1;
    }
    for (const std::wstring& word : words) {
        if (word == L"--restricted")
            RestrictLibrarySearchToSystemFolder();
        else
            LoadLibraryW(word.c_str());
    }
    return 0;
}
