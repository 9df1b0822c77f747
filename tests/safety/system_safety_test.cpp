// Windows' own services, environment variables, entries of its lists, fonts and file types, named
// in scripts for the system commands: each is refused with its line and stays as it was.
#include "base/handles.h"
#include "tests/support/registry_fixture.h"
#include "tests/support/test_files.h"
#include "tests/support/tool_run.h"

#include <gtest/gtest.h>

namespace {

const std::wstring MachineEnvironment = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
const std::wstring FontList = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";

std::optional<DWORD> ServiceState(const wchar_t* name)
{
    const UniqueServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    const UniqueServiceHandle service(OpenServiceW(manager.get(), name, SERVICE_QUERY_STATUS));
    SERVICE_STATUS status = {};
    if (!service || !QueryServiceStatus(service.get(), &status))
        return std::nullopt;
    return status.dwCurrentState;
}

} // namespace

TEST(SystemSafety, WindowsServicesVariablesFontsAndFileTypesAreRefused)
{
    const wchar_t* const services[] = {L"Spooler", L"RpcSs", L"PlugPlay"};
    std::vector<std::optional<DWORD>> states;
    for (const wchar_t* service : services)
        states.push_back(ServiceState(service));
    ASSERT_EQ(states[1], DWORD(SERVICE_RUNNING));
    const std::optional<std::wstring> windir = GetRegString(HKEY_LOCAL_MACHINE, MachineEnvironment, L"windir", View::Wow64_64);
    const std::optional<std::wstring> path = GetRegString(HKEY_LOCAL_MACHINE, MachineEnvironment, L"Path", View::Wow64_64);
    const std::optional<std::wstring> temp = GetRegString(HKEY_CURRENT_USER, L"Environment", L"TEMP");
    const std::optional<std::wstring> courier = GetRegString(HKEY_LOCAL_MACHINE, FontList, L"Courier", View::Wow64_64);
    ASSERT_TRUE(windir && path && temp && courier);
    // The system's extension, taken over by a product: given back its own type, never another's.
    const std::wstring productType = L"QvxTests." + CurrentTestName() + L".Doc";
    const std::wstring otherType = L"QvxTests." + CurrentTestName() + L".Other";
    SetRegString(HKEY_CLASSES_ROOT, productType + L"\\shell\\open\\command", L"", L"\"C:\\Acme\\acme.exe\" \"%1\"");
    SetRegString(HKEY_CLASSES_ROOT, otherType + L"\\shell\\open\\command", L"", L"\"C:\\Other\\other.exe\" \"%1\"");
    SetRegString(HKEY_CLASSES_ROOT, L"txtfile\\shell\\open\\command", L"", L"notepad.exe \"%1\"");
    SetRegString(HKEY_CLASSES_ROOT, L".txt", L"", productType);

    ToolWorkspace workspace(CurrentTestName());
    std::wstring commands;
    for (const wchar_t* service : services)
        commands += L"<DeleteService ServiceName=\"" + std::wstring(service) + L"\"/>";
    commands += L"<RemoveEnvironmentEntry Name=\"windir\"/>"
                L"<RemoveEnvironmentEntry Name=\"TEMP\" Scope=\"user\"/>"
                L"<RemoveEnvironmentEntry Name=\"Path\" Entry=\"%SystemRoot%\\system32\"/>"
                L"<DeleteFont FileName=\"coure.fon\"/>"
                L"<DeleteFont FileName=\"MARLETT.TTF\"/>"
                L"<UnregisterDefaultProgram Extension=\".txt\" DocumentName=\"" + productType +
                L"\" PreviousDocumentName=\"" + otherType + L"\"/>"
                L"<UnregisterDefaultProgram Extension=\".txt\" DocumentName=\"" + productType +
                L"\" PreviousDocumentName=\"txtfile\"/>";
    const ToolResult result = RunQuiet(workspace, commands);
    EXPECT_EQ(result.exitCode, 1603u);
    EXPECT_EQ(result.log, RunLogOf({
                              L"Command: DeleteService", L"\tWindows service cannot be deleted: \"Spooler\"",
                              L"Command: DeleteService", L"\tWindows service cannot be deleted: \"RpcSs\"",
                              L"Command: DeleteService", L"\tWindows service cannot be deleted: \"PlugPlay\"",
                              L"Command: RemoveEnvironmentEntry",
                              L"\tWindows environment variable cannot be deleted: \"windir\"",
                              L"Command: RemoveEnvironmentEntry",
                              L"\tWindows environment variable cannot be deleted: \"TEMP\"",
                              L"Command: RemoveEnvironmentEntry",
                              L"\tWindows entry cannot be removed: \"%SystemRoot%\\system32\" from \"Path\"",
                              L"Command: DeleteFont", L"\tWindows font cannot be deleted: \"C:\\windows\\Fonts\\coure.fon\"",
                              L"Command: DeleteFont", L"\tWindows font cannot be deleted: \"C:\\windows\\Fonts\\MARLETT.TTF\"",
                              L"Command: UnregisterDefaultProgram",
                              L"\tRegvalue cannot be deleted: \"HKEY_CLASSES_ROOT\\.txt\\\" (refused: \".txt\" is a class "
                              L"or file type the system defines: it is only given back its own class \"txtfile\")",
                              L"\tDeleted DocumentName: \"" + productType + L"\"",
                              L"Command: UnregisterDefaultProgram",
                              L"\tDefault value of \".txt\" RegKey is set to its previous document type \"txtfile\"",
                          }));
    for (std::size_t i = 0; i < states.size(); ++i)
        EXPECT_EQ(ServiceState(services[i]), states[i]) << ToUtf8(services[i]);
    EXPECT_EQ(GetRegString(HKEY_LOCAL_MACHINE, MachineEnvironment, L"windir", View::Wow64_64), windir);
    EXPECT_EQ(GetRegString(HKEY_LOCAL_MACHINE, MachineEnvironment, L"Path", View::Wow64_64), path);
    EXPECT_EQ(GetRegString(HKEY_CURRENT_USER, L"Environment", L"TEMP"), temp);
    EXPECT_EQ(GetRegString(HKEY_LOCAL_MACHINE, FontList, L"Courier", View::Wow64_64), courier);
    EXPECT_EQ(GetRegString(HKEY_CLASSES_ROOT, L".txt", L""), L"txtfile");
    DeleteRegTree(HKEY_CLASSES_ROOT, otherType);
}
