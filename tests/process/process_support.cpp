#include "tests/process/process_support.h"

#include "tests/support/test_files.h"

#include <gtest/gtest.h>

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

