#pragma once
// The print spooler, loaded from the system folder when a command needs it. winspool.drv is not
// one of the libraries Windows always takes from its own folder, so the program does not import
// it: a planted copy beside the program is never loaded. winspool.h serves for the types only.
#include "base/handles.h"

#include <winspool.h>

#include <optional>
#include <string>
#include <vector>

using ClosePrinterFunction = decltype(&ClosePrinter);

struct LocalPrinter {
    std::wstring name;
    std::wstring driverName;
};

struct InstalledDriver {
    std::wstring name;
    std::wstring driverPath; // empty when the spooler names none
};

// An open printer, closed through the ClosePrinter of the library that opened it. The library
// must outlive the handle.
class PrinterHandle {
public:
    PrinterHandle() = default;
    PrinterHandle(HANDLE handle, ClosePrinterFunction close) : handle_(handle), close_(close) {}
    ~PrinterHandle() { reset(); }
    PrinterHandle(PrinterHandle&& other) noexcept;
    PrinterHandle& operator=(PrinterHandle&& other) noexcept;
    PrinterHandle(const PrinterHandle&) = delete;
    PrinterHandle& operator=(const PrinterHandle&) = delete;

    HANDLE get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }
    void reset() noexcept;

private:
    HANDLE handle_ = nullptr;
    ClosePrinterFunction close_ = nullptr;
};

class Spooler {
public:
    // Loads winspool.drv from the system folder and looks up its functions.
    Spooler();
    // False when the library or one of its functions is missing: nothing else may be called then.
    bool loaded() const { return loaded_; }

    // The local printers at level 2; empty when they cannot be enumerated.
    std::vector<LocalPrinter> localPrinters() const;
    // Opened with PRINTER_ALL_ACCESS; empty when it does not open.
    PrinterHandle open(const std::wstring& printerName) const;
    // The path of the printer's driver for the environment ("" when the spooler names none);
    // nothing when the driver information cannot be read.
    std::optional<std::wstring> driverPathOf(const PrinterHandle& printer, const std::wstring& environment) const;
    bool deletePrinter(const PrinterHandle& printer) const;

    // The drivers installed for the environment; nothing when they cannot be enumerated.
    std::optional<std::vector<InstalledDriver>> drivers(const std::wstring& environment) const;
    bool deleteDriver(const std::wstring& environment, const std::wstring& driverName) const;

private:
    UniqueLibrary library_;
    decltype(&EnumPrintersW) enumPrinters_ = nullptr;
    decltype(&OpenPrinterW) openPrinter_ = nullptr;
    ClosePrinterFunction closePrinter_ = nullptr;
    decltype(&GetPrinterDriverW) getPrinterDriver_ = nullptr;
    decltype(&DeletePrinter) deletePrinter_ = nullptr;
    decltype(&EnumPrinterDriversW) enumPrinterDrivers_ = nullptr;
    decltype(&DeletePrinterDriverW) deletePrinterDriver_ = nullptr;
    bool loaded_ = false;
};
