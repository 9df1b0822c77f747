#include "spooler/spooler.h"

#include "base/system_library.h"
#include "spooler/spooler_read.h"

#include <utility>

namespace {

std::wstring TextOf(const wchar_t* text)
{
    return text != nullptr ? std::wstring(text) : std::wstring();
}

} // namespace

PrinterHandle::PrinterHandle(PrinterHandle&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), close_(other.close_)
{
}

PrinterHandle& PrinterHandle::operator=(PrinterHandle&& other) noexcept
{
    if (this != &other) {
        reset();
        handle_ = std::exchange(other.handle_, nullptr);
        close_ = other.close_;
    }
    return *this;
}

void PrinterHandle::reset() noexcept
{
    if (HANDLE old = std::exchange(handle_, nullptr)) {
        const DWORD savedError = GetLastError();
        close_(old);
        SetLastError(savedError);
    }
}

Spooler::Spooler() : library_(LoadSystemLibrary(L"winspool.drv"))
{
    if (!library_)
        return;
    const HMODULE library = library_.get();
    enumPrinters_ = LibraryFunction<decltype(enumPrinters_)>(library, "EnumPrintersW");
    openPrinter_ = LibraryFunction<decltype(openPrinter_)>(library, "OpenPrinterW");
    closePrinter_ = LibraryFunction<decltype(closePrinter_)>(library, "ClosePrinter");
    getPrinterDriver_ = LibraryFunction<decltype(getPrinterDriver_)>(library, "GetPrinterDriverW");
    deletePrinter_ = LibraryFunction<decltype(deletePrinter_)>(library, "DeletePrinter");
    enumPrinterDrivers_ = LibraryFunction<decltype(enumPrinterDrivers_)>(library, "EnumPrinterDriversW");
    deletePrinterDriver_ = LibraryFunction<decltype(deletePrinterDriver_)>(library, "DeletePrinterDriverW");
    loaded_ = enumPrinters_ && openPrinter_ && closePrinter_ && getPrinterDriver_ && deletePrinter_ &&
              enumPrinterDrivers_ && deletePrinterDriver_;
}

std::vector<LocalPrinter> Spooler::localPrinters() const
{
    DWORD count = 0;
    const std::optional<SpoolerBuffer> buffer = ReadSpoolerData([&](BYTE* data, DWORD size, DWORD* needed) {
        return enumPrinters_(PRINTER_ENUM_LOCAL, nullptr, 2, data, size, needed, &count);
    });
    std::vector<LocalPrinter> printers;
    if (!buffer)
        return printers;
    const PRINTER_INFO_2W* entries = buffer->records<PRINTER_INFO_2W>();
    for (std::size_t i = 0; i < buffer->recordsThatFit<PRINTER_INFO_2W>(count); ++i)
        if (entries[i].pPrinterName != nullptr)
            printers.push_back({entries[i].pPrinterName, TextOf(entries[i].pDriverName)});
    return printers;
}

PrinterHandle Spooler::open(const std::wstring& printerName) const
{
    std::wstring name = printerName;
    PRINTER_DEFAULTSW defaults = {nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE handle = nullptr;
    if (!openPrinter_(name.data(), &handle, &defaults))
        return PrinterHandle();
    return PrinterHandle(handle, closePrinter_);
}

std::optional<std::wstring> Spooler::driverPathOf(const PrinterHandle& printer, const std::wstring& environment) const
{
    std::wstring env = environment;
    const std::optional<SpoolerBuffer> buffer = ReadSpoolerData([&](BYTE* data, DWORD size, DWORD* needed) {
        return getPrinterDriver_(printer.get(), env.data(), 2, data, size, needed);
    });
    if (!buffer || buffer->recordsThatFit<DRIVER_INFO_2W>(1) == 0)
        return std::nullopt;
    return TextOf(buffer->records<DRIVER_INFO_2W>()->pDriverPath);
}

bool Spooler::deletePrinter(const PrinterHandle& printer) const
{
    return deletePrinter_(printer.get()) != FALSE;
}

std::optional<std::vector<InstalledDriver>> Spooler::drivers(const std::wstring& environment) const
{
    std::wstring env = environment;
    DWORD count = 0;
    const std::optional<SpoolerBuffer> buffer = ReadSpoolerData([&](BYTE* data, DWORD size, DWORD* needed) {
        return enumPrinterDrivers_(nullptr, env.data(), 2, data, size, needed, &count);
    });
    if (!buffer)
        return std::nullopt;
    std::vector<InstalledDriver> drivers;
    const DRIVER_INFO_2W* entries = buffer->records<DRIVER_INFO_2W>();
    for (std::size_t i = 0; i < buffer->recordsThatFit<DRIVER_INFO_2W>(count); ++i)
        if (entries[i].pName != nullptr)
            drivers.push_back({entries[i].pName, TextOf(entries[i].pDriverPath)});
    return drivers;
}

bool Spooler::deleteDriver(const std::wstring& environment, const std::wstring& driverName) const
{
    std::wstring env = environment;
    std::wstring name = driverName;
    return deletePrinterDriver_(nullptr, env.data(), name.data()) != FALSE;
}
