#include "tests/integrations/spooler_fixture.h"

#include "base/handles.h"

#include <windows.h>
#include <winspool.h>

#include <algorithm>

namespace {

const std::wstring PrintersKey = L"System\\CurrentControlSet\\Control\\Print\\Printers\\";

std::wstring DriverKey(const std::wstring& environment, const std::wstring& name)
{
    return L"System\\CurrentControlSet\\Control\\Print\\Environments\\" + environment + L"\\Drivers\\Version-3\\" +
           name;
}

bool StartsWith(const wchar_t* text, const std::wstring& prefix)
{
    return text != nullptr && std::wstring(text).compare(0, prefix.size(), prefix) == 0;
}

std::wstring TextOf(const wchar_t* text)
{
    return text != nullptr ? text : L"";
}

// The size query, then the read; empty when either fails.
template <typename Read>
std::vector<BYTE> ReadList(Read read)
{
    DWORD needed = 0;
    read(nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed);
    if (needed == 0 || !read(buffer.data(), needed, &needed))
        buffer.clear();
    return buffer;
}

std::vector<SpoolerEntry> Sorted(std::vector<SpoolerEntry> entries)
{
    std::sort(entries.begin(), entries.end(),
              [](const SpoolerEntry& a, const SpoolerEntry& b) { return a.name < b.name; });
    return entries;
}

std::vector<std::wstring> NamesOf(const std::vector<SpoolerEntry>& entries)
{
    std::vector<std::wstring> names;
    for (const SpoolerEntry& entry : entries)
        names.push_back(entry.name);
    return names;
}

void SetString(HKEY key, const wchar_t* name, const std::wstring& value)
{
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

} // namespace

bool AddTestDriver(const std::wstring& environment, const std::wstring& name, const std::wstring& driverPath)
{
    std::wstring env = environment, driverName = name, driver = driverPath;
    std::wstring data = L"C:\\drv\\data.dll", configuration = L"C:\\drv\\ui.dll";
    DRIVER_INFO_3W info = {};
    info.cVersion = 3;
    info.pName = driverName.data();
    info.pEnvironment = env.data();
    info.pDriverPath = driver.data();
    info.pDataFile = data.data();
    info.pConfigFile = configuration.data();
    return AddPrinterDriverW(nullptr, 3, reinterpret_cast<BYTE*>(&info)) != FALSE;
}

void ClearTestDriverPath(const std::wstring& environment, const std::wstring& name)
{
    UniqueRegKey key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, DriverKey(environment, name).c_str(), 0, KEY_SET_VALUE, key.put()) ==
        ERROR_SUCCESS)
        SetString(key.get(), L"Driver", L"");
}

void AddTestPrinter(const std::wstring& name, const std::wstring& driverName)
{
    UniqueRegKey key;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, (PrintersKey + name).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        key.put(), nullptr) != ERROR_SUCCESS)
        return;
    SetString(key.get(), L"Name", name);
    SetString(key.get(), L"Port", L"FILE:");
    SetString(key.get(), L"Print Processor", L"WinPrint");
    SetString(key.get(), L"Printer Driver", driverName);
    SetString(key.get(), L"Datatype", L"RAW");
    const DWORD attributes = PRINTER_ATTRIBUTE_LOCAL;
    RegSetValueExW(key.get(), L"Attributes", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&attributes),
                   sizeof(attributes));
}

std::vector<SpoolerEntry> ListTestPrinters(const std::wstring& prefix)
{
    DWORD count = 0;
    const std::vector<BYTE> buffer = ReadList([&](BYTE* data, DWORD size, DWORD* needed) {
        return EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, data, size, needed, &count);
    });
    std::vector<SpoolerEntry> printers;
    const auto* entries = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
    for (DWORD i = 0; !buffer.empty() && i < count; ++i)
        if (StartsWith(entries[i].pPrinterName, prefix))
            printers.push_back({entries[i].pPrinterName, TextOf(entries[i].pDriverName)});
    return Sorted(printers);
}

std::vector<SpoolerEntry> ListTestDrivers(const std::wstring& environment, const std::wstring& prefix)
{
    std::wstring env = environment;
    DWORD count = 0;
    const std::vector<BYTE> buffer = ReadList([&](BYTE* data, DWORD size, DWORD* needed) {
        return EnumPrinterDriversW(nullptr, env.data(), 2, data, size, needed, &count);
    });
    std::vector<SpoolerEntry> drivers;
    const auto* entries = reinterpret_cast<const DRIVER_INFO_2W*>(buffer.data());
    for (DWORD i = 0; !buffer.empty() && i < count; ++i)
        if (StartsWith(entries[i].pName, prefix))
            drivers.push_back({entries[i].pName, TextOf(entries[i].pDriverPath)});
    return Sorted(drivers);
}

std::vector<std::wstring> TestPrinterNames(const std::wstring& prefix)
{
    return NamesOf(ListTestPrinters(prefix));
}

std::vector<std::wstring> TestDriverNames(const std::wstring& environment, const std::wstring& prefix)
{
    return NamesOf(ListTestDrivers(environment, prefix));
}

void RemoveTestPrintersAndDrivers(const std::wstring& prefix)
{
    for (const SpoolerEntry& printer : ListTestPrinters(prefix)) {
        std::wstring name = printer.name;
        PRINTER_DEFAULTSW defaults = {nullptr, nullptr, PRINTER_ALL_ACCESS};
        UniqueResource<NullEmptyTraits<HANDLE, &ClosePrinter>> handle;
        if (OpenPrinterW(name.data(), handle.put(), &defaults))
            DeletePrinter(handle.get());
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, (PrintersKey + name).c_str());
    }
    for (const wchar_t* environment : {X64Environment, X86Environment})
        for (const SpoolerEntry& driver : ListTestDrivers(environment, prefix)) {
            std::wstring env = environment, name = driver.name;
            DeletePrinterDriverW(nullptr, env.data(), name.data());
        }
}
