// RemoveMsiReg and RemoveUninstallReg on registrations made by the real installer service:
// packages built by the build (bin\packages), installed with msiexec, checked with the
// installer's own API and the uninstaller's list; and the view the lists are cleaned in.
#include "base/com.h"
#include "base/handles.h"
#include "commands/registry/registry_commands.h"
#include "registry/registry_key.h"
#include "script/script_document.h"
#include "tests/support/registry_fixture.h"
#include "tests/support/test_files.h"
#include "tests/support/tool_run.h"
#include "tests/system/restore_backup.h"

#include <algorithm>

#include <windows.h>
#include <msi.h>

#include <gtest/gtest.h>

using Lines = std::vector<std::wstring>;

namespace {

struct Package {
    const wchar_t* file;
    const wchar_t* productCode;
};

const Package TwinA{L"twin_a.msi", L"{51A1F0E3-7C1B-4C2E-9A10-0000000000A1}"};
const Package TwinB{L"twin_b.msi", L"{51A1F0E3-7C1B-4C2E-9A10-0000000000B1}"};
const Package TwinLower{L"twin_lower.msi", L"{51A1F0E3-7C1B-4C2E-9A10-0000000000C1}"};
const Package Personal{L"personal.msi", L"{51A1F0E3-7C1B-4C2E-9A10-0000000000D1}"};
const Package PartsA{L"parts_a.msi", L"{51A1F0E3-7C1B-4C2E-9A10-0000000000A2}"};
const Package PartsB{L"parts_b.msi", L"{51A1F0E3-7C1B-4C2E-9A10-0000000000B2}"};
const wchar_t* const PartsUpgradeCode = L"{51A1F0E3-7C1B-4C2E-9A10-0000000000F4}";
const wchar_t* const SharedComponent = L"{51A1F0E3-7C1B-4C2E-9A10-0000000000E0}";
const wchar_t* const TwinUpgradeCode = L"{51A1F0E3-7C1B-4C2E-9A10-0000000000F1}";
const wchar_t* const LowerUpgradeCode = L"{51A1F0E3-7C1B-4C2E-9A10-0000000000F2}";
const wchar_t* const PersonalUpgradeCode = L"{51A1F0E3-7C1B-4C2E-9A10-0000000000F3}";

// The installer's packed form of a GUID, which names its registry keys: the first three groups
// reversed, then each byte of the rest with its two hex digits swapped.
std::wstring Packed(const std::wstring& guid)
{
    const std::wstring hex = guid.substr(1, 8) + guid.substr(10, 4) + guid.substr(15, 4) + guid.substr(20, 4) +
                             guid.substr(25, 12);
    std::wstring packed(hex.rbegin() + 24, hex.rend());
    packed += std::wstring(hex.rbegin() + 20, hex.rbegin() + 24);
    packed += std::wstring(hex.rbegin() + 16, hex.rbegin() + 20);
    for (std::size_t i = 16; i < 32; i += 2) {
        packed.push_back(hex[i + 1]);
        packed.push_back(hex[i]);
    }
    return packed;
}

// Runs a command line inside the prefix and returns its exit code, and what it wrote to its
// standard output when asked for.
DWORD RunProgram(const std::wstring& commandLine, std::string* output = nullptr)
{
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    UniqueHandle readEnd;
    UniqueHandle writeEnd;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    if (output) {
        EXPECT_TRUE(CreatePipe(readEnd.put(), writeEnd.put(), &inherit, 0));
        SetHandleInformation(readEnd.get(), HANDLE_FLAG_INHERIT, 0);
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = writeEnd.get();
        startup.hStdError = writeEnd.get();
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    }
    PROCESS_INFORMATION process{};
    std::wstring line = commandLine;
    const BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, output != nullptr, CREATE_NO_WINDOW,
                                        nullptr, nullptr, &startup, &process);
    EXPECT_TRUE(started) << ToUtf8(commandLine);
    // Only the child keeps the pipe's write end open, so reading ends when the child does.
    writeEnd.reset();
    if (!started)
        return 1;
    const UniqueHandle program(process.hProcess);
    const UniqueHandle programThread(process.hThread);
    if (output) {
        char buffer[4096];
        DWORD read = 0;
        while (ReadFile(readEnd.get(), buffer, sizeof(buffer), &read, nullptr) && read > 0)
            output->append(buffer, read);
    }
    DWORD exitCode = 1;
    WaitForSingleObject(program.get(), 120000);
    GetExitCodeProcess(program.get(), &exitCode);
    return exitCode;
}

