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
        for (const Package* package : {&TwinA, &TwinB, &TwinLower, &Personal}) {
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
    EXPECT_EQ(result.log, RunLogOf({
                              L"Command: RemoveMsiReg",
                              L"\tRegKey deleted from Installer\\Products: \"" + a + L"\"",
                              L"\tRegKey deleted from Installer\\Features: \"" + a + L"\"",
                              // The upgrade code lists both products: it goes with the first.
                              L"\tRegKey deleted from Installer\\UpgradeCodes: \"" + Packed(TwinUpgradeCode) + L"\"",
                              L"\tRegKey deleted from Installer\\Products: \"" + b + L"\"",
                              L"\tRegKey deleted from Installer\\Features: \"" + b + L"\"",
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
    EXPECT_EQ(result.log, RunLogOf({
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
    EXPECT_NE(StateOf(Personal), INSTALLSTATE_DEFAULT);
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
