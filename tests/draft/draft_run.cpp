#include "tests/draft/draft_run.h"

#include "base/handles.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

// Runs QuorvexDraft.exe with the arguments, its streams in files of the workspace.
DraftRun RunDraft(const ToolWorkspace& workspace, const std::wstring& arguments)
{
    DraftRun run;
    // Files of their own for each run: under Wine a program that has ended may still hold its
    // streams for a moment.
    static int runs = 0;
    const std::wstring name = workspace.folder() + L"draft-" + std::to_wstring(++runs);
    const std::wstring out = name + L".out";
    const std::wstring err = name + L".err";
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    {
        constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
        UniqueHandle outFile(CreateFileW(out.c_str(), GENERIC_WRITE, ShareAll, &inherit, CREATE_ALWAYS, 0, nullptr));
        UniqueHandle errFile(CreateFileW(err.c_str(), GENERIC_WRITE, ShareAll, &inherit, CREATE_ALWAYS, 0, nullptr));
        if (!outFile || !errFile) {
            ADD_FAILURE() << "the streams of QuorvexDraft.exe cannot be made: " << GetLastError();
            return run;
        }
        STARTUPINFOW startup = {};
        startup.cb = sizeof(startup);
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = outFile.get();
        startup.hStdError = errFile.get();
        std::wstring commandLine = L"\"" + BuildBinFolder() + L"QuorvexDraft.exe\" " + arguments;
        PROCESS_INFORMATION started = {};
        if (!CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                            &startup, &started)) {
            ADD_FAILURE() << "QuorvexDraft.exe does not start: " << GetLastError();
            return run;
        }
        UniqueHandle process(started.hProcess);
        UniqueHandle thread(started.hThread);
        if (WaitForSingleObject(process.get(), 120000) != WAIT_OBJECT_0) {
            TerminateProcess(process.get(), 1);
            ADD_FAILURE() << "QuorvexDraft.exe runs past 2 minutes";
        }
        GetExitCodeProcess(process.get(), &run.exitCode);
    }
    run.output = ReadFileBytes(out);
    run.messages = FromUtf8(ReadFileBytes(err));
    return run;
}