// The log without the lines of the installer's own bookkeeping, which its own test checks.
Lines ListLines(const ToolResult& result)
{
    Lines lines;
    for (const std::wstring& line : result.log)
        if (line.find(L"Installer\\UserData\\") == std::wstring::npos &&
            line.find(L"CurrentVersion\\Installer\\UpgradeCodes") == std::wstring::npos &&
            line.find(L"Cached package") == std::wstring::npos)
            lines.push_back(line);
    return lines;
}

INSTALLSTATE StateOf(const Package& package)
{
    return MsiQueryProductStateW(package.productCode);
}

std::string UninstallerList()
{
    std::string output;
    RunProgram(L"uninstaller.exe --list", &output);
    return output;
}

// The products the installer finds for an upgrade code.
Lines RelatedProducts(const wchar_t* upgradeCode)
{
    Lines products;
    wchar_t product[39];
    for (DWORD index = 0; MsiEnumRelatedProductsW(upgradeCode, 0, index, product) == ERROR_SUCCESS; ++index)
        products.push_back(product);
    return products;
}

class InstallerRegistration : public testing::Test {
protected:
    void SetUp() override
    {
        // msiexec needs an existing temporary folder: give it the workspace's own.
        SetEnvironmentVariableW(L"TEMP", workspace.tempFolder().c_str());
        SetEnvironmentVariableW(L"TMP", workspace.tempFolder().c_str());
        removeAll();
    }
    void TearDown() override { removeAll(); }

    void install(const Package& package) const
    {
        const std::wstring copy = workspace.folder() + package.file;
        CopyFileOrFail(BuildBinFolder() + L"packages\\" + package.file, copy);
        ASSERT_EQ(RunProgram(L"msiexec.exe /i \"" + copy + L"\" /qn"), 0u) << ToUtf8(package.file);
        ASSERT_EQ(StateOf(package), INSTALLSTATE_DEFAULT) << ToUtf8(package.file);
    }

    ToolResult run(const std::wstring& commands) const
    {
        workspace.writeScript(Script(L"Demo", Product(L"P", commands)));
        return workspace.run(L"/q");
    }

    ToolWorkspace workspace{CurrentTestName()};

private:
    // What an earlier run may have left: installed products and the registrations our commands remove.
    void removeAll() const
    {
        for (const Package* package : {&TwinA, &TwinB, &TwinLower, &Personal, &PartsA, &PartsB}) {
            if (StateOf(*package) == INSTALLSTATE_DEFAULT)
                RunProgram(L"msiexec.exe /x " + std::wstring(package->productCode) + L" /qn");
            DeleteRegTree(HKEY_LOCAL_MACHINE,
                          L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + std::wstring(package->productCode));
        }
    }
};

} // namespace

TEST(PackedGuid, MatchesTheInstallersKeyNames)
{
    EXPECT_EQ(Packed(L"{11111111-2222-3333-4444-555555555501}"), L"11111111222233334444555555555510");
    EXPECT_EQ(Packed(L"{51A1F0E3-7C1B-4C2E-9A10-0000000000A1}"), L"3E0F1A15B1C7E2C4A90100000000001A");
}

