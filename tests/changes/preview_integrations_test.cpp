// A preview names the Office application it would start and what it would ask, and the printers
// and drivers it would delete, without starting or deleting anything; the real run then does
// exactly that.
#include "commands/registry/registry_access.h"
#include "tests/integrations/office_stand_in.h"
#include "tests/integrations/spooler_fixture.h"
#include "tests/support/registry_fixture.h"
#include "tests/support/tool_run.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace {

using Lines = std::vector<std::wstring>;

Lines ListedLines(const ToolResult& result)
{
    Lines listed;
    std::copy_if(result.log.begin(), result.log.end(), std::back_inserter(listed),
                 [](const std::wstring& line) { return line.compare(0, 1, L"\t") == 0; });
    return listed;
}

} // namespace

TEST(PreviewIntegrations, OfficeApplicationsAndPrintersAreNamedNotTouched)
{
    const std::wstring name = CurrentTestName();
    const std::wstring prefix = L"QuorvexTests " + name + L" ";
    const std::wstring driver = prefix + L"Driver";
    const std::wstring printer = prefix + L"Printer";
    const std::wstring addIn = L"Word/AddIns/" + name + L".dot";
    RemoveTestPrintersAndDrivers(prefix);
    ASSERT_TRUE(AddTestDriver(X64Environment, driver, L"C:\\drv\\quorvex64.dll"));
    AddTestPrinter(printer, driver);
    // The driver goes only once the product's uninstall entry is gone, which a command before it
    // deletes: the preview judges by the entry as that command would have left it.
    const std::wstring entry = std::wstring(UninstallKeyPath) + L"\\" + name;
    SetRegString(HKEY_LOCAL_MACHINE, entry, L"DisplayName", name);

    ToolWorkspace workspace(name);
    const OfficeStandIn office(workspace.folder());
    office.setState({addIn});
    workspace.writeScript(Script(
        L"Demo", Product(L"P", L"<UninstallOfficeAddin ProgID=\"QuorvexTests." + name + L".Addin\" AppName=\"Word\" WordTemplateName=\"" +
                                   name + L".dot\"/><RemoveUninstallReg DisplayName=\"" + name + L"\"/><DeletePrinterDriver PrinterDriverName=\"" +
                                   driver + L"\" OnlyIfNotInstalledDisplayName=\"" + name + L"\"/>")));

    const ToolResult preview = workspace.run(L"/preview /q");
    EXPECT_EQ(ListedLines(preview),
              (Lines{L"\tWould start \"Word.Application\" through automation and ask it to delete the global template \"" +
                         name + L".dot\"",
                     L"\tWould delete key tree: \"HKEY_LOCAL_MACHINE\\" + entry + L"\" (32-bit view), 1 key",
                     L"\tWould delete printer: \"" + printer + L"\"",
                     L"\tWould delete printer driver: \"" + driver + L"\" (" + X64Environment + L")"}));
    EXPECT_EQ(office.calls(), Lines{}) << "no application was started";
    EXPECT_EQ(office.state(), Lines{addIn});
    EXPECT_EQ(TestPrinterNames(prefix), Lines{printer});
    EXPECT_EQ(TestDriverNames(X64Environment, prefix), Lines{driver});
    EXPECT_TRUE(RegKeyExists(HKEY_LOCAL_MACHINE, entry));

    const ToolResult real = workspace.run(L"/q");
    EXPECT_EQ(office.state(), Lines{});
    EXPECT_EQ(TestPrinterNames(prefix), Lines{});
    EXPECT_EQ(TestDriverNames(X64Environment, prefix), Lines{});
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, entry));
    RemoveTestPrintersAndDrivers(prefix);
}
