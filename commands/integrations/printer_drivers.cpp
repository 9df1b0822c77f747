#include "commands/integrations/printer_commands.h"

#include "base/text.h"
#include "commands/registry/registry_access.h"
#include "spooler/spooler.h"

#include <optional>
#include <string>

namespace {

using DriverFile = std::optional<std::wstring>; // the driver's main file name, when the script narrows by it

// The environment of every spooler call: the drivers of the Windows the program runs on.
const wchar_t* SpoolerEnvironment(const RunContext& context)
{
    return context.runningUnderWow64 ? L"Windows x64" : L"Windows NT x86";
}

bool PrinterDriverInstalled(const Spooler& spooler, const std::wstring& environment, const std::wstring& driverName,
                            const DriverFile& driverFile)
{
    const std::optional<std::vector<InstalledDriver>> drivers = spooler.drivers(environment);
    if (!drivers)
        return false;
    for (const InstalledDriver& driver : *drivers)
        if (EqualsIgnoreCase(driver.name, driverName) && (!driverFile || DriverFileMatches(driver.driverPath, *driverFile)))
            return true;
    return false;
}

// A printer on the driver goes unless the script names the driver's file and the printer's
// driver, when it can be read, has another one.
bool PrinterGoes(const Spooler& spooler, const PrinterHandle& printer, const std::wstring& environment,
                 const DriverFile& driverFile)
{
    if (!driverFile)
        return true;
    const std::optional<std::wstring> driverPath = spooler.driverPathOf(printer, environment);
    return !driverPath || DriverFileMatches(*driverPath, *driverFile);
}

void DeletePrintersAndDriver(const Spooler& spooler, const std::wstring& environment, const std::wstring& driverName,
                             const DriverFile& driverFile, RunContext& context)
{
    for (const LocalPrinter& local : spooler.localPrinters()) {
        if (!EqualsIgnoreCase(local.driverName, driverName))
            continue;
        PrinterHandle printer = spooler.open(local.name);
        if (!printer || !PrinterGoes(spooler, printer, environment, driverFile))
            continue;
        // Closed before the deletion, which then need not wait for this handle.
        printer.reset();
        if (context.changes().deletePrinter(local.name)) {
            context.log.write(L"\tDeleted Printer: \"%s\"\n", local.name);
            context.reportOutcome(ObjectOutcome::Gone);
        } else {
            context.reportOutcome(ObjectOutcome::Failed);
        }
    }
    if (!PrinterDriverInstalled(spooler, environment, driverName, driverFile))
        return;
    if (context.changes().deletePrinterDriver(environment, driverName)) {
        context.log.write(L"\tDeleted Printer Driver: \"%s\"\n", driverName);
        context.reportOutcome(ObjectOutcome::Gone);
    } else {
        context.reportOutcome(ObjectOutcome::Failed);
    }
}

} // namespace

bool DriverFileMatches(std::wstring_view driverPath, std::wstring_view fileName)
{
    const std::size_t lastBackslash = driverPath.rfind(L'\\');
    return lastBackslash != std::wstring_view::npos && EqualsIgnoreCase(driverPath.substr(lastBackslash + 1), fileName);
}

CommandOutcome DeletePrinterDriverCommand(const ScriptElement& element, RunContext& context)
{
    if (const std::optional<std::wstring> guard = element.attribute(L"OnlyIfNotInstalledDisplayName")) {
        const RegistryView view = context.registryView(element.flag(L"OnlyIfNotInstalledDisplayNameRegView64"));
        if (IsProductInstalled(*guard, view, context.changes()))
            return CommandOutcome::Continue;
    }
    const std::wstring driverName = element.required(L"PrinterDriverName");
    const DriverFile driverFile = element.attribute(L"DriverFileName");

    const Spooler spooler;
    if (spooler.loaded())
        DeletePrintersAndDriver(spooler, SpoolerEnvironment(context), driverName, driverFile, context);
    return CommandOutcome::Continue;
}