TEST_F(InstallerRegistration, PerMachineProductsOfTheSameNameAreForgotten)
{
    install(TwinA);
    install(TwinB);
    install(TwinLower);
    ASSERT_TRUE(RegKeyExists(HKEY_CLASSES_ROOT, L"Installer\\UpgradeCodes\\" + Packed(TwinUpgradeCode)));
    ASSERT_NE(UninstallerList().find("|||Quorvex Registry Twin"), std::string::npos);

    const ToolResult result = run(L"<RemoveMsiReg ProductName=\"Quorvex Registry Twin\"/>"
                                  L"<RemoveUninstallReg DisplayName=\"Quorvex Registry Twin\"/>");

    const std::wstring a = Packed(TwinA.productCode);
    const std::wstring b = Packed(TwinB.productCode);
    EXPECT_EQ(ListLines(result), RunLogOf({
                              L"Command: RemoveMsiReg",
                              L"\tRegKey deleted from Installer\\Products: \"" + a + L"\"",
                              L"\tRegKey deleted from Installer\\Features: \"" + a + L"\"",
                              // The upgrade code lists both products: it goes with the last.
                              L"\tRegvalue deleted from Installer\\UpgradeCodes\\" + Packed(TwinUpgradeCode) +
                                  L", another product uses it: \"" + a + L"\"",
                              L"\tRegKey deleted from Installer\\Products: \"" + b + L"\"",
                              L"\tRegKey deleted from Installer\\Features: \"" + b + L"\"",
                              L"\tRegKey deleted from Installer\\UpgradeCodes: \"" + Packed(TwinUpgradeCode) + L"\"",
                              L"Command: RemoveUninstallReg",
                              L"\tRegKey deleted from Uninstall: \"" + std::wstring(TwinA.productCode) + L"\"",
                              L"\tRegKey deleted from Uninstall: \"" + std::wstring(TwinB.productCode) + L"\"",
                          }));

    EXPECT_EQ(StateOf(TwinA), INSTALLSTATE_UNKNOWN);
    EXPECT_EQ(StateOf(TwinB), INSTALLSTATE_UNKNOWN);
    const std::string list = UninstallerList();
    EXPECT_EQ(list.find("|||Quorvex Registry Twin"), std::string::npos) << list;
    for (const std::wstring& product : {a, b}) {
        EXPECT_FALSE(RegKeyExists(HKEY_CLASSES_ROOT, L"Installer\\Products\\" + product));
        EXPECT_FALSE(RegKeyExists(HKEY_CLASSES_ROOT, L"Installer\\Features\\" + product));
    }
    EXPECT_FALSE(RegKeyExists(HKEY_CLASSES_ROOT, L"Installer\\UpgradeCodes\\" + Packed(TwinUpgradeCode)));

    // A name that differs only in letter case is another product.
    EXPECT_EQ(StateOf(TwinLower), INSTALLSTATE_DEFAULT);
    EXPECT_NE(list.find("|||quorvex registry twin"), std::string::npos) << list;
    EXPECT_TRUE(RegKeyExists(HKEY_CLASSES_ROOT, L"Installer\\UpgradeCodes\\" + Packed(LowerUpgradeCode)));
}

TEST_F(InstallerRegistration, PerUserProductsAreRemovedFromTheUsersLists)
{
    install(Personal);
    const std::wstring userInstaller = L"Software\\Microsoft\\Installer\\";
    const std::wstring product = Packed(Personal.productCode);
    ASSERT_TRUE(RegKeyExists(HKEY_CURRENT_USER, userInstaller + L"Products\\" + product));

    const ToolResult result = run(L"<RemoveMsiReg ProductName=\"Quorvex Registry Personal\"/>"
                                  L"<RemoveUninstallReg DisplayName=\"Quorvex Registry Personal\"/>");
    EXPECT_EQ(ListLines(result), RunLogOf({
                              L"Command: RemoveMsiReg",
                              L"\tRegKey deleted from Installer\\Products: \"" + product + L"\"",
                              L"\tRegKey deleted from Installer\\Features: \"" + product + L"\"",
                              L"\tRegKey deleted from Installer\\UpgradeCodes: \"" + Packed(PersonalUpgradeCode) + L"\"",
                              L"Command: RemoveUninstallReg",
                              L"\tRegKey deleted from Uninstall: \"" + std::wstring(Personal.productCode) + L"\"",
                          }));
    EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, userInstaller + L"Products\\" + product));
    EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, userInstaller + L"Features\\" + product));
    EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, userInstaller + L"UpgradeCodes\\" + Packed(PersonalUpgradeCode)));
    // Its registration below the user's SID is gone too: the installer knows nothing of it.
    EXPECT_EQ(StateOf(Personal), INSTALLSTATE_UNKNOWN);
    EXPECT_EQ(UninstallerList().find("|||Quorvex Registry Personal"), std::string::npos);
}

