#include "tests/changes/reg_exports.h"

#include "base/handles.h"
#include "tests/support/test_files.h"

#include <sstream>

namespace {

DWORD StartAndWait(const std::wstring& commandLine, HANDLE output, DWORD timeoutMs)
{
    std::wstring buffer = commandLine;
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    if (output != nullptr) {
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = output;
        startup.hStdError = output;
    }
    PROCESS_INFORMATION started = {};
    if (!CreateProcessW(nullptr, &buffer[0], nullptr, nullptr, output != nullptr, CREATE_NO_WINDOW, nullptr, nullptr,
                        &startup, &started))
        return static_cast<DWORD>(-1);
    const UniqueHandle process(started.hProcess);
    const UniqueHandle thread(started.hThread);
    if (WaitForSingleObject(process.get(), timeoutMs) != WAIT_OBJECT_0)
        return STILL_ACTIVE;
    DWORD code = 0;
    GetExitCodeProcess(process.get(), &code);
    return code;
}

} // namespace

DWORD RunAndWait(const std::wstring& commandLine, DWORD timeoutMs)
{
    return StartAndWait(commandLine, nullptr, timeoutMs);
}

CommandRun RunAndCapture(const std::wstring& commandLine, const std::wstring& outputFile, DWORD timeoutMs)
{
    SECURITY_ATTRIBUTES inherited = {sizeof(inherited), nullptr, TRUE};
    UniqueHandle output(CreateFileW(outputFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!output)
        return {static_cast<DWORD>(-1), "cannot create " + ToUtf8(outputFile)};
    const DWORD code = StartAndWait(commandLine, output.get(), timeoutMs);
    output.reset();
    return {code, ReadFileBytes(outputFile)};
}

std::wstring ExportedTree(const std::wstring& keyPath, View view, const std::wstring& scratchFolder)
{
    const std::wstring file = scratchFolder + L"export.reg";
    DeleteFileW(file.c_str());
    const std::wstring reg = L"C:\\windows\\system32\\reg.exe";
    if (RunAndWait(L"\"" + reg + L"\" export \"" + keyPath + L"\" \"" + file + L"\" /y " +
                   (view == View::Wow64_64 ? L"/reg:64" : L"/reg:32")) != 0)
        return {};
    std::wstring text = DecodeUtf16(ReadFileBytes(file));
    const std::size_t firstLineEnd = text.find(L'\n');
    return firstLineEnd == std::wstring::npos ? std::wstring() : text.substr(firstLineEnd + 1);
}

std::map<std::wstring, std::map<std::wstring, std::wstring>> ParseExport(const std::wstring& text)
{
    std::map<std::wstring, std::map<std::wstring, std::wstring>> keys;
    std::wistringstream lines(text);
    std::wstring line;
    std::wstring key;
    std::wstring value;
    const auto flush = [&] {
        if (!value.empty())
            keys[key][value.substr(0, value.find(L'='))] = value;
        value.clear();
    };
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == L'\r')
            line.pop_back();
        if (line.size() > 2 && line.front() == L'[' && line.back() == L']') {
            flush();
            key = line.substr(1, line.size() - 2);
            keys[key];
        } else if (line.compare(0, 2, L"  ") == 0 && !value.empty()) {
            value += line.substr(2);
        } else if (!line.empty()) {
            flush();
            value = line;
        }
        // A hex line continued on the next: "...,\"
        if (value.size() >= 2 && value.back() == L'\\' && value[value.size() - 2] == L',')
            value.pop_back();
    }
    flush();
    return keys;
}
