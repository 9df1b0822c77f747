#pragma once
// Seeding and reading the spooler's lists in the prefix, for the tests and the demonstration.
// This side links the spooler directly.
#include <string>
#include <vector>

constexpr const wchar_t* X64Environment = L"Windows x64";
constexpr const wchar_t* X86Environment = L"Windows NT x86";

// A version 3 driver for the environment with its driver, data and configuration files (which
// need not exist); the spooler lists the driver file under its own drivers folder.
bool AddTestDriver(const std::wstring& environment, const std::wstring& name, const std::wstring& driverPath);
// Empties the stored driver file name, so that the spooler names no driver path.
void ClearTestDriverPath(const std::wstring& environment, const std::wstring& name);
// A local printer on port FILE:, stored as the spooler stores it: the spooler refuses to add one
// on a driver that has no 32-bit counterpart.
void AddTestPrinter(const std::wstring& name, const std::wstring& driverName);

// The local printers ("name" then "driver") and the drivers of an environment ("name" then
// "driver path") whose names begin with the prefix, sorted by name.
struct SpoolerEntry {
    std::wstring name;
    std::wstring detail;
};
std::vector<SpoolerEntry> ListTestPrinters(const std::wstring& prefix);
std::vector<SpoolerEntry> ListTestDrivers(const std::wstring& environment, const std::wstring& prefix);

// Only the names of those lists.
std::vector<std::wstring> TestPrinterNames(const std::wstring& prefix);
std::vector<std::wstring> TestDriverNames(const std::wstring& environment, const std::wstring& prefix);

// Deletes the printers, then the drivers of both environments, whose names begin with the prefix.
void RemoveTestPrintersAndDrivers(const std::wstring& prefix);