namespace {

// The real changes, with the view of every key deletion noted.
class ViewRecordingChanges : public SystemChanges {
public:
    explicit ViewRecordingChanges(std::vector<std::wstring>& deletions) : deletions_(deletions) {}
    LONG deleteKey(const RegistryKey& key, bool everySubKeyGone) override
    {
        deletions_.push_back(key.path() + (key.view().is64Bit() ? L" (64-bit view)" : L" (own view)"));
        return SystemChanges::deleteKey(key, everySubKeyGone);
    }

private:
    std::vector<std::wstring>& deletions_;
};

} // namespace

// Wine keeps one HKEY_CLASSES_ROOT\Installer for both views, so no run can show which view the
// lists are cleaned in: the deletions themselves say it.
TEST(RemoveMsiReg, InstallerListsAreCleanedInThe64BitView)
{
    const std::wstring name = CurrentTestName();
    SetRegString(HKEY_CLASSES_ROOT, L"Installer\\Products\\" + name, L"ProductName", name);
    SetRegString(HKEY_CLASSES_ROOT, L"Installer\\Features\\" + name, L"Feature", L"");
    ToolWorkspace workspace(name);
    workspace.writeScript(Script(L"Demo", Product(L"P", L"<RemoveMsiReg ProductName=\"" + name + L"\"/>")));
    ComApartment apartment;
    ScriptDocument document;
    ASSERT_EQ(document.load(workspace.scriptPath()), ScriptDocument::Status::Loaded);
    const std::vector<ScriptElement> commands = document.root()->children().at(0).children();
    ASSERT_EQ(commands.size(), 1u);

    std::vector<std::wstring> deletions;
    RunContext context;
    context.runningUnderWow64 = true;
    context.regDeleteKeyEx = &RegDeleteKeyExW;
    context.changesInUse = std::make_unique<ViewRecordingChanges>(deletions);
    RemoveMsiRegCommand(commands[0], context);

    EXPECT_EQ(deletions, (Lines{L"HKEY_CLASSES_ROOT\\Installer\\Products\\" + name + L" (64-bit view)",
                                L"HKEY_CLASSES_ROOT\\Installer\\Features\\" + name + L" (64-bit view)"}));
    EXPECT_FALSE(RegKeyExists(HKEY_CLASSES_ROOT, L"Installer\\Products\\" + name));
    DeleteRegTree(HKEY_CLASSES_ROOT, L"Installer\\Products\\" + name);
    DeleteRegTree(HKEY_CLASSES_ROOT, L"Installer\\Features\\" + name);
}

namespace {

const std::wstring MachineInstaller = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer\\";

// The installer's own bookkeeping of a per-machine product.
std::wstring MachineUserData()
{
    return MachineInstaller + L"UserData\\S-1-5-18\\";
}

} // namespace

