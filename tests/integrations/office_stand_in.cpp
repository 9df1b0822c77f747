#include "tests/integrations/office_stand_in.h"

#include "tests/integrations/programs/office_classes.h"
#include "tests/integrations/programs/text_lines.h"
#include "tests/support/registry_fixture.h"
#include "tests/support/test_files.h"
#include "tests/support/test_processes.h"

#include <objbase.h>

#include <algorithm>

namespace {

void Unregister()
{
    for (const OfficeClass& officeClass : OfficeClasses) {
        for (View view : {View::Own, View::Wow64_64})
            DeleteRegTree(HKEY_CLASSES_ROOT, L"CLSID\\" + std::wstring(officeClass.classId), view);
        DeleteRegTree(HKEY_CLASSES_ROOT, officeClass.progId);
    }
}

void WriteLines(const std::wstring& path, const std::vector<std::wstring>& lines)
{
    std::wstring text;
    for (const std::wstring& line : lines)
        text += line + L"\n";
    WriteUtf8File(path, text);
}

std::size_t CountEnding(const std::vector<std::wstring>& lines, const std::wstring& ending)
{
    return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::wstring& line) {
        return line.size() >= ending.size() && line.compare(line.size() - ending.size(), ending.size(), ending) == 0;
    }));
}

} // namespace

OfficeStandIn::OfficeStandIn(const std::wstring& folder) : folder_(folder)
{
    Unregister();
    // Without its last backslash, which would escape the closing quote.
    const std::wstring server =
        L"\"" + BuildBinFolder() + L"office_server.exe\" \"" + folder_.substr(0, folder_.size() - 1) + L"\"";
    for (const OfficeClass& officeClass : OfficeClasses) {
        for (View view : {View::Own, View::Wow64_64})
            SetRegString(HKEY_CLASSES_ROOT, L"CLSID\\" + std::wstring(officeClass.classId) + L"\\LocalServer32", L"",
                         server, view);
        SetRegString(HKEY_CLASSES_ROOT, std::wstring(officeClass.progId) + L"\\CLSID", L"", officeClass.classId);
    }
}

OfficeStandIn::~OfficeStandIn()
{
    Unregister();
}

void OfficeStandIn::setState(const std::vector<std::wstring>& objects) const
{
    WriteLines(folder_ + OfficeStateFile, objects);
}

void OfficeStandIn::setFaults(const std::vector<std::wstring>& faults) const
{
    WriteLines(folder_ + OfficeFaultsFile, faults);
}

std::vector<std::wstring> OfficeStandIn::state() const
{
    return SplitLines(FromUtf8(ReadFileBytes(folder_ + OfficeStateFile)));
}

std::vector<std::wstring> OfficeStandIn::calls() const
{
    const std::wstring path = folder_ + OfficeCallsFile;
    WaitFor([&] {
        const std::vector<std::wstring> lines = SplitLines(FromUtf8(ReadFileBytes(path)));
        return CountEnding(lines, L": ended") + CountEnding(lines, L": ended by its safety timer") >=
            CountEnding(lines, L": created");
    }, 10000);
    return SplitLines(FromUtf8(ReadFileBytes(path)));
}

bool WordIsRegistered()
{
    CLSID classId = {};
    return SUCCEEDED(CLSIDFromProgID(L"Word.Application", &classId));
}
