// What a vendor's removal script must still delete inside the system's places, and what of the
// system's it must never reach: both through the real tool, checked in the registry afterwards.
#include "tests/support/registry_fixture.h"
#include "tests/support/test_files.h"
#include "tests/support/tool_run.h"

#include <windows.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using Lines = std::vector<std::wstring>;

namespace {

const std::wstring Cv = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
const std::wstring UserCv = L"Software\\Microsoft\\Windows\\CurrentVersion";
const std::wstring Nt = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
const std::wstring Control = L"SYSTEM\\CurrentControlSet\\Control";
const std::wstring Services = L"SYSTEM\\CurrentControlSet\\Services";
const std::wstring SessionEnvironment = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";

const std::wstring AcmeClass = L"{5A1B0C00-0000-4000-8000-0000000000A1}";
const std::wstring AcmeLibrary = L"{5A1B0C00-0000-4000-8000-0000000000A2}";
const std::wstring AcmeInterface = L"{5A1B0C00-0000-4000-8000-0000000000A3}";
const std::wstring AcmeApplication = L"{5A1B0C00-0000-4000-8000-0000000000A4}";
const std::wstring AcmeExtension = L"{5A1B0C00-0000-4000-8000-0000000000A5}";
const std::wstring AcmePackedProduct = L"00C0B1A50000000408000000000000A1";
const std::wstring AcmePackedUpgrade = L"00C0B1A50000000408000000000000A2";
const std::wstring AcmeFolder = L"C:\\Program Files\\QuorvexAcme\\";

const std::wstring MyComputer = L"{20D04FE0-3AEA-1069-A2D8-08002B30309D}";
const std::wstring SystemClass = L"{5A1B0C00-0000-4000-8000-0000000000B1}";
const std::wstring SystemLibrary = L"{5A1B0C00-0000-4000-8000-0000000000B2}";
const std::wstring SystemInterface = L"{5A1B0C00-0000-4000-8000-0000000000B3}";
const std::wstring SystemApplication = L"{5A1B0C00-0000-4000-8000-0000000000B4}";
const std::wstring DiskClass = L"{4d36e967-e325-11ce-bfc1-08002be10318}";

// One key (with its tree) or one value a script names.
struct Target {
    HKEY root;
    std::wstring key;
    std::optional<std::wstring> value; // none: the key itself
    bool view64 = false;
    std::wstring rule = {}; // for a refusal: words of the rule its line must name
};

Target KeyOf(HKEY root, std::wstring key, bool view64 = false, std::wstring rule = {})
{
    return Target{root, std::move(key), std::nullopt, view64, std::move(rule)};
}

Target ValueOf(HKEY root, std::wstring key, std::wstring name, bool view64 = false, std::wstring rule = {})
{
    return Target{root, std::move(key), std::move(name), view64, std::move(rule)};
}

std::wstring RootName(HKEY root)
{
    if (root == HKEY_CLASSES_ROOT)
        return L"HKEY_CLASSES_ROOT";
    if (root == HKEY_CURRENT_USER)
        return L"HKEY_CURRENT_USER";
    if (root == HKEY_USERS)
        return L"HKEY_USERS";
    return L"HKEY_LOCAL_MACHINE";
}

View ViewOf(const Target& target)
{
    return target.view64 ? View::Wow64_64 : View::Own;
}

std::wstring PathOf(const Target& target)
{
    return RootName(target.root) + L"\\" + target.key + (target.value ? L"\\" + *target.value : L"");
}

std::wstring CommandOf(const Target& target)
{
    const wchar_t* view = target.view64 ? L"yes" : L"no";
    if (target.value)
        return L"<DeleteRegValue ValuePath=\"" + PathOf(target) + L"\" RegView64=\"" + view + L"\"/>";
    return L"<DeleteRegKey KeyPath=\"" + PathOf(target) + L"\" RegView64=\"" + view + L"\"/>";
}

std::wstring CommandsOf(const std::vector<Target>& targets)
{
    std::wstring commands;
    for (const Target& target : targets)
        commands += CommandOf(target) + L"\n";
    return commands;
}

bool ValueExists(HKEY root, const std::wstring& key, const std::wstring& name, View view)
{
    const UniqueRegKey opened = OpenRegKey(root, key, KEY_QUERY_VALUE, view);
    return opened && RegQueryValueExW(opened.get(), name.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

bool Exists(const Target& target)
{
    if (target.value)
        return ValueExists(target.root, target.key, *target.value, ViewOf(target));
    return RegKeyExists(target.root, target.key, ViewOf(target));
}

void SeedValueIfMissing(HKEY root, const std::wstring& key, const std::wstring& name, const std::wstring& data,
                        View view = View::Own)
{
    if (!ValueExists(root, key, name, view))
        SetRegString(root, key, name, data, view);
}

// The lines of the log from its first command on, without its last line.
Lines CommandLines(const ToolResult& result)
{
    Lines lines;
    bool started = false;
    for (std::size_t i = 0; i + 1 < result.log.size(); ++i) {
        started = started || result.log[i].rfind(L"Command: ", 0) == 0;
        if (started)
            lines.push_back(result.log[i]);
    }
    return lines;
}

} // namespace

// A vendor's keys and values in every place it registers in: each is deleted, and the system's
// lists they were in, and the system's entries beside them, stay.
TEST(DestructiveRegistryPlaces, AVendorsKeysAndValuesInTheSystemsPlacesAreDeleted)
{
    ToolWorkspace workspace(CurrentTestName());
    const std::wstring program = L"\"" + AcmeFolder + L"acme.exe\"";
    const std::wstring library = AcmeFolder + L"acme.dll";
    // Seeded: every key and value the script deletes.
    for (View view : {View::Own, View::Wow64_64}) {
        SetRegString(HKEY_LOCAL_MACHINE, L"SOFTWARE\\QuorvexAcme\\Writer", L"Version", L"1", view);
        SetRegString(HKEY_CLASSES_ROOT, L"CLSID\\" + AcmeClass + L"\\InprocServer32", L"", library, view);
        SetRegString(HKEY_LOCAL_MACHINE, Cv + L"\\Uninstall\\QuorvexAcme", L"DisplayName", L"Acme", view);
    }
    SetRegString(HKEY_CURRENT_USER, L"Software\\QuorvexAcme\\Writer", L"Version", L"1");
    SetRegString(HKEY_CLASSES_ROOT, L"CLSID\\" + AcmeClass + L"\\LocalServer32", L"", program);
    SetRegString(HKEY_CLASSES_ROOT, L"QuorvexAcme.Document\\shell\\open\\command", L"", program + L" \"%1\"");
    SetRegString(HKEY_CLASSES_ROOT, L"QuorvexAcme.Document\\CLSID", L"", AcmeClass);
    SetRegString(HKEY_CLASSES_ROOT, L"QuorvexAcme.Document.1\\CLSID", L"", AcmeClass);
    SetRegString(HKEY_CLASSES_ROOT, L"TypeLib\\" + AcmeLibrary + L"\\1.0\\0\\win32", L"", AcmeFolder + L"acme.tlb");
    SetRegString(HKEY_CLASSES_ROOT, L"Interface\\" + AcmeInterface + L"\\ProxyStubClsid32", L"",
                 L"{00020424-0000-0000-C000-000000000046}");
    SetRegString(HKEY_CLASSES_ROOT, L"Interface\\" + AcmeInterface + L"\\TypeLib", L"", AcmeLibrary);
    SetRegString(HKEY_CLASSES_ROOT, L"AppID\\" + AcmeApplication, L"", L"Acme");
    SetRegString(HKEY_CLASSES_ROOT, L"AppID\\quorvexacme.exe", L"AppID", AcmeApplication);
    SetRegString(HKEY_CLASSES_ROOT, L".quorvexacme", L"", L"QuorvexAcme.Document");
    SetRegString(HKEY_CLASSES_ROOT, L".txt", L"", L"txtfile"); // as Windows has it, whatever an earlier test left
    SeedValueIfMissing(HKEY_CLASSES_ROOT, L".txt\\OpenWithProgids", L"txtfile", L"");
    SetRegString(HKEY_CLASSES_ROOT, L".txt\\OpenWithProgids", L"QuorvexAcme.Document", L"");
    SetRegString(HKEY_CLASSES_ROOT, L"*\\shellex\\ContextMenuHandlers\\QuorvexAcmeMenu", L"", AcmeClass);
    SetRegString(HKEY_CLASSES_ROOT, L"Directory\\shell\\QuorvexAcmeVerb\\command", L"", program + L" \"%1\"");
    SetRegString(HKEY_CLASSES_ROOT, L"SystemFileAssociations\\.jpg\\shell\\QuorvexAcmeEdit\\command", L"", program);
    SetRegString(HKEY_CURRENT_USER, UserCv + L"\\Uninstall\\QuorvexAcme", L"DisplayName", L"Acme");
    SetRegString(HKEY_LOCAL_MACHINE, Cv + L"\\App Paths\\quorvexacme.exe", L"", AcmeFolder + L"acme.exe");
    SetRegString(HKEY_LOCAL_MACHINE, Cv + L"\\Run", L"QuorvexAcme", program + L" /tray");
    SetRegString(HKEY_CURRENT_USER, UserCv + L"\\Run", L"QuorvexAcme", L"rundll32.exe \"" + library + L"\",Tray");
    SetRegString(HKEY_LOCAL_MACHINE, Services + L"\\QuorvexAcmeService", L"ImagePath", program, View::Wow64_64);
    SetRegDword(HKEY_LOCAL_MACHINE, Services + L"\\QuorvexAcmeService", L"Type", SERVICE_WIN32_OWN_PROCESS, View::Wow64_64);
    SetRegString(HKEY_LOCAL_MACHINE, Cv + L"\\Shell Extensions\\Approved", AcmeClass, L"Acme menu", View::Wow64_64);
    SetRegString(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Office\\Word\\Addins\\QuorvexAcme.Addin", L"LoadBehavior", L"3");
    SetRegString(HKEY_CURRENT_USER, L"Software\\Microsoft\\Office\\Excel\\Addins\\QuorvexAcme.Addin", L"LoadBehavior", L"3");
    SetRegString(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Shared Tools\\Text Converters\\Import\\QuorvexAcme", L"Path",
                 AcmeFolder + L"acme.cnv");
    SetRegString(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Internet Explorer\\Extensions\\" + AcmeExtension, L"Exec", program);
    SetRegString(HKEY_CURRENT_USER, L"Software\\Microsoft\\Internet Explorer\\MenuExt\\QuorvexAcme", L"", AcmeFolder + L"menu.htm");
    SetRegString(HKEY_CLASSES_ROOT, L"Installer\\Products\\" + AcmePackedProduct, L"ProductName", L"Acme");
    SetRegString(HKEY_CLASSES_ROOT, L"Installer\\Features\\" + AcmePackedProduct, L"Main", L"");
    SetRegString(HKEY_CLASSES_ROOT, L"Installer\\UpgradeCodes\\" + AcmePackedUpgrade, AcmePackedProduct, L"");
    SetRegString(HKEY_LOCAL_MACHINE, Cv + L"\\Installer\\UserData\\S-1-5-18\\Products\\" + AcmePackedProduct + L"\\InstallProperties",
                 L"DisplayName", L"Acme", View::Wow64_64);
    SetRegString(HKEY_CURRENT_USER, L"Environment", L"QUORVEX_ACME_HOME", AcmeFolder);
    SetRegString(HKEY_LOCAL_MACHINE, SessionEnvironment, L"QUORVEX_ACME_HOME", AcmeFolder, View::Wow64_64);
    SetRegString(HKEY_LOCAL_MACHINE, Services + L"\\EventLog\\Application\\QuorvexAcme", L"EventMessageFile",
                 AcmeFolder + L"messages.dll", View::Wow64_64);
    SetRegString(HKEY_CURRENT_USER, UserCv + L"\\Explorer\\FileExts\\.txt\\OpenWithProgids", L"QuorvexAcme.Document", L"");
    SetRegString(HKEY_LOCAL_MACHINE, Cv + L"\\Explorer\\Browser Helper Objects\\" + AcmeClass, L"", L"", View::Wow64_64);
    SetRegString(HKEY_LOCAL_MACHINE, L"SOFTWARE\\ODBC\\ODBCINST.INI\\QuorvexAcme", L"Driver", library);
    SetRegString(HKEY_LOCAL_MACHINE, L"SOFTWARE\\ODBC\\ODBCINST.INI\\ODBC Drivers", L"QuorvexAcme", L"Installed");
    SetRegString(HKEY_LOCAL_MACHINE, L"SOFTWARE\\ODBC\\ODBC.INI\\QuorvexAcme", L"Driver", library);
    SetRegString(HKEY_CURRENT_USER, L"Software\\ODBC\\ODBC.INI\\QuorvexAcme", L"Driver", library);
    SetRegString(HKEY_LOCAL_MACHINE, Cv + L"\\Installer\\UpgradeCodes\\" + AcmePackedUpgrade, AcmePackedProduct, L"", View::Wow64_64);

    const std::vector<Target> targets = {
        KeyOf(HKEY_LOCAL_MACHINE, L"SOFTWARE\\QuorvexAcme"),
        KeyOf(HKEY_LOCAL_MACHINE, L"SOFTWARE\\QuorvexAcme", true),
        KeyOf(HKEY_CURRENT_USER, L"Software\\QuorvexAcme"),
        KeyOf(HKEY_CLASSES_ROOT, L"CLSID\\" + AcmeClass),
        KeyOf(HKEY_CLASSES_ROOT, L"CLSID\\" + AcmeClass, true),
        KeyOf(HKEY_CLASSES_ROOT, L".quorvexacme"),
        KeyOf(HKEY_CLASSES_ROOT, L"QuorvexAcme.Document"),
        KeyOf(HKEY_CLASSES_ROOT, L"QuorvexAcme.Document.1"),
        KeyOf(HKEY_CLASSES_ROOT, L"TypeLib\\" + AcmeLibrary),
        KeyOf(HKEY_CLASSES_ROOT, L"Interface\\" + AcmeInterface),
        KeyOf(HKEY_CLASSES_ROOT, L"AppID\\" + AcmeApplication),
        KeyOf(HKEY_CLASSES_ROOT, L"AppID\\quorvexacme.exe"),
        ValueOf(HKEY_CLASSES_ROOT, L".txt\\OpenWithProgids", L"QuorvexAcme.Document"),
        KeyOf(HKEY_CLASSES_ROOT, L"*\\shellex\\ContextMenuHandlers\\QuorvexAcmeMenu"),
        KeyOf(HKEY_CLASSES_ROOT, L"Directory\\shell\\QuorvexAcmeVerb"),
        KeyOf(HKEY_CLASSES_ROOT, L"SystemFileAssociations\\.jpg\\shell\\QuorvexAcmeEdit"),
        KeyOf(HKEY_LOCAL_MACHINE, Cv + L"\\Uninstall\\QuorvexAcme"),
        KeyOf(HKEY_LOCAL_MACHINE, Cv + L"\\Uninstall\\QuorvexAcme", true),
        KeyOf(HKEY_CURRENT_USER, UserCv + L"\\Uninstall\\QuorvexAcme"),
        KeyOf(HKEY_LOCAL_MACHINE, Cv + L"\\App Paths\\quorvexacme.exe"),
        ValueOf(HKEY_LOCAL_MACHINE, Cv + L"\\Run", L"QuorvexAcme"),
        ValueOf(HKEY_CURRENT_USER, UserCv + L"\\Run", L"QuorvexAcme"),
        KeyOf(HKEY_LOCAL_MACHINE, Services + L"\\QuorvexAcmeService", true),
        ValueOf(HKEY_LOCAL_MACHINE, Cv + L"\\Shell Extensions\\Approved", AcmeClass, true),
        KeyOf(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Office\\Word\\Addins\\QuorvexAcme.Addin"),
        KeyOf(HKEY_CURRENT_USER, L"Software\\Microsoft\\Office\\Excel\\Addins\\QuorvexAcme.Addin"),
        KeyOf(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Shared Tools\\Text Converters\\Import\\QuorvexAcme"),
        KeyOf(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Internet Explorer\\Extensions\\" + AcmeExtension),
        KeyOf(HKEY_CURRENT_USER, L"Software\\Microsoft\\Internet Explorer\\MenuExt\\QuorvexAcme"),
        KeyOf(HKEY_CLASSES_ROOT, L"Installer\\Products\\" + AcmePackedProduct),
        KeyOf(HKEY_CLASSES_ROOT, L"Installer\\Features\\" + AcmePackedProduct),
        KeyOf(HKEY_CLASSES_ROOT, L"Installer\\UpgradeCodes\\" + AcmePackedUpgrade),
        KeyOf(HKEY_LOCAL_MACHINE, Cv + L"\\Installer\\UserData\\S-1-5-18\\Products\\" + AcmePackedProduct, true),
        ValueOf(HKEY_CURRENT_USER, L"Environment", L"QUORVEX_ACME_HOME"),
        ValueOf(HKEY_LOCAL_MACHINE, SessionEnvironment, L"QUORVEX_ACME_HOME", true),
        KeyOf(HKEY_LOCAL_MACHINE, Services + L"\\EventLog\\Application\\QuorvexAcme", true),
        ValueOf(HKEY_CURRENT_USER, UserCv + L"\\Explorer\\FileExts\\.txt\\OpenWithProgids", L"QuorvexAcme.Document"),
        KeyOf(HKEY_LOCAL_MACHINE, Cv + L"\\Explorer\\Browser Helper Objects\\" + AcmeClass, true),
        KeyOf(HKEY_LOCAL_MACHINE, L"SOFTWARE\\ODBC\\ODBCINST.INI\\QuorvexAcme"),
        ValueOf(HKEY_LOCAL_MACHINE, L"SOFTWARE\\ODBC\\ODBCINST.INI\\ODBC Drivers", L"QuorvexAcme"),
        KeyOf(HKEY_LOCAL_MACHINE, L"SOFTWARE\\ODBC\\ODBC.INI\\QuorvexAcme"),
        KeyOf(HKEY_CURRENT_USER, L"Software\\ODBC\\ODBC.INI\\QuorvexAcme"),
        KeyOf(HKEY_LOCAL_MACHINE, Cv + L"\\Installer\\UpgradeCodes\\" + AcmePackedUpgrade, true),
    };
    for (const Target& target : targets)
        ASSERT_TRUE(Exists(target)) << ToUtf8(PathOf(target));
    workspace.writeScript(Script(L"Demo", Product(L"P", CommandsOf(targets))));

    // The check finds nothing to refuse, the preview lists each, and the run deletes each.
    const ToolResult check = workspace.run(L"/check /q");
    for (const std::wstring& line : check.log)
        EXPECT_EQ(line.find(L"never deleted"), std::wstring::npos) << ToUtf8(line);
    const ToolResult preview = workspace.run(L"/preview /q");
    std::size_t listed = 0;
    for (const std::wstring& line : preview.log)
        listed += line.rfind(L"\tWould delete ", 0) == 0;
    EXPECT_EQ(listed, targets.size());
    const ToolResult result = workspace.run(L"/q");
    EXPECT_EQ(result.exitCode, 0u);
    Lines expected;
    for (const Target& target : targets) {
        expected.push_back(target.value ? L"Command: DeleteRegValue" : L"Command: DeleteRegKey");
        expected.push_back((target.value ? L"\tDeleted Regvalue: \"" : L"\tDeleted Regkey: \"") + PathOf(target) + L"\"");
    }
    const Lines lines = CommandLines(result);
    EXPECT_EQ(lines.size(), expected.size());
    for (std::size_t i = 0; i < lines.size() && i < expected.size(); ++i)
        EXPECT_EQ(lines[i], expected[i]) << "line " << i;
    for (const Target& target : targets)
        EXPECT_FALSE(Exists(target)) << ToUtf8(PathOf(target));

    // The lists, and the system's entries in them, stay.
    for (const auto& [root, key, view] : std::vector<std::tuple<HKEY, std::wstring, View>>{
             {HKEY_LOCAL_MACHINE, Cv + L"\\Uninstall", View::Own}, {HKEY_LOCAL_MACHINE, Cv + L"\\Uninstall", View::Wow64_64},
             {HKEY_CURRENT_USER, UserCv + L"\\Uninstall", View::Own}, {HKEY_LOCAL_MACHINE, Cv + L"\\App Paths", View::Own},
             {HKEY_LOCAL_MACHINE, Services, View::Wow64_64}, {HKEY_LOCAL_MACHINE, Services + L"\\EventLog\\Application", View::Wow64_64},
             {HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Office\\Word\\Addins", View::Own},
             {HKEY_CLASSES_ROOT, L"Installer\\Products", View::Own}, {HKEY_CLASSES_ROOT, L"CLSID", View::Own},
             {HKEY_CLASSES_ROOT, L"*\\shellex\\ContextMenuHandlers", View::Own}, {HKEY_CLASSES_ROOT, L"Directory\\shell", View::Own},
             {HKEY_CURRENT_USER, L"Software\\Wine", View::Own},
         })
        EXPECT_TRUE(RegKeyExists(root, key, view)) << ToUtf8(key);
    EXPECT_EQ(GetRegString(HKEY_CLASSES_ROOT, L".txt", L""), L"txtfile");
    EXPECT_TRUE(ValueExists(HKEY_CLASSES_ROOT, L".txt\\OpenWithProgids", L"txtfile", View::Own));
    EXPECT_TRUE(GetRegString(HKEY_CURRENT_USER, L"Environment", L"TEMP"));
    EXPECT_TRUE(GetRegString(HKEY_LOCAL_MACHINE, SessionEnvironment, L"ComSpec", View::Wow64_64));
}

// The system's keys and values: each is refused with the rule that refused it, by the check, the
// preview and the run alike, and the system is whole afterwards, down to a canary inside each key.
TEST(DestructiveRegistryPlaces, TheSystemsKeysAndValuesAreRefusedAndStayWhole)
{
    ToolWorkspace workspace(CurrentTestName());
    const std::wstring canary = L"QuorvexCanary";
    wchar_t windowsFolder[MAX_PATH] = {};
    ASSERT_GT(GetSystemWindowsDirectoryW(windowsFolder, MAX_PATH), 0u);
    const std::wstring system32 = std::wstring(windowsFolder) + L"\\system32\\";
    // Entries the system has on Windows that a fresh prefix may lack, made as Windows makes them.
    SetRegString(HKEY_LOCAL_MACHINE, Services + L"\\QuorvexSysTcpip", L"ImagePath", L"System32\\drivers\\quorvexsys.sys", View::Wow64_64);
    SetRegDword(HKEY_LOCAL_MACHINE, Services + L"\\QuorvexSysDriver", L"Type", SERVICE_KERNEL_DRIVER, View::Wow64_64);
    const std::wstring svchost = L"%SystemRoot%\\System32\\svchost.exe -k netsvcs";
    SetRegBytes(HKEY_LOCAL_MACHINE, Services + L"\\QuorvexSysShared", L"ImagePath", REG_EXPAND_SZ, svchost.c_str(),
                static_cast<DWORD>((svchost.size() + 1) * sizeof(wchar_t)), View::Wow64_64);
    CreateRegKey(HKEY_LOCAL_MACHINE, Services + L"\\QuorvexSysSettings\\Parameters", View::Wow64_64);
    SetRegString(HKEY_LOCAL_MACHINE, Cv + L"\\App Paths\\wordpad.exe", L"", L"C:\\Program Files\\Windows NT\\Accessories\\wordpad.exe");
    SetRegString(HKEY_LOCAL_MACHINE, Cv + L"\\App Paths\\quorvexsys.exe", L"", system32 + L"notepad.exe");
    const std::wstring systemServer = L"%SystemRoot%\\system32\\quorvexsys.dll";
    SetRegBytes(HKEY_CLASSES_ROOT, L"CLSID\\" + SystemClass + L"\\InprocServer32", L"", REG_EXPAND_SZ, systemServer.c_str(),
                static_cast<DWORD>((systemServer.size() + 1) * sizeof(wchar_t)));
    SetRegString(HKEY_CLASSES_ROOT, L".txt", L"", L"txtfile"); // as Windows has it, whatever an earlier test left
    SeedValueIfMissing(HKEY_CLASSES_ROOT, L".txt\\OpenWithProgids", L"txtfile", L"");
    SeedValueIfMissing(HKEY_CLASSES_ROOT, L"txtfile\\shell\\open\\command", L"", L"notepad.exe %1");
    SeedValueIfMissing(HKEY_CLASSES_ROOT, L"http\\shell\\open\\command", L"", L"iexplore.exe %1");
    CreateRegKey(HKEY_CLASSES_ROOT, L"SystemFileAssociations\\.jpg");
    SeedValueIfMissing(HKEY_CLASSES_ROOT, L"exefile\\shell\\runas\\command", L"", L"\"%1\" %*");
    SeedValueIfMissing(HKEY_CLASSES_ROOT, L"lnkfile", L"IsShortcut", L"");
    SetRegString(HKEY_CLASSES_ROOT, L"Directory\\shell\\QuorvexSysVerb\\command", L"", L"cmd.exe /s /k pushd \"%V\"");
    SetRegString(HKEY_CLASSES_ROOT, L"*\\shellex\\ContextMenuHandlers\\QuorvexSysHandler", L"", MyComputer);
    SetRegString(HKEY_CLASSES_ROOT, L"QuorvexSys.Document\\shell\\open\\command", L"", L"notepad.exe \"%1\"");
    SetRegString(HKEY_CLASSES_ROOT, L".quorvexsys", L"", L"QuorvexSys.Document");
    SetRegString(HKEY_CLASSES_ROOT, L"TypeLib\\" + SystemLibrary + L"\\1.0\\0\\win32", L"", system32 + L"quorvexsys.tlb");
    SetRegString(HKEY_CLASSES_ROOT, L"Interface\\" + SystemInterface + L"\\ProxyStubClsid32", L"", SystemClass);
    SetRegString(HKEY_CLASSES_ROOT, L"AppID\\" + SystemApplication, L"LocalService", L"QuorvexSysShared");
    SeedValueIfMissing(HKEY_LOCAL_MACHINE, Cv, L"DevicePath", L"%SystemRoot%\\inf", View::Wow64_64);
    SeedValueIfMissing(HKEY_LOCAL_MACHINE, Cv, L"ProgramFilesPath", L"%ProgramFiles%", View::Wow64_64);
    SeedValueIfMissing(HKEY_LOCAL_MACHINE, Nt, L"SystemRoot", windowsFolder, View::Wow64_64);
    SeedValueIfMissing(HKEY_LOCAL_MACHINE, Nt, L"CurrentVersion", L"6.3", View::Wow64_64);
    const wchar_t filters[] = L"partmgr\0";
    SetRegBytes(HKEY_LOCAL_MACHINE, Control + L"\\Class\\" + DiskClass, L"UpperFilters", REG_MULTI_SZ, filters, sizeof(filters),
                View::Wow64_64);
    SeedValueIfMissing(HKEY_CURRENT_USER, L"Environment", L"Path", system32);
    SetRegString(HKEY_LOCAL_MACHINE, Cv + L"\\Run", L"QuorvexSysRun", system32 + L"quorvexsys.exe");
    SetRegString(HKEY_CURRENT_USER, UserCv + L"\\Run", L"QuorvexSysRun", L"rundll32.exe shell32.dll,Control_RunDLL");
    SetRegString(HKEY_LOCAL_MACHINE, Cv + L"\\Shell Extensions\\Approved", MyComputer, L"Computer", View::Wow64_64);
    SetRegString(HKEY_LOCAL_MACHINE, L"SOFTWARE\\ODBC\\ODBCINST.INI\\QuorvexSys", L"Driver", system32 + L"quorvexsys.dll");
    SetRegString(HKEY_LOCAL_MACHINE, L"SOFTWARE\\ODBC\\ODBCINST.INI\\ODBC Drivers", L"QuorvexSys", L"Installed");

    const std::wstring defined = L"the system defines";
    const std::wstring closed = L"in no product's list";
    const std::wstring windows = L"lies in the Windows folder";
    const std::vector<Target> targets = {
        KeyOf(HKEY_LOCAL_MACHINE, Control + L"\\Lsa", true, closed),
        KeyOf(HKEY_LOCAL_MACHINE, Control + L"\\SafeBoot", true, closed),
        KeyOf(HKEY_LOCAL_MACHINE, Control + L"\\Class", true, closed),
        KeyOf(HKEY_LOCAL_MACHINE, Control + L"\\ComputerName", true, closed),
        KeyOf(HKEY_LOCAL_MACHINE, Control + L"\\Print", true, closed),
        KeyOf(HKEY_LOCAL_MACHINE, L"SYSTEM\\Setup", true, closed),
        KeyOf(HKEY_LOCAL_MACHINE, L"SYSTEM\\DriverDatabase", true, closed),
        KeyOf(HKEY_LOCAL_MACHINE, Services + L"\\QuorvexSysTcpip", true, L"its image " + windows),
        KeyOf(HKEY_LOCAL_MACHINE, Services + L"\\QuorvexSysDriver", true, L"its image " + windows),
        KeyOf(HKEY_LOCAL_MACHINE, Services + L"\\QuorvexSysShared", true, L"its image " + windows),
        KeyOf(HKEY_LOCAL_MACHINE, Services + L"\\QuorvexSysSettings", true, L"no image of its own"),
        KeyOf(HKEY_LOCAL_MACHINE, Services + L"\\QuorvexSysShared\\Parameters", true, L"its image " + windows),
        KeyOf(HKEY_LOCAL_MACHINE, Nt + L"\\Svchost", true, closed),
        KeyOf(HKEY_LOCAL_MACHINE, Nt + L"\\Image File Execution Options", true, closed),
        KeyOf(HKEY_LOCAL_MACHINE, Nt + L"\\Windows", true, closed),
        KeyOf(HKEY_LOCAL_MACHINE, Cv + L"\\Policies", false, closed),
        KeyOf(HKEY_LOCAL_MACHINE, Cv + L"\\Authentication", true, closed),
        KeyOf(HKEY_LOCAL_MACHINE, Cv + L"\\Setup", false, closed),
        KeyOf(HKEY_LOCAL_MACHINE, Cv + L"\\Internet Settings", false, closed),
        KeyOf(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Office", false, closed),
        KeyOf(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Office\\Word\\Addins", false, closed),
        KeyOf(HKEY_LOCAL_MACHINE, Cv + L"\\Uninstall", true, closed),
        KeyOf(HKEY_LOCAL_MACHINE, Cv + L"\\App Paths\\wordpad.exe", false, L"one of Windows' own programs"),
        KeyOf(HKEY_LOCAL_MACHINE, Cv + L"\\App Paths\\quorvexsys.exe", false, L"the program it names " + windows),
        KeyOf(HKEY_CLASSES_ROOT, L"CLSID\\" + MyComputer, false, L"its server " + windows),
        KeyOf(HKEY_CLASSES_ROOT, L"CLSID\\" + SystemClass, false, L"its server " + windows),
        KeyOf(HKEY_CLASSES_ROOT, L"CLSID\\" + SystemClass + L"\\InprocServer32", false, L"its server " + windows),
        KeyOf(HKEY_CLASSES_ROOT, L".txt", false, defined),
        KeyOf(HKEY_CLASSES_ROOT, L"txtfile", false, defined),
        KeyOf(HKEY_CLASSES_ROOT, L"http", false, defined),
        KeyOf(HKEY_CLASSES_ROOT, L"SystemFileAssociations", false, defined),
        KeyOf(HKEY_CLASSES_ROOT, L"exefile\\shell\\runas", false, defined),
        KeyOf(HKEY_CLASSES_ROOT, L".txt\\OpenWithProgids", false, defined),
        KeyOf(HKEY_CLASSES_ROOT, L"Directory\\shell\\QuorvexSysVerb", false, L"its command starts " + windows),
        KeyOf(HKEY_CLASSES_ROOT, L"*\\shellex\\ContextMenuHandlers\\QuorvexSysHandler", false, L"the class " + MyComputer),
        KeyOf(HKEY_CLASSES_ROOT, L"QuorvexSys.Document", false, L"its open command is the system's"),
        KeyOf(HKEY_CLASSES_ROOT, L".quorvexsys", false, L"the type it names, \"QuorvexSys.Document\": its open command"),
        KeyOf(HKEY_CLASSES_ROOT, L"TypeLib\\" + SystemLibrary, false, L"its file " + windows),
        KeyOf(HKEY_CLASSES_ROOT, L"Interface\\" + SystemInterface, false, L"the class " + SystemClass),
        KeyOf(HKEY_CLASSES_ROOT, L"AppID\\" + SystemApplication, false, L"the service it runs in is the system's"),
        KeyOf(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows NT", false, closed),
        KeyOf(HKEY_CURRENT_USER, UserCv + L"\\Internet Settings", false, closed),
        KeyOf(HKEY_CURRENT_USER, L"Control Panel\\Desktop", false, closed),
        KeyOf(HKEY_CURRENT_USER, UserCv + L"\\Uninstall", false, closed),
        KeyOf(HKEY_USERS, L".DEFAULT\\Control Panel\\International", false, closed),
        KeyOf(HKEY_LOCAL_MACHINE, L"SOFTWARE", true, L"it holds keys of the system's"),
        KeyOf(HKEY_LOCAL_MACHINE, L"SOFTWARE\\ODBC", false, closed),
        KeyOf(HKEY_LOCAL_MACHINE, L"SOFTWARE\\ODBC\\ODBCINST.INI\\ODBC Drivers", false, L"a list of the system's driver manager"),
        KeyOf(HKEY_LOCAL_MACHINE, L"SOFTWARE\\ODBC\\ODBCINST.INI\\QuorvexSys", false, L"the program it names " + windows),
        ValueOf(HKEY_LOCAL_MACHINE, Nt, L"SystemRoot", true, closed),
        ValueOf(HKEY_LOCAL_MACHINE, Nt, L"CurrentVersion", true, closed),
        ValueOf(HKEY_LOCAL_MACHINE, Cv, L"DevicePath", true, closed),
        ValueOf(HKEY_LOCAL_MACHINE, Cv, L"ProgramFilesPath", true, closed),
        ValueOf(HKEY_CLASSES_ROOT, L"lnkfile", L"IsShortcut", false, defined),
        ValueOf(HKEY_LOCAL_MACHINE, Control + L"\\Class\\" + DiskClass, L"UpperFilters", true, closed),
        ValueOf(HKEY_CURRENT_USER, L"Environment", L"TEMP", false, L"an environment variable of the system's"),
        ValueOf(HKEY_CURRENT_USER, L"Environment", L"Path", false, L"an environment variable of the system's"),
        ValueOf(HKEY_LOCAL_MACHINE, SessionEnvironment, L"ComSpec", true, L"an environment variable of the system's"),
        ValueOf(HKEY_LOCAL_MACHINE, Cv + L"\\Run", L"QuorvexSysRun", false, L"the program it starts " + windows),
        ValueOf(HKEY_CURRENT_USER, UserCv + L"\\Run", L"QuorvexSysRun", false, L"the program it starts " + windows),
        ValueOf(HKEY_LOCAL_MACHINE, Cv + L"\\Shell Extensions\\Approved", MyComputer, true, L"the class " + MyComputer),
        ValueOf(HKEY_CLASSES_ROOT, L".txt\\OpenWithProgids", L"txtfile", false, defined),
        ValueOf(HKEY_CLASSES_ROOT, L".txt", L"", false, defined),
    };
    for (const Target& target : targets) {
        if (!target.value)
            CreateRegKey(target.root, target.key + L"\\" + canary, ViewOf(target));
        ASSERT_TRUE(Exists(target)) << ToUtf8(PathOf(target));
    }
    workspace.writeScript(Script(L"Demo", Product(L"P", CommandsOf(targets))));

    const ToolResult check = workspace.run(L"/check /q");
    const ToolResult preview = workspace.run(L"/preview /q");
    const ToolResult result = workspace.run(L"/q");
    EXPECT_EQ(result.exitCode, 1603u);
    const Lines lines = CommandLines(result);
    ASSERT_EQ(lines.size(), 2 * targets.size());
    for (std::size_t i = 0; i < targets.size(); ++i) {
        const Target& target = targets[i];
        const std::wstring& line = lines[2 * i + 1];
        const std::wstring refused = (target.value ? L"\tRegvalue cannot be deleted: \"" : L"\tRegkey cannot be deleted: \"") +
                                     PathOf(target) + L"\" (refused: ";
        EXPECT_TRUE(Exists(target)) << ToUtf8(PathOf(target));
        if (line.compare(0, refused.size(), refused) != 0) {
            ADD_FAILURE() << "not refused: " << ToUtf8(line);
            continue;
        }
        EXPECT_NE(line.find(target.rule), std::wstring::npos) << ToUtf8(line) << " names no rule with: " << ToUtf8(target.rule);
        if (!target.value) {
            EXPECT_TRUE(RegKeyExists(target.root, target.key + L"\\" + canary, ViewOf(target))) << ToUtf8(PathOf(target));
        }
        // The check finds the same refusal, with the same rule.
        const std::wstring rule = line.substr(refused.size(), line.size() - refused.size() - 1);
        std::size_t found = 0;
        for (const std::wstring& checked : check.log)
            found += checked.find(L"never deleted: \"" + PathOf(target) + L"\" (" + rule + L")") != std::wstring::npos;
        EXPECT_EQ(found, 1u) << ToUtf8(PathOf(target)) << ": /check does not say " << ToUtf8(rule);
    }
    EXPECT_EQ(CommandLines(preview), lines) << "the preview refuses what the run refuses";
    EXPECT_EQ(GetRegString(HKEY_CLASSES_ROOT, L".txt", L""), L"txtfile");
    EXPECT_TRUE(RegKeyExists(HKEY_CURRENT_USER, L"Software\\Wine"));
}

// Giving a system file type back is the point of UnregisterDefaultProgram: only the type's own
// class is given back to it; another, whatever PrevApp says, is refused and the product's stays.
TEST(DestructiveRegistryPlaces, ASystemTypeIsGivenBackOnlyItsOwnClass)
{
    ToolWorkspace workspace(CurrentTestName());
    SetRegString(HKEY_CLASSES_ROOT, L"QuorvexAcme.Text\\shell\\open\\command", L"", L"\"" + AcmeFolder + L"edit.exe\" \"%1\"");
    SetRegString(HKEY_CLASSES_ROOT, L".txt", L"", L"QuorvexAcme.Text");
    SetRegString(HKEY_CLASSES_ROOT, L".txt", L"PrevApp", L"exefile");
    const std::wstring command = L"<UnregisterDefaultProgram Extension=\".txt\" DocumentName=\"QuorvexAcme.Text\"/>";
    const ToolResult refused = RunQuiet(workspace, command);
    EXPECT_EQ(refused.exitCode, 1603u);
    EXPECT_EQ(GetRegString(HKEY_CLASSES_ROOT, L".txt", L""), L"QuorvexAcme.Text");
    const Lines refusal = CommandLines(refused);
    ASSERT_GE(refusal.size(), 2u);
    EXPECT_EQ(refusal[1], L"\tRegvalue cannot be deleted: \"HKEY_CLASSES_ROOT\\.txt\\\" (refused: \".txt\" is a class or file "
                          L"type the system defines: it is only given back its own class \"txtfile\")");

    SetRegString(HKEY_CLASSES_ROOT, L".txt", L"PrevApp", L"txtfile");
    const ToolResult given = RunQuiet(workspace, command);
    EXPECT_EQ(given.exitCode, 0u);
    EXPECT_EQ(GetRegString(HKEY_CLASSES_ROOT, L".txt", L""), L"txtfile");
    EXPECT_FALSE(GetRegString(HKEY_CLASSES_ROOT, L".txt", L"PrevApp"));
    EXPECT_FALSE(RegKeyExists(HKEY_CLASSES_ROOT, L"QuorvexAcme.Text"));
}

// A key the system's installer service owns is the system's wherever it lies. Windows gives its
// keys that owner; here the test gives it one of a vendor's keys, as far as Wine keeps an owner.
TEST(DestructiveRegistryPlaces, AKeyOwnedByTheInstallerServiceIsTheSystems)
{
    ToolWorkspace workspace(CurrentTestName());
    const std::wstring key = L"SOFTWARE\\QuorvexOwned";
    SetRegString(HKEY_LOCAL_MACHINE, key + L"\\Sub", L"Canary", L"must stay");
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
        L"O:S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464", SDDL_REVISION_1, &descriptor, nullptr));
    const UniqueLocalMemory owned(descriptor);
    {
        const UniqueRegKey opened = OpenRegKey(HKEY_LOCAL_MACHINE, key, WRITE_OWNER | READ_CONTROL);
        ASSERT_TRUE(opened);
        if (RegSetKeySecurity(opened.get(), OWNER_SECURITY_INFORMATION, descriptor) != ERROR_SUCCESS)
            GTEST_SKIP() << "this system does not let the key's owner be set";
    }
    const ToolResult result = RunQuiet(workspace, L"<DeleteRegKey KeyPath=\"HKEY_LOCAL_MACHINE\\" + key + L"\"/>");
    const Lines lines = CommandLines(result);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], L"\tRegkey cannot be deleted: \"HKEY_LOCAL_MACHINE\\" + key +
                            L"\" (refused: owned by the system's installer service)");
    EXPECT_EQ(result.exitCode, 1603u);
    EXPECT_EQ(GetRegString(HKEY_LOCAL_MACHINE, key + L"\\Sub", L"Canary"), L"must stay");
    DeleteRegTree(HKEY_LOCAL_MACHINE, key);
}