// The installer keeps more of a product than the lists: its registration with the cached package,
// its components' registrations, its upgrade code's entry. They go too, and a component that
// another product still uses keeps that product's registration, which the installer still finds.
TEST_F(InstallerRegistration, TheInstallersBookkeepingGoesAndWhatAnotherProductUsesStays)
{
    install(PartsA);
    install(PartsB);
    const std::wstring a = Packed(PartsA.productCode);
    const std::wstring b = Packed(PartsB.productCode);
    const std::wstring shared = Packed(SharedComponent);
    const std::optional<std::wstring> packageA =
        GetRegString(HKEY_LOCAL_MACHINE, MachineUserData() + L"Products\\" + a + L"\\InstallProperties", L"LocalPackage",
                     View::Wow64_64);
    const std::optional<std::wstring> packageB =
        GetRegString(HKEY_LOCAL_MACHINE, MachineUserData() + L"Products\\" + b + L"\\InstallProperties", L"LocalPackage",
                     View::Wow64_64);
    ASSERT_TRUE(packageA && FileExists(*packageA));
    ASSERT_TRUE(packageB && FileExists(*packageB));
    // A's own component: the one besides the shared one that names A.
    std::wstring own;
    {
        const UniqueRegKey components =
            OpenRegKey(HKEY_LOCAL_MACHINE, MachineUserData() + L"Components", KEY_READ, View::Wow64_64);
        ASSERT_TRUE(components);
        wchar_t name[256];
        for (DWORD index = 0, length = 256; RegEnumKeyExW(components.get(), index, name, &length, nullptr, nullptr,
                                                           nullptr, nullptr) == ERROR_SUCCESS;
             ++index, length = 256) {
            const UniqueRegKey component = OpenRegKey(HKEY_LOCAL_MACHINE, MachineUserData() + L"Components\\" + name,
                                                      KEY_READ, View::Wow64_64);
            if (name != shared && RegQueryValueExW(component.get(), a.c_str(), nullptr, nullptr, nullptr, nullptr) == 0)
                own = name;
        }
    }
    ASSERT_FALSE(own.empty());

    const ToolResult result = run(L"<RemoveMsiReg ProductName=\"Quorvex Parts A\"/>");
    const std::wstring upgrade = Packed(PartsUpgradeCode);
    for (const std::wstring& line : {
             L"\tRegKey deleted from Installer\\Products: \"" + a + L"\"",
             L"\tRegKey deleted from Installer\\UserData\\S-1-5-18\\Products: \"" + a + L"\"",
             L"\tCached package deleted: \"" + *packageA + L"\"",
             L"\tRegKey deleted from Installer\\UserData\\S-1-5-18\\Components: \"" + own + L"\"",
             L"\tRegvalue deleted from Installer\\UserData\\S-1-5-18\\Components\\" + shared +
                 L", another product uses it: \"" + a + L"\"",
             L"\tRegvalue deleted from CurrentVersion\\Installer\\UpgradeCodes\\" + upgrade +
                 L", another product uses it: \"" + a + L"\"",
             L"\tRegvalue deleted from Installer\\UpgradeCodes\\" + upgrade + L", another product uses it: \"" + a +
                 L"\"",
         })
        EXPECT_TRUE(LogHasLine(result, line)) << ToUtf8(line);
    EXPECT_EQ(result.exitCode, 0u);

    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, MachineUserData() + L"Products\\" + a, View::Wow64_64));
    EXPECT_FALSE(FileExists(*packageA));
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, MachineUserData() + L"Components\\" + own, View::Wow64_64));
    const std::wstring sharedKey = MachineUserData() + L"Components\\" + shared;
    EXPECT_FALSE(GetRegString(HKEY_LOCAL_MACHINE, sharedKey, a, View::Wow64_64).has_value());
    EXPECT_TRUE(GetRegString(HKEY_LOCAL_MACHINE, sharedKey, b, View::Wow64_64).has_value());
    EXPECT_TRUE(GetRegString(HKEY_LOCAL_MACHINE, MachineInstaller + L"UpgradeCodes\\" + upgrade, b, View::Wow64_64));
    // The other product is whole, as the installer sees it.
    EXPECT_TRUE(FileExists(*packageB));
    EXPECT_EQ(StateOf(PartsB), INSTALLSTATE_DEFAULT);
    wchar_t path[MAX_PATH] = {};
    DWORD length = MAX_PATH;
    EXPECT_EQ(MsiGetComponentPathW(PartsB.productCode, SharedComponent, path, &length), INSTALLSTATE_LOCAL);
    EXPECT_EQ(RelatedProducts(PartsUpgradeCode), Lines{PartsB.productCode});
    // A second run finds nothing left of A, and fails at nothing.
    const ToolResult again = run(L"<RemoveMsiReg ProductName=\"Quorvex Parts A\"/>");
    EXPECT_EQ(again.log, RunLogOf({L"Command: RemoveMsiReg"}));

    // The installer still removes B itself, with the file that only B uses now and the
    // registrations A had shared with it.
    EXPECT_EQ(RunProgram(L"msiexec.exe /x " + std::wstring(PartsB.productCode) + L" /qn"), 0u);
    EXPECT_EQ(StateOf(PartsB), INSTALLSTATE_UNKNOWN);
    EXPECT_FALSE(FileExists(path));
    EXPECT_FALSE(FileExists(*packageB));
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, sharedKey, View::Wow64_64));
    EXPECT_TRUE(RelatedProducts(PartsUpgradeCode).empty());
}

