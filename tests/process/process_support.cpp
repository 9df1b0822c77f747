#include "tests/process/process_support.h"

#include "tests/support/test_files.h"

#include <gtest/gtest.h>

TestProcess::TestProcess(const std::wstring& commandLine)
{
    std::wstring buffer = commandLine;
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, &buffer[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        ADD_FAILURE() << "cannot start " << ToUtf8(commandLine) << ": error " << GetLastError();
        return;
    }
    handles_.process.reset(process.hProcess);
    handles_.thread.reset(process.hThread);
    handles_.processId = process.dwProcessId;
}

TestProcess::~TestProcess()
{
    kill();
}

bool TestProcess::running() const
{
    return started() && WaitForSingleObject(handles_.process.get(), 0) == WAIT_TIMEOUT;
}

bool TestProcess::endsWithin(DWORD timeoutMs) const
{
    return started() && WaitForSingleObject(handles_.process.get(), timeoutMs) == WAIT_OBJECT_0;
}

void TestProcess::kill()
{
    if (running()) {
        TerminateProcess(handles_.process.get(), 1);
        WaitForSingleObject(handles_.process.get(), 5000);
    }
}

TestProcess OpenTestWindow(const std::wstring& windowClass, const std::wstring& title, bool ignoreClose)
{
    TestProcess program(L"\"" + TestProgram(L"test_window.exe") + L"\" \"" + windowClass + L"\" \"" + title + L"\"" +
                        (ignoreClose ? L" ignore-close" : L""));
    const auto shown = [&] { return FindWindowW(windowClass.c_str(), title.c_str()) != nullptr; };
    WaitFor([&] { return shown() || !program.running(); }, 10000);
    if (!shown())
        ADD_FAILURE() << "no window of class " << ToUtf8(windowClass);
    return program;
}

std::wstring TestProgram(const std::wstring& fileName)
{
    return BuildBinFolder() + fileName;
}

std::vector<std::wstring> RunLines(const std::vector<std::wstring>& commandLines)
{
    std::vector<std::wstring> lines{L"Starting log...", L"Config file loaded", L"Product: \"P\""};
    lines.insert(lines.end(), commandLines.begin(), commandLines.end());
    lines.push_back(L"End of log");
    return lines;
}

ToolResult RunQuiet(const ToolWorkspace& workspace, const std::wstring& commands)
{
    workspace.writeScript(Script(L"Acme Writer", Product(L"P", commands)));
    return workspace.run(L"/q", {}, 60000);
}

bool WaitFor(const std::function<bool()>& condition, DWORD timeoutMs)
{
    for (DWORD waited = 0; waited < timeoutMs; waited += 50) {
        if (condition())
            return true;
        Sleep(50);
    }
    return condition();
}
