// DeletePrinterDriver through the real executable on Wine's spooler, checked in the spooler's
// lists after every run. The program runs under WOW64, so its environment is "Windows x64"; the
// "Windows NT x86" one is shown by running the interpreter in this process without WOW64.
#include "base/com.h"
#include "commands/registry/registry_access.h"
#include "interpreter/interpreter.h"
#include "tests/integrations/spooler_fixture.h"
#include "tests/support/registry_fixture.h"
#include "tests/support/tool_run.h"

#include <gtest/gtest.h>

#include <cwctype>

using Lines = std::vector<std::wstring>;

namespace {

std::wstring Upper(std::wstring text)
{
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towupper(c));
    return text;
}

std::wstring Lower(std::wstring text)
{
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

// Every name a test gives the spooler begins with its own prefix.
class PrinterDriver : public testing::Test {
protected:
    void SetUp() override { clean(); }
    void TearDown() override { clean(); }

    // Two printers on the driver (one naming it in other letter case) and one on another driver;
    // the driver is installed for both environments, with file names of their own.
    void seedPrintersOnTheDriver() const
    {
        ASSERT_TRUE(AddTestDriver(X64Environment, driver, L"C:\\drv\\" + file64));
        ASSERT_TRUE(AddTestDriver(X86Environment, driver, L"C:\\drv\\" + file32));
        ASSERT_TRUE(AddTestDriver(X64Environment, otherDriver, L"C:\\drv\\" + file64));
        AddTestPrinter(printerA, driver);
        AddTestPrinter(printerB, Lower(driver));
        AddTestPrinter(printerC, otherDriver);
        ASSERT_EQ(TestPrinterNames(prefix), (Lines{printerA, printerB, printerC}));
    }

    // The log lines of a command that deleted the seeded driver and its two printers.
    Lines deletionLines(const std::wstring& loggedDriver) const
    {
        return {
            L"Command: DeletePrinterDriver",
            L"\tDeleted Printer: \"" + printerA + L"\"",
            L"\tDeleted Printer: \"" + printerB + L"\"",
            L"\tDeleted Printer Driver: \"" + loggedDriver + L"\"",
        };
    }

    // The spooler's lists after a run on the seeded printers, under WOW64: the driver's two
    // printers and its "Windows x64" entry gone, or everything still there. Its "Windows NT x86"
    // entry stays either way.
    void expectSeededLists(bool driverDeleted) const
    {
        const Lines printersLeft = driverDeleted ? Lines{printerC} : Lines{printerA, printerB, printerC};
        const Lines driversLeft = driverDeleted ? Lines{otherDriver} : Lines{driver, otherDriver};
        EXPECT_EQ(TestPrinterNames(prefix), printersLeft);
        EXPECT_EQ(TestDriverNames(X64Environment, prefix), driversLeft);
        EXPECT_EQ(TestDriverNames(X86Environment, prefix), Lines{driver});
    }

    ToolResult run(const std::wstring& commands) const
    {
        ToolWorkspace workspace(name);
        workspace.writeScript(Script(L"Demo", Product(L"P", commands)));
        return workspace.run(L"/q");
    }

    std::wstring command(const std::wstring& attributes) const { return L"<DeletePrinterDriver " + attributes + L"/>"; }
    std::wstring driverAttribute(const std::wstring& driverName) const
    {
        return L"PrinterDriverName=\"" + driverName + L"\" ";
    }

    const std::wstring name = CurrentTestName();
    const std::wstring prefix = L"QuorvexTests " + name + L" ";
    const std::wstring driver = prefix + L"Driver";
    const std::wstring otherDriver = prefix + L"Other Driver";
    const std::wstring printerA = prefix + L"A";
    const std::wstring printerB = prefix + L"B";
    const std::wstring printerC = prefix + L"C";
    const std::wstring file64 = L"quorvex64.dll";
    const std::wstring file32 = L"quorvex32.dll";
    const std::wstring uninstallEntry = std::wstring(UninstallKeyPath) + L"\\" + name;
    const std::wstring productName = name + L" Product";

private:
    void clean() const
    {
        RemoveTestPrintersAndDrivers(prefix);
        for (View view : {View::Own, View::Wow64_64})
            DeleteRegTree(HKEY_LOCAL_MACHINE, uninstallEntry, view);
    }
};

} // namespace

TEST_F(PrinterDriver, DeletesThePrintersOnTheDriverThenTheDriverUnlessItsFileDiffers)
{
    const struct {
        std::wstring attributes;
        std::wstring loggedDriver; // empty when nothing is deleted
    } cases[] = {
        {driverAttribute(driver), driver},
        {driverAttribute(Upper(driver)) + L"DriverFileName=\"" + Upper(file64) + L"\" ", Upper(driver)},
        {driverAttribute(driver) + L"DriverFileName=\"" + file32 + L"\" ", L""},
        {driverAttribute(driver) + L"DriverFileName=\"drv\\" + file64 + L"\" ", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attributes);
        seedPrintersOnTheDriver();
        const ToolResult result = run(command(c.attributes));
        const bool deleted = !c.loggedDriver.empty();
        EXPECT_EQ(result.log, RunLogOf(deleted ? deletionLines(c.loggedDriver) : Lines{L"Command: DeletePrinterDriver"}));
        expectSeededLists(deleted);
        RemoveTestPrintersAndDrivers(prefix);
    }
}