// A preview lists what the run takes of the installer's bookkeeping and changes nothing; a backup
// keeps it, and its restore gives the installer the product back whole.
TEST_F(InstallerRegistration, APreviewListsTheBookkeepingAndARestorePutsTheProductBack)
{
    install(PartsA);
    install(PartsB);
    const std::wstring a = Packed(PartsA.productCode);
    const std::wstring sharedValue = L"\"HKEY_LOCAL_MACHINE\\" + MachineUserData() + L"Components\\" +
                                     Packed(SharedComponent) + L"\\" + a + L"\" (64-bit view)";
    const std::optional<std::wstring> packageA =
        GetRegString(HKEY_LOCAL_MACHINE, MachineUserData() + L"Products\\" + a + L"\\InstallProperties", L"LocalPackage",
                     View::Wow64_64);
    ASSERT_TRUE(packageA && FileExists(*packageA));
    const std::wstring command = L"<RemoveMsiReg ProductName=\"Quorvex Parts A\"/>";

    workspace.writeScript(Script(L"Demo", Product(L"P", command)));
    const ToolResult preview = workspace.run(L"/q /preview");
    for (const std::wstring& line : {
             L"\tWould delete key tree: \"HKEY_LOCAL_MACHINE\\" + MachineUserData() + L"Products\\" + a + L"\" (64-bit view), ",
             L"\tWould delete file: \"" + *packageA + L"\"",
             L"\tWould delete value: " + sharedValue,
         })
        EXPECT_TRUE(std::any_of(preview.log.begin(), preview.log.end(),
                                [&line](const std::wstring& logged) { return logged.compare(0, line.size(), line) == 0; }))
            << ToUtf8(line);
    // The shared component's key stays, as in the run.
    for (const std::wstring& logged : preview.log)
        EXPECT_EQ(logged.find(L"Would delete key tree: " + sharedValue.substr(0, sharedValue.rfind(L'\\'))),
                  std::wstring::npos)
            << ToUtf8(logged);
    EXPECT_EQ(StateOf(PartsA), INSTALLSTATE_DEFAULT);
    EXPECT_TRUE(FileExists(*packageA));

    const ToolResult backup = workspace.run(L"/q /backup");
    EXPECT_EQ(backup.exitCode, 0u);
    ASSERT_EQ(StateOf(PartsA), INSTALLSTATE_UNKNOWN);
    ASSERT_FALSE(FileExists(*packageA));
    ASSERT_EQ(RunRestoreOf(backup), 0u);
    EXPECT_EQ(StateOf(PartsA), INSTALLSTATE_DEFAULT);
    EXPECT_TRUE(FileExists(*packageA));
    wchar_t path[MAX_PATH] = {};
    DWORD length = MAX_PATH;
    EXPECT_EQ(MsiGetComponentPathW(PartsA.productCode, SharedComponent, path, &length), INSTALLSTATE_LOCAL);
    EXPECT_EQ(RelatedProducts(PartsUpgradeCode), (Lines{PartsA.productCode, PartsB.productCode}));
    // The installer removes the product restored, from its cached package.
    EXPECT_EQ(RunProgram(L"msiexec.exe /x " + std::wstring(PartsA.productCode) + L" /qn"), 0u);
    EXPECT_EQ(StateOf(PartsA), INSTALLSTATE_UNKNOWN);
    EXPECT_EQ(StateOf(PartsB), INSTALLSTATE_DEFAULT);
}

