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


std::wstring TestServerRegistrationKey(const std::wstring& dllPath)
{
    const std::wstring fileName = dllPath.substr(dllPath.rfind(L'\\') + 1);
    return L"Software\\QuorvexTests\\Registered\\" + fileName.substr(0, fileName.rfind(L'.'));
}

void RegisterTestServerCopy(const std::wstring& dllPath)
{
    CopyFileOrFail(TestProgram(L"test_server.dll"), dllPath);
    const UniqueLibrary server(LoadLibraryW(dllPath.c_str()));
    ASSERT_TRUE(server) << ToUtf8(dllPath);
    using Entry = HRESULT(WINAPI*)();
    const auto registerServer =
        reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(server.get(), "DllRegisterServer")));
    ASSERT_NE(registerServer, nullptr);
    ASSERT_EQ(registerServer(), S_OK);
}
