#include "tests/support/tool_run.h"

#include "base/handles.h"
#include "tests/support/run_watch.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The environment of this process with TEMP and TMP pointing at the given folder, and the extra
// entries added.
std::wstring EnvironmentFor(const std::wstring& temp, const std::vector<std::wstring>& extra)
{
    std::wstring block;
    wchar_t* strings = GetEnvironmentStringsW();
    for (const wchar_t* entry = strings; *entry != L'\0'; entry += lstrlenW(entry) + 1) {
        const std::wstring text = entry;
        if (_wcsnicmp(entry, L"TEMP=", 5) == 0 || _wcsnicmp(entry, L"TMP=", 4) == 0)
            continue;
        block += text;
        block.push_back(L'\0');
    }
    FreeEnvironmentStringsW(strings);
    std::wstring folder = temp;
    if (folder.size() > 3 && folder.back() == L'\\')
        folder.pop_back();
    block += L"TEMP=" + folder;
    block.push_back(L'\0');
    block += L"TMP=" + folder;
    block.push_back(L'\0');
    for (const std::wstring& entry : extra) {
        block += entry;
        block.push_back(L'\0');
    }
    block.push_back(L'\0');
    return block;
}

std::vector<std::wstring> SplitLines(const std::wstring& text)
{
    std::vector<std::wstring> lines;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t end = text.find(L"\r\n", from);
        if (end == std::wstring::npos) {
            lines.push_back(text.substr(from));
            break;
        }
        lines.push_back(text.substr(from, end - from));
        from = end + 2;
    }
    return lines;
}

} // namespace

ToolWorkspace::ToolWorkspace(const std::wstring& name, const std::wstring& exeName)
{
    folder_ = L"C:\\quorvex-tests\\" + name + L"\\";
    RemoveFolderTree(folder_.substr(0, folder_.size() - 1));
    CreateFolders(folder_ + L"tmp");
    exePath_ = folder_ + exeName;
    CopyFileOrFail(BuildBinFolder() + L"QuorvexTool.exe", exePath_);
}

std::wstring ToolWorkspace::scriptPath() const
{
    return exePath_.substr(0, exePath_.rfind(L'.')) + L".xml";
}

void ToolWorkspace::writeScript(const std::wstring& xml) const
{
    WriteUtf8File(scriptPath(), xml);
}

ToolResult ToolWorkspace::run(const std::wstring& switches, std::vector<int> answers, DWORD timeoutMs,
                              BeforeAnswer beforeAnswer) const
{
    ToolResult result;
    std::wstring commandLine = L"\"" + exePath_ + L"\"";
    if (!switches.empty())
        commandLine += L" " + switches;
    std::wstring environment = EnvironmentFor(tempFolder(), environment_);
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    UniqueHandle output;
    if (output_) {
        startup.dwFlags |= STARTF_USESTDHANDLES;
        if (!output_->empty()) {
            SECURITY_ATTRIBUTES inherited = {sizeof(inherited), nullptr, TRUE};
            output.reset(CreateFileW(output_->c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
            startup.hStdOutput = output.get();
        }
    }
    // The temporary folder, unless a test has taken it away.
    const std::wstring workingFolder = FolderExists(tempFolder()) ? tempFolder() : folder_;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, output ? TRUE : FALSE, CREATE_UNICODE_ENVIRONMENT,
                        &environment[0], workingFolder.c_str(), &startup, &process)) {
        ADD_FAILURE() << "cannot start the tool: error " << GetLastError();
        return result;
    }

    const UniqueHandle tool(process.hProcess);
    const UniqueHandle toolThread(process.hThread);
    output.reset();
    PromptDriver driver(process.dwProcessId, std::move(answers), std::move(beforeAnswer));
    RunWatch watch(process.dwProcessId, logPath(), timeoutMs);
    while (WaitForSingleObject(tool.get(), 50) == WAIT_TIMEOUT) {
        const std::string failure = watch.check(driver, driver.poll());
        if (!failure.empty()) {
            ADD_FAILURE() << ToUtf8(exePath_) << ": " << failure;
            result.timedOut = true;
            TerminateProcess(tool.get(), 99);
            WaitForSingleObject(tool.get(), 5000);
            break;
        }
    }
    GetExitCodeProcess(tool.get(), &result.exitCode);

    result.prompts = driver.prompts();
    result.progressDialogs = driver.progressDialogs();
    result.windows = driver.windows();
    result.unexpectedPrompts = driver.unexpectedPrompts();
    result.logExists = FileExists(logPath());
    result.logBytes = ReadFileBytes(logPath());
    result.log = SplitLines(DecodeUtf16(result.logBytes));
    return result;
}

std::wstring RemovalCompleteText(const ToolWorkspace& workspace)
{
    return L"Removal complete.\n\nThe log is " + workspace.logPath();
}

std::wstring RemovalIncompleteText(const ToolWorkspace& workspace)
{
    return L"Removal incomplete: some items could not be removed or were skipped. The log says which.\n\nThe log is " +
           workspace.logPath();
}

std::wstring Script(const std::wstring& mainProductName, const std::wstring& body)
{
    return L"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<QuorvexTool MainProductName=\"" + mainProductName + L"\">\n" + body +
           L"</QuorvexTool>\n";
}

std::wstring Product(const std::wstring& productName, const std::wstring& commands)
{
    return L"  <Product ProductName=\"" + productName + L"\">\n" + commands + L"  </Product>\n";
}

ToolResult RunQuiet(const ToolWorkspace& workspace, const std::wstring& commands)
{
    workspace.writeScript(Script(L"Acme Writer", Product(L"P", commands)));
    return workspace.run(L"/q", {}, 60000);
}

std::vector<std::wstring> RunLogOf(const std::vector<std::wstring>& commandLines)
{
    std::vector<std::wstring> lines{L"Starting log...", L"Config file loaded", L"Product: \"P\""};
    lines.insert(lines.end(), commandLines.begin(), commandLines.end());
    lines.push_back(L"End of log");
    return lines;
}

std::vector<std::wstring> ReadLogLines(const std::wstring& path)
{
    return SplitLines(DecodeUtf16(ReadFileBytes(path)));
}

std::wstring CurrentTestName()
{
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    std::wstring name = FromUtf8(std::string(info->test_suite_name()) + "." + info->name());
    for (wchar_t& c : name)
        if (c == L'/' || c == L'\\' || c == L':')
            c = L'_';
    return name;
}

bool LogHasLine(const ToolResult& result, const std::wstring& line)
{
    return std::find(result.log.begin(), result.log.end(), line) != result.log.end();
}