// A cached package is deleted only where the installer keeps them: registry data that names
// another file deletes nothing but the registration.
TEST(RemoveMsiReg, ACachedPackageOutsideTheInstallersFolderStays)
{
    const std::wstring name = CurrentTestName();
    ToolWorkspace workspace(name);
    const std::wstring canary = workspace.folder() + L"canary.msi";
    WriteFileBytes(canary, "not a cached package");
    const std::wstring product = MachineUserData() + L"Products\\" + name;
    SetRegString(HKEY_LOCAL_MACHINE, product + L"\\InstallProperties", L"DisplayName", name, View::Wow64_64);
    SetRegString(HKEY_LOCAL_MACHINE, product + L"\\InstallProperties", L"LocalPackage", canary, View::Wow64_64);
    workspace.writeScript(Script(L"Demo", Product(L"P", L"<RemoveMsiReg ProductName=\"" + name + L"\"/>")));
    const ToolResult result = workspace.run(L"/q");
    EXPECT_EQ(result.log, RunLogOf({L"Command: RemoveMsiReg",
                                    L"\tRegKey deleted from Installer\\UserData\\S-1-5-18\\Products: \"" + name + L"\""}));
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, product, View::Wow64_64));
    EXPECT_TRUE(FileExists(canary));
    DeleteRegTree(HKEY_LOCAL_MACHINE, product, View::Wow64_64);
}

// A per-machine product's registration is removed below every user the installer keeps it for,
// with its values in that user's components; what another product holds there stays.
TEST(RemoveMsiReg, TheProductIsRemovedBelowEveryUserThatHoldsIt)
{
    const std::wstring name = CurrentTestName();
    const std::wstring userData = MachineInstaller + L"UserData\\S-1-5-21-" + name + L"\\";
    SetRegString(HKEY_CLASSES_ROOT, L"Installer\\Products\\" + name, L"ProductName", name);
    SetRegString(HKEY_LOCAL_MACHINE, userData + L"Products\\" + name + L"\\InstallProperties", L"DisplayName", name,
                 View::Wow64_64);
    SetRegString(HKEY_LOCAL_MACHINE, userData + L"Components\\Own", name, L"C:\\own.txt", View::Wow64_64);
    SetRegString(HKEY_LOCAL_MACHINE, userData + L"Components\\Shared", name, L"C:\\shared.txt", View::Wow64_64);
    SetRegString(HKEY_LOCAL_MACHINE, userData + L"Components\\Shared", L"Other", L"C:\\shared.txt", View::Wow64_64);
    ToolWorkspace workspace(name);
    workspace.writeScript(Script(L"Demo", Product(L"P", L"<RemoveMsiReg ProductName=\"" + name + L"\"/>")));
    const ToolResult result = workspace.run(L"/q");

    const std::wstring logged = L"Installer\\UserData\\S-1-5-21-" + name;
    EXPECT_EQ(result.log, RunLogOf({L"Command: RemoveMsiReg",
                                    L"\tRegKey deleted from Installer\\Products: \"" + name + L"\"",
                                    L"\tRegKey deleted from " + logged + L"\\Products: \"" + name + L"\"",
                                    L"\tRegKey deleted from " + logged + L"\\Components: \"Own\"",
                                    L"\tRegvalue deleted from " + logged +
                                        L"\\Components\\Shared, another product uses it: \"" + name + L"\""}));
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, userData + L"Products\\" + name, View::Wow64_64));
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, userData + L"Components\\Own", View::Wow64_64));
    EXPECT_TRUE(GetRegString(HKEY_LOCAL_MACHINE, userData + L"Components\\Shared", L"Other", View::Wow64_64));
    DeleteRegTree(HKEY_LOCAL_MACHINE, userData, View::Wow64_64);
    DeleteRegTree(HKEY_CLASSES_ROOT, L"Installer\\Products\\" + name);
}
