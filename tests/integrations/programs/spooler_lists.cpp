// Seeds and reads the spooler's lists from a shell script (the demonstration):
//   spooler_lists add-driver <environment> <name> <driver path>
//   spooler_lists add-printer <name> <driver name>
//   spooler_lists printers <name prefix>
//   spooler_lists drivers <environment> <name prefix>
// Lists print one "name | driver" line each. The exit code is 0 on success, 1 otherwise.
#include "tests/integrations/spooler_fixture.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

void PrintLine(const std::wstring& text)
{
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(bytes > 0 ? bytes : 1, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, utf8.data(), bytes, nullptr, nullptr);
    std::printf("%s\n", utf8.c_str());
}

int Print(const std::vector<SpoolerEntry>& entries)
{
    for (const SpoolerEntry& entry : entries)
        PrintLine(entry.name + L" | " + entry.detail);
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    const std::wstring command = argc > 1 ? argv[1] : L"";
    if (command == L"add-driver" && argc == 5)
        return AddTestDriver(argv[2], argv[3], argv[4]) ? 0 : 1;
    if (command == L"add-printer" && argc == 4) {
        AddTestPrinter(argv[2], argv[3]);
        return TestPrinterNames(argv[2]).empty() ? 1 : 0;
    }
    if (command == L"printers" && argc == 3)
        return Print(ListTestPrinters(argv[2]));
    if (command == L"drivers" && argc == 4)
        return Print(ListTestDrivers(argv[2], argv[3]));
    std::fprintf(stderr, "usage: spooler_lists add-driver|add-printer|printers|drivers ...\n");
    return 1;
}