TEST_F(PrinterDriver, ADriverWithoutAPathNeverMatchesADriverFileName)
{
    ASSERT_TRUE(AddTestDriver(X64Environment, driver, L"C:\\drv\\" + file64));
    ClearTestDriverPath(X64Environment, driver);
    ASSERT_EQ(ListTestDrivers(X64Environment, prefix).at(0).detail, L"");
    AddTestPrinter(printerA, driver);

    const ToolResult first = run(command(driverAttribute(driver) + L"DriverFileName=\"" + file64 + L"\" "));
    EXPECT_EQ(first.log, RunLogOf({L"Command: DeletePrinterDriver"}));
    EXPECT_EQ(TestPrinterNames(prefix), (Lines{printerA}));
    EXPECT_EQ(TestDriverNames(X64Environment, prefix), (Lines{driver}));

    const ToolResult second = run(command(driverAttribute(driver)));
    EXPECT_EQ(second.log, RunLogOf({
                              L"Command: DeletePrinterDriver",
                              L"\tDeleted Printer: \"" + printerA + L"\"",
                              L"\tDeleted Printer Driver: \"" + driver + L"\"",
                          }));
    EXPECT_EQ(TestPrinterNames(prefix), Lines{});
    EXPECT_EQ(TestDriverNames(X64Environment, prefix), Lines{});
}

TEST_F(PrinterDriver, APrinterWhoseDriverCannotBeReadGoesAndADriverOfAnotherEnvironmentStays)
{
    // Installed for "Windows NT x86" only: the printer's driver cannot be read for "Windows x64".
    ASSERT_TRUE(AddTestDriver(X86Environment, driver, L"C:\\drv\\" + file32));
    AddTestPrinter(printerA, driver);

    const ToolResult result = run(command(driverAttribute(driver) + L"DriverFileName=\"" + file32 + L"\" "));
    EXPECT_EQ(result.log, RunLogOf({
                              L"Command: DeletePrinterDriver",
                              L"\tDeleted Printer: \"" + printerA + L"\"",
                          }));
    EXPECT_EQ(TestPrinterNames(prefix), Lines{});
    EXPECT_EQ(TestDriverNames(X86Environment, prefix), (Lines{driver}));
}

TEST_F(PrinterDriver, AnInstalledProductSkipsTheCommandInTheViewTheScriptNames)
{
    const struct {
        View entryView;
        std::wstring flag;
        bool skipped;
    } cases[] = {
        {View::Own, L"", true},
        {View::Wow64_64, L"OnlyIfNotInstalledDisplayNameRegView64=\"YES\" ", true},
        {View::Wow64_64, L"", false},
        {View::Own, L"OnlyIfNotInstalledDisplayNameRegView64=\"yes\" ", false},
        {View::Wow64_64, L"OnlyIfNotInstalledDisplayNameRegView64=\"true\" ", false},
    };
    const std::wstring guard = L"OnlyIfNotInstalledDisplayName=\"" + productName + L"\" ";
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.entryView == View::Own ? "own view, " : "64-bit view, ") << c.flag);
        seedPrintersOnTheDriver();
        SetRegString(HKEY_LOCAL_MACHINE, uninstallEntry, L"DisplayName", productName, c.entryView);
        // Without the driver's name the command can only end after the guard.
        const ToolResult result = run(command(guard + c.flag + driverAttribute(driver)) + command(guard + c.flag));
        Lines expected = c.skipped ? Lines{L"Command: DeletePrinterDriver"} : deletionLines(driver);
        expected.push_back(L"Command: DeletePrinterDriver");
        EXPECT_EQ(result.log, RunLogOf(expected));
        expectSeededLists(!c.skipped);
        RemoveTestPrintersAndDrivers(prefix);
        DeleteRegTree(HKEY_LOCAL_MACHINE, uninstallEntry, c.entryView);
    }
}

TEST_F(PrinterDriver, WithoutWow64TheWindowsNtX86DriversAreUsed)
{
    seedPrintersOnTheDriver();
    ToolWorkspace workspace(name);
    // The 64-bit driver's file does not narrow anything here; the 32-bit one's does.
    workspace.writeScript(Script(L"Demo", Product(L"P", command(driverAttribute(driver) + L"DriverFileName=\"" + file64 + L"\" ") +
                                                            command(driverAttribute(driver) + L"DriverFileName=\"" + file32 + L"\" "))));
    {
        const ComApartment apartment;
        RunContext context;
        context.instance = GetModuleHandleW(nullptr);
        context.quiet = true;
        context.runningUnderWow64 = false;
        ASSERT_TRUE(context.log.open(workspace.logPath()));
        EXPECT_EQ(RunScript(workspace.scriptPath(), context), ScriptRan);
        context.log.close();
    }
    EXPECT_EQ(ReadLogLines(workspace.logPath()), RunLogOf({
                       L"Command: DeletePrinterDriver",
                       L"Command: DeletePrinterDriver",
                       L"\tDeleted Printer: \"" + printerA + L"\"",
                       L"\tDeleted Printer: \"" + printerB + L"\"",
                       L"\tDeleted Printer Driver: \"" + driver + L"\"",
                   }));
    EXPECT_EQ(TestPrinterNames(prefix), (Lines{printerC}));
    EXPECT_EQ(TestDriverNames(X86Environment, prefix), Lines{});
    EXPECT_EQ(TestDriverNames(X64Environment, prefix), (Lines{driver, otherDriver}));
}
