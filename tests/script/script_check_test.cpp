// /check through the real executable: each kind of mistake gives its one finding line, a clean
// script gives none, and nothing on the machine changes.
#include "tests/support/registry_fixture.h"
#include "tests/support/test_files.h"
#include "tests/support/test_processes.h"
#include "tests/support/tool_run.h"

#include <gtest/gtest.h>

#include <cwchar>

using Lines = std::vector<std::wstring>;

namespace {

const wchar_t* const UnavailableCommand = L"this version does not carry out this command and logs \"Unknown command\"";

// The finding lines of a check's log (between the header and the count), without the tab, and
// without the uncounted note about commands this version does not carry out.
Lines FindingsOf(const Lines& log)
{
    Lines findings;
    for (const std::wstring& line : log) {
        if (line.empty() || line[0] != L'\t')
            continue;
        if (line.size() >= wcslen(UnavailableCommand) &&
            line.compare(line.size() - wcslen(UnavailableCommand), std::wstring::npos, UnavailableCommand) == 0)
            continue;
        findings.push_back(line.substr(1));
    }
    return findings;
}

// A product that has a way to find its install path (not installed here).
std::wstring CheckedProduct(const std::wstring& commands)
{
    return Script(L"Check", L"  <Product ProductName=\"P\" InstallPathInstallerDisplayName=\"Quorvex check absent\">\n" +
                                commands + L"  </Product>\n");
}

const std::wstring First = L"Product 1 \"P\", command 1 ";

struct FindingCase {
    const char* name;
    std::wstring script;  // the whole script
    std::wstring finding; // the one line it must give, without its tab
    bool prefixOnly = false; // the line starts with `finding` (the parser's own words follow)
    DWORD exitCode = 2;
    std::wstring secondFinding = {}; // a line that must follow it, where the mistake gives two
};

} // namespace

TEST(ScriptCheck, EachMistakeGivesItsFinding)
{
    const std::wstring longName(250, L'a');
    const FindingCase cases[] = {
        {"XML that does not parse", L"<QuorvexTool><Product></QuorvexTool>", L"Script: the XML does not parse: ",
         true, 1},
        {"root of another format", L"<Uninstaller><Product/></Uninstaller>",
         L"Root element \"Uninstaller\": a removal script's root element is \"QuorvexTool\"", false, 1},
        {"element under the root", Script(L"Check", L"<Produkt ProductName=\"P\"/>" + Product(L"P", L"")),
         L"Element 1 under the root (Produkt): only \"Product\" elements are carried out; this one is skipped"},
        {"unknown root attribute", L"<QuorvexTool MainProductNam=\"x\"><Product ProductName=\"P\"/></QuorvexTool>",
         L"Root element \"QuorvexTool\": unknown attribute \"MainProductNam\"; the nearest known one is "
         L"\"MainProductName\""},
        {"unknown product attribute", Script(L"Check", L"<Product ProductName=\"P\" InstallPathInstaller=\"x\"/>"),
         L"Product 1 \"P\": unknown attribute \"InstallPathInstaller\"; the nearest known one is "
         L"\"InstallPathInstallerDisplayName\""},
        {"unknown command", CheckedProduct(L"<DeleteFle Path=\"C:\\Acme\\a.txt\"/>"),
         First + L"(DeleteFle): unknown command; the nearest known one is \"DeleteFile\""},
        {"unknown attribute", CheckedProduct(L"<DeleteFile Path=\"C:\\Acme\\a.txt\" Pth=\"C:\\Acme\\b.txt\"/>"),
         First + L"(DeleteFile): unknown attribute \"Pth\"; the nearest known one is \"Path\""},
        {"attribute twice in other letter case",
         CheckedProduct(L"<DeleteFile Path=\"C:\\Acme\\a.txt\" PATH=\"C:\\Acme\\b.txt\"/>"),
         First + L"(DeleteFile): \"PATH\" repeats \"Path\" in other letter case; only the first counts"},
        {"missing required attribute", CheckedProduct(L"<DeleteRegKey RegView64=\"yes\"/>"),
         First + L"(DeleteRegKey): the required attribute \"KeyPath\" is missing"},
        {"flag that is not yes or no",
         CheckedProduct(L"<DeleteRegKey KeyPath=\"HKEY_CURRENT_USER\\Software\\Acme\" RegView64=\"true\"/>"),
         First + L"(DeleteRegKey): \"RegView64\" is \"true\": a flag is \"yes\" or \"no\", and any other text "
                 L"counts as no"},
        {"number that is not a number",
         CheckedProduct(L"<UninstallWordPerfectAddin AddinPath=\"C:\\Acme\\wp.dll\" MaxWPVer=\"12b\"/>"),
         First + L"(UninstallWordPerfectAddin): \"MaxWPVer\" is \"12b\", which is not a number"},
        {"class identifier without braces",
         CheckedProduct(L"<UnregisterShellExtension Extension=\".acme\" "
                        L"ShellExtCLSID=\"8E0C1F5A-3B2D-4C6E-9F10-2A3B4C5D6E7F\"/>"),
         First + L"(UnregisterShellExtension): \"ShellExtCLSID\" is \"8E0C1F5A-3B2D-4C6E-9F10-2A3B4C5D6E7F\", which "
                 L"is not a class identifier in braces ({xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx})"},
        {"placeholder in lower case", CheckedProduct(L"<DeleteFile Path=\"?program_files?Acme\\a.txt\"/>"),
         First + L"(DeleteFile): \"?program_files?\" in \"Path\" is not a placeholder: placeholders are written in "
                 L"capitals, \"?PROGRAM_FILES?\""},
        {"unknown placeholder", CheckedProduct(L"<DeleteFile Path=\"?PROGRAMFILES?Acme\\a.txt\"/>"),
         First + L"(DeleteFile): \"?PROGRAMFILES?\" in \"Path\" is not a placeholder; the nearest is "
                 L"\"?PROGRAM_FILES?\""},
        {"install path without a way to find it",
         Script(L"Check", Product(L"Q", L"<KillApp ExeFullPath=\"?INSTALLPATH?acme.exe\"/>")),
         L"Product 1 \"Q\", command 1 (KillApp): \"ExeFullPath\" uses \"?INSTALLPATH?\", but the product has no way "
         L"to find its install path (InstallPathInstallerDisplayName or InstallPathProductRegValue), so the command "
         L"does nothing"},
        {"placeholder where none is expanded",
         CheckedProduct(L"<DeleteRegKey KeyPath=\"HKEY_CURRENT_USER\\Software\\?INSTALLPATH?\"/>"),
         First + L"(DeleteRegKey): placeholders are not expanded in \"KeyPath\": \"?INSTALLPATH?\" stays as written"},
        {"short root-key name", CheckedProduct(L"<DeleteRegKey KeyPath=\"HKLM\\SOFTWARE\\Acme\"/>"),
         First + L"(DeleteRegKey): \"KeyPath\" starts with \"HKLM\", which is not an accepted root-key name; write "
                 L"\"HKEY_LOCAL_MACHINE\""},
        {"root-key name not accepted",
         Script(L"Check", L"<Product ProductName=\"P\" "
                          L"InstallPathProductRegValue=\"HKEY_CURRENT_CONFIG\\Software\\Acme\\Path\"/>"),
         L"Product 1 \"P\": \"InstallPathProductRegValue\" starts with \"HKEY_CURRENT_CONFIG\", which is not an "
         L"accepted root-key name; write HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE or HKEY_USERS"},
        {"empty part of a key path", CheckedProduct(L"<DeleteRegKey KeyPath=\"HKEY_CURRENT_USER\\Software\\\\Acme\"/>"),
         First + L"(DeleteRegKey): \"KeyPath\" has an empty part (a doubled backslash, or one at the start or the "
                 L"end): \"HKEY_CURRENT_USER\\Software\\\\Acme\""},
        {"value path without a key", CheckedProduct(L"<DeleteRegValue ValuePath=\"HKEY_CURRENT_USER\\Acme\"/>"),
         First + L"(DeleteRegValue): \"ValuePath\" names no key: \"Acme\" is taken as both the key below the root "
                 L"and the value name"},
        {"path too long once expanded", CheckedProduct(L"<DeleteFile Path=\"?TEMP?" + longName + L"\"/>"),
         First + L"(DeleteFile): \"Path\" does not fit 260 characters once expanded on this machine"},
        {"path with a trailing space", CheckedProduct(L"<DeleteFile Path=\"C:\\Acme\\a.txt \"/>"),
         First + L"(DeleteFile): \"Path\" begins or ends with a space, tab or line break: \"C:\\Acme\\a.txt \""},
        {"path with a leading tab", CheckedProduct(L"<RemoveSharedFile Path=\"&#9;C:\\Acme\\a.dll\"/>"),
         First + L"(RemoveSharedFile): \"Path\" begins or ends with a space, tab or line break: \"\\x09C:\\Acme\\a.dll\""},
        {"key path with a trailing space",
         CheckedProduct(L"<DeleteRegKey KeyPath=\"HKEY_CURRENT_USER\\Software\\Acme \"/>"),
         First + L"(DeleteRegKey): \"KeyPath\" begins or ends with a space, tab or line break: "
                 L"\"HKEY_CURRENT_USER\\Software\\Acme \""},
        {"value path with a leading tab",
         CheckedProduct(L"<DeleteRegValue ValuePath=\"&#9;HKEY_CURRENT_USER\\Software\\Acme\\v\"/>"),
         First + L"(DeleteRegValue): \"ValuePath\" begins or ends with a space, tab or line break: "
                 L"\"\\x09HKEY_CURRENT_USER\\Software\\Acme\\v\"",
         false, 2,
         First + L"(DeleteRegValue): \"ValuePath\" starts with \"\\x09HKEY_CURRENT_USER\", which is not an accepted "
                 L"root-key name; write HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE or HKEY_USERS"},
        {"path not fully qualified", CheckedProduct(L"<UnregisterDll DllPath=\"C:Acme\\server.dll\"/>"),
         First + L"(UnregisterDll): \"DllPath\" is not a fully qualified path (a drive and its root, or a share): "
                 L"\"C:Acme\\server.dll\""},
        {"extension without its dot",
         CheckedProduct(L"<DeleteFolder Path=\"C:\\Acme\" ExceptionExts=\".ini,log\"/>"),
         First + L"(DeleteFolder): \"ExceptionExts\" entry \"log\" lacks its dot and never matches; write \".log\""},
        {"extension with a space", CheckedProduct(L"<DeleteFolder Path=\"C:\\Acme\" ExceptionExts=\".ini, .log\"/>"),
         First + L"(DeleteFolder): \"ExceptionExts\" entry \" .log\" holds a space and never matches"},
        {"empty extension entry", CheckedProduct(L"<DeleteFolder Path=\"C:\\Acme\" ExceptionExts=\".ini,,.log\"/>"),
         First + L"(DeleteFolder): \"ExceptionExts\" has an empty entry, which ends the list: no entry after it is "
                 L"kept"},
        {"drive root as a target", CheckedProduct(L"<DeleteFolder Path=\"D:\\\"/>"),
         First + L"(DeleteFolder): \"Path\" names a drive or share root, which is never deleted: \"D:\\\""},
        {"protected folder as a target", CheckedProduct(L"<DeleteFolder Path=\"?PROGRAM_FILES?\"/>"),
         First + L"(DeleteFolder): \"Path\" names a protected folder, or one above it, which is never deleted: "
                 L"\"C:\\Program Files (x86)\\\""},
        {"a \"..\" out of the placeholder's folder", CheckedProduct(L"<DeleteFolder Path=\"?APPDATA?..\\..\\Other\\Acme\"/>"),
         First + L"(DeleteFolder): \"Path\" leads through a link, or by \"..\" out of the folder it names: \"",
         true},
        {"protected key as a target", CheckedProduct(L"<DeleteRegKey KeyPath=\"HKEY_CURRENT_USER\\Software\"/>"),
         First + L"(DeleteRegKey): \"KeyPath\" names a key that is never deleted: \"HKEY_CURRENT_USER\\Software\" "
                 L"(it holds keys of the system's)"},
        {"system value as a target", CheckedProduct(L"<DeleteRegValue ValuePath=\"HKEY_CURRENT_USER\\Environment\\TEMP\"/>"),
         First + L"(DeleteRegValue): \"ValuePath\" names a value that is never deleted: "
                 L"\"HKEY_CURRENT_USER\\Environment\\TEMP\" (\"TEMP\" is an environment variable of the system's)"},
        {"system class as a target",
         CheckedProduct(L"<DeleteRegKey KeyPath=\"HKEY_CLASSES_ROOT\\CLSID\\{20D04FE0-3AEA-1069-A2D8-08002B30309D}\"/>"),
         First + L"(DeleteRegKey): \"KeyPath\" names a key that is never deleted: "
                 L"\"HKEY_CLASSES_ROOT\\CLSID\\{20D04FE0-3AEA-1069-A2D8-08002B30309D}\" "
                 L"(\"{20D04FE0-3AEA-1069-A2D8-08002B30309D}\" is the system's: its server lies in the Windows folder: "
                 L"\"C:\\windows\\system32\\shell32.dll\")"},
        {"unquoted program path with a space",
         CheckedProduct(L"<LaunchExe CommandLine=\"C:\\Program Files\\Acme\\setup.exe /remove\"/>"),
         First + L"(LaunchExe): the program path \"C:\\Program Files\\Acme\\setup.exe\" holds a space and is not in "
                 L"quotes, so a shorter path may be started"},
        {"text between commands", CheckedProduct(L"DeleteFile Path=\"C:\\Acme\\a.txt\""),
         L"Product 1 \"P\": text between its commands is no command; the run logs \"Unknown command\" for it"},
        {"element inside a command", CheckedProduct(L"<KillApp ExeName=\"acme.exe\"><ExeName>acme.exe</ExeName></KillApp>"),
         First + L"(KillApp): the element \"ExeName\" inside it is ignored; a command takes its parameters as "
                 L"attributes"},
    };
    for (const FindingCase& c : cases) {
        SCOPED_TRACE(c.name);
        ToolWorkspace workspace(CurrentTestName());
        workspace.writeScript(c.script);
        const ToolResult result = workspace.run(L"/check /q");
        EXPECT_EQ(result.exitCode, c.exitCode);
        ASSERT_GE(result.log.size(), 4u);
        EXPECT_EQ(result.log[1], L"Checking script");
        const Lines findings = FindingsOf(result.log);
        ASSERT_EQ(findings.size(), c.secondFinding.empty() ? 1u : 2u) << ToUtf8(findings.empty() ? L"" : findings.back());
        if (!c.secondFinding.empty()) {
            EXPECT_EQ(findings[1], c.secondFinding);
        }
        if (c.prefixOnly)
            EXPECT_EQ(findings[0].rfind(c.finding, 0), 0u) << ToUtf8(findings[0]);
        else
            EXPECT_EQ(findings[0], c.finding);
        EXPECT_TRUE(result.prompts.empty());
    }
}

// What the run would refuse or can never match, each beside the same command written right,
// which gives no finding.
TEST(ScriptCheck, EachRefusalOrNeverMatchingCommandGivesItsFindingAndTheRightFormNone)
{
    struct Case {
        const char* name;
        std::wstring wrong;
        std::wstring finding;
        std::wstring right;
    };
    const std::wstring classId = L"ShellExtCLSID=\"{8E0C1F5A-3B2D-4C6E-9F10-2A3B4C5D6E7F}\"";
    const auto command = [](const wchar_t* name) { return First + L"(" + name + L"): "; };
    const auto product = [](const std::wstring& commands) { return CheckedProduct(commands); };
    const Case cases[] = {
        {"empty display name", product(L"<RemoveUninstallReg DisplayName=\"\"/>"),
         command(L"RemoveUninstallReg") + L"\"DisplayName\" is empty, so the command matches nothing",
         product(L"<RemoveUninstallReg DisplayName=\"Acme Writer\"/>")},
        {"empty product name", product(L"<RemoveMsiReg ProductName=\"\"/>"),
         command(L"RemoveMsiReg") + L"\"ProductName\" is empty, so the command matches nothing",
         product(L"<RemoveMsiReg ProductName=\"Acme Writer\"/>")},
        {"empty ProgID", product(L"<UninstallOfficeAddin AppName=\"Word\" ProgID=\"\"/>"),
         command(L"UninstallOfficeAddin") + L"\"ProgID\" is empty, so the command matches nothing",
         product(L"<UninstallOfficeAddin AppName=\"Word\" ProgID=\"Acme.Addin\"/>")},
        {"empty menu extension name", product(L"<UninstallIEIntegration MenuExtName=\"\"/>"),
         command(L"UninstallIEIntegration") + L"\"MenuExtName\" is empty, so the command matches nothing",
         product(L"<UninstallIEIntegration MenuExtName=\"Acme\"/>")},
        {"version that does not fit",
         product(L"<UninstallWordPerfectAddin AddinPath=\"C:\\Acme\\wp.dll\" MinWPVer=\"99999999999\"/>"),
         command(L"UninstallWordPerfectAddin") + L"a version number does not fit, so the command does nothing",
         product(L"<UninstallWordPerfectAddin AddinPath=\"C:\\Acme\\wp.dll\" MinWPVer=\"9\"/>")},
        {"reversed versions",
         product(L"<UninstallWordPerfectAddin AddinPath=\"C:\\Acme\\wp.dll\" MinWPVer=\"13\" MaxWPVer=\"9\"/>"),
         command(L"UninstallWordPerfectAddin") +
             L"the versions 13 to 9 are reversed (\"MinWPVer\" above \"MaxWPVer\"), so no version is cleaned",
         product(L"<UninstallWordPerfectAddin AddinPath=\"C:\\Acme\\wp.dll\" MinWPVer=\"9\" MaxWPVer=\"13\"/>")},
        {"too many versions",
         product(L"<UninstallWordPerfectAddin AddinPath=\"C:\\Acme\\wp.dll\" MinWPVer=\"1\" MaxWPVer=\"5000\"/>"),
         command(L"UninstallWordPerfectAddin") +
             L"the versions 1 to 5000 are more than 1000, so the command does nothing",
         product(L"<UninstallWordPerfectAddin AddinPath=\"C:\\Acme\\wp.dll\" MinWPVer=\"1\" MaxWPVer=\"1000\"/>")},
        {"quote in a DLL path", product(L"<UnregisterDll DllPath=\"C:\\Acme\\a&quot;b.dll\"/>"),
         command(L"UnregisterDll") + L"\"DllPath\" holds a quote, which the run refuses: \"C:\\Acme\\a\"b.dll\"",
         product(L"<UnregisterDll DllPath=\"C:\\Acme\\ab.dll\"/>")},
        {"DeleteFile of a folder", product(L"<DeleteFile Path=\"?WINDOWS?\"/>"),
         command(L"DeleteFile") + L"\"Path\" names a folder on this machine, which DeleteFile never deletes (use "
                                  L"DeleteFolder): \"C:\\windows\\\"",
         product(L"<DeleteFile Path=\"?WINDOWS?acme.ini\"/>")},
        {"DeleteFile with a wildcard", product(L"<DeleteFile Path=\"C:\\Acme\\*.txt\"/>"),
         command(L"DeleteFile") + L"\"Path\" holds a wildcard, but DeleteFile deletes one file by its name: "
                                  L"\"C:\\Acme\\*.txt\"",
         product(L"<DeleteFile Path=\"C:\\Acme\\a.txt\"/>")},
        {"DeleteFile with a one-character wildcard", product(L"<DeleteFile Path=\"C:\\Acme\\a?.txt\"/>"),
         command(L"DeleteFile") + L"\"Path\" holds a wildcard, but DeleteFile deletes one file by its name: "
                                  L"\"C:\\Acme\\a?.txt\"",
         product(L"<DeleteFile Path=\"C:\\Acme\\a1.txt\"/>")},
        {"program name with a folder", product(L"<KillApp ExeName=\"C:\\Acme\\acme.exe\"/>"),
         command(L"KillApp") + L"\"ExeName\" is \"C:\\Acme\\acme.exe\", but it is compared with a bare file name "
                               L"and never matches a path",
         product(L"<KillApp ExeName=\"acme.exe\"/>")},
        {"driver file name with a folder",
         product(L"<DeletePrinterDriver PrinterDriverName=\"Acme\" DriverFileName=\"C:\\x\\acme.dll\"/>"),
         command(L"DeletePrinterDriver") + L"\"DriverFileName\" is \"C:\\x\\acme.dll\", but it is compared with a "
                                           L"bare file name and never matches a path",
         product(L"<DeletePrinterDriver PrinterDriverName=\"Acme\" DriverFileName=\"acme.dll\"/>")},
        {"extension without its dot", product(L"<UnregisterShellExtension Extension=\"acme\" " + classId + L"/>"),
         command(L"UnregisterShellExtension") + L"\"Extension\" \"acme\" lacks its dot; write \".acme\"",
         product(L"<UnregisterShellExtension Extension=\".acme\" " + classId + L"/>")},
        {"extension with a backslash",
         product(L"<UnregisterDefaultProgram Extension=\".ac\\me\" DocumentName=\"Acme.Document\"/>"),
         command(L"UnregisterDefaultProgram") + L"\"Extension\" \".ac\\me\" holds a backslash, so it names no extension",
         product(L"<UnregisterDefaultProgram Extension=\".acme\" DocumentName=\"Acme.Document\"/>")},
        {"application name with a backslash",
         product(L"<UninstallOfficeAddin AppName=\"Word\\x\" ProgID=\"Acme.Addin\"/>"),
         command(L"UninstallOfficeAddin") + L"\"AppName\" \"Word\\x\" holds a backslash, so it names no application",
         product(L"<UninstallOfficeAddin AppName=\"Word\" ProgID=\"Acme.Addin\"/>")},
        {"KillApp that selects nothing", product(L"<KillApp ExeName=\"\"/>"),
         command(L"KillApp") + L"neither \"ExeFullPath\" nor \"ExeName\" names a program, so nothing is ended",
         product(L"<KillApp ExeFullPath=\"C:\\Acme\\acme.exe\"/>")},
        {"CloseApp that selects nothing", product(L"<CloseApp/>"),
         command(L"CloseApp") + L"neither \"WndClassName\" nor \"WndTitle\" names a window, so nothing is closed",
         product(L"<CloseApp WndTitle=\"Acme Writer\"/>")},
        {"processing instruction among the commands", product(L"<?acme remove?>"),
         L"Product 1 \"P\": a processing instruction between its commands is no command; the run logs \"Unknown "
         L"command\" for it",
         product(L"<!-- acme remove -->")},
        {"no product", Script(L"Check", L""),
         L"Root element \"QuorvexTool\": the script has no \"Product\" element, so a run does nothing",
         product(L"")},
        {"main product name too long", Script(std::wstring(256, L'n'), Product(L"P", L"")),
         L"Root element \"QuorvexTool\": \"MainProductName\" is longer than 255 characters and is cut there in the "
         L"prompts",
         Script(std::wstring(255, L'n'), Product(L"P", L""))},
    };
    ToolWorkspace workspace(CurrentTestName());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        workspace.writeScript(c.wrong);
        const ToolResult wrong = workspace.run(L"/check /q");
        EXPECT_EQ(wrong.exitCode, 2u);
        const Lines findings = FindingsOf(wrong.log);
        ASSERT_EQ(findings.size(), 1u) << ToUtf8(findings.empty() ? L"" : findings.back());
        EXPECT_EQ(findings[0], c.finding);

        workspace.writeScript(c.right);
        const ToolResult right = workspace.run(L"/check /q");
        EXPECT_EQ(right.exitCode, 0u);
        EXPECT_EQ(FindingsOf(right.log), Lines());
    }

    // A trailing comma in an extension list only ends it: a note, not a finding.
    workspace.writeScript(product(L"<DeleteFolder Path=\"C:\\Acme\" ExceptionExts=\".ini,.log,\"/>"));
    const ToolResult trailing = workspace.run(L"/check /q");
    EXPECT_EQ(trailing.exitCode, 0u);
    EXPECT_EQ(FindingsOf(trailing.log), (Lines{command(L"DeleteFolder") + L"\"ExceptionExts\" ends with a comma, "
                                                                           L"which only ends the list: every entry before "
                                                                           L"it is kept"}));
}

TEST(ScriptCheck, CleanScriptsGiveNoFinding)
{
    const std::wstring scripts[] = {SourceFile(L"tests\\script\\scripts\\clean.xml"),
                                    SourceFile(L"demo\\QuorvexTool.xml")};
    for (const std::wstring& script : scripts) {
        SCOPED_TRACE(ToUtf8(script));
        ToolWorkspace workspace(CurrentTestName());
        CopyFileOrFail(script, workspace.scriptPath());
        const ToolResult result = workspace.run(L"/check /q");
        EXPECT_EQ(result.exitCode, 0u);
        ASSERT_GE(result.log.size(), 4u);
        EXPECT_EQ(result.log[1], L"Checking script");
        EXPECT_EQ(FindingsOf(result.log), Lines());
        EXPECT_EQ(result.log[result.log.size() - 2], L"Check complete: 0 findings");
    }
}

TEST(ScriptCheck, MissingScriptIsUnusable)
{
    ToolWorkspace workspace(CurrentTestName());
    const ToolResult result = workspace.run(L"/check /q");
    EXPECT_EQ(result.exitCode, 1u);
    EXPECT_EQ(result.log, (Lines{L"Starting log...", L"Checking script",
                                 L"\tScript: \"" + workspace.scriptPath() + L"\" does not exist",
                                 L"Check complete: 1 finding", L"End of log"}));
}

TEST(ScriptCheck, ChangesNothingAndAsksNothingButTheSummary)
{
    ToolWorkspace workspace(CurrentTestName());
    const std::wstring target = workspace.folder() + L"target\\";
    CreateFolders(target + L"sub");
    WriteUtf8File(target + L"sub\\kept.txt", L"kept");
    WriteUtf8File(target + L"file.txt", L"kept");
    const std::wstring key = L"Software\\quorvex-tests\\" + CurrentTestName();
    DeleteRegTree(HKEY_CURRENT_USER, key);
    SetRegString(HKEY_CURRENT_USER, key, L"Value", L"kept");
    CreateRegKey(HKEY_CURRENT_USER, key + L"\\Child");
    const std::wstring marker = workspace.folder() + L"launched.exe.args";
    CopyFileOrFail(BuildBinFolder() + L"record_args.exe", workspace.folder() + L"launched.exe");
    const std::wstring runningName = L"checked-" + std::to_wstring(GetCurrentProcessId()) + L".exe";
    CopyFileOrFail(BuildBinFolder() + L"wait_program.exe", workspace.folder() + runningName);
    TestProcess running(L"\"" + workspace.folder() + runningName + L"\"");
    ASSERT_TRUE(running.started());

    workspace.writeScript(CheckedProduct(
        L"<CheckAppRunning Word=\"yes\"/>"
        L"<KillApp ExeName=\"" + runningName + L"\"/>"
        L"<LaunchExe CommandLine=\"&quot;" + workspace.folder() + L"launched.exe&quot; started\" NeedWait=\"yes\"/>"
        L"<DeleteFolder Path=\"" + target + L"sub\"/>"
        L"<DeleteFile Path=\"" + target + L"file.txt\"/>"
        L"<DeleteRegValue ValuePath=\"HKEY_CURRENT_USER\\" + key + L"\\Value\"/>"
        L"<DeleteRegKey KeyPath=\"HKEY_CURRENT_USER\\" + key + L"\"/>"
        L"<DeleteFolder Path=\"" + target + L"\" ExceptionExts=\"txt\"/>"));
    const ToolResult result = workspace.run(L"/check", {IDOK});

    EXPECT_EQ(result.exitCode, 2u);
    ASSERT_EQ(result.prompts.size(), 1u);
    EXPECT_EQ(result.prompts[0].caption, L"Check Quorvex Tool");
    EXPECT_NE(result.prompts[0].text.find(L"1 finding(s)"), std::wstring::npos) << ToUtf8(result.prompts[0].text);
    EXPECT_NE(result.prompts[0].text.find(workspace.logPath()), std::wstring::npos) << ToUtf8(result.prompts[0].text);
    EXPECT_EQ(FindingsOf(result.log),
              (Lines{L"Product 1 \"P\", command 8 (DeleteFolder): \"ExceptionExts\" entry \"txt\" lacks its dot and "
                     L"never matches; write \".txt\""}));

    EXPECT_TRUE(FileExists(target + L"sub\\kept.txt"));
    EXPECT_TRUE(FileExists(target + L"file.txt"));
    EXPECT_EQ(GetRegString(HKEY_CURRENT_USER, key, L"Value"), std::optional<std::wstring>(L"kept"));
    EXPECT_TRUE(RegKeyExists(HKEY_CURRENT_USER, key + L"\\Child"));
    EXPECT_TRUE(running.running());
    EXPECT_FALSE(FileExists(marker)) << "LaunchExe ran";
    DeleteRegTree(HKEY_CURRENT_USER, key);
}

TEST(ScriptCheck, HelpListsTheSwitchesAndExitCodesAndWritesNoLog)
{
    ToolWorkspace workspace(CurrentTestName());
    workspace.writeScript(CheckedProduct(L"<DeleteFolder Path=\"" + workspace.folder() + L"tmp\"/>"));
    // Without a console to write to, the help is a box.
    workspace.setStandardOutput(L"");
    const ToolResult result = workspace.run(L"/?", {IDOK});
    EXPECT_EQ(result.exitCode, 0u);
    EXPECT_FALSE(result.logExists);
    EXPECT_TRUE(FolderExists(workspace.tempFolder()));
    ASSERT_EQ(result.prompts.size(), 1u);
    for (const wchar_t* expected : {L"/q", L"/l", L"/check", L"/preview", L"/backup", L"/allusers", L"/?", L"\n0\t",
                                    L"\n1\t", L"\n2\t", L"\n3010\t", L"\n1641\t", L"\n1618\t", L"\n-1\t",
                                    L"\n1602\t", L"\n1603\t", L"\n1639\t"})
        EXPECT_NE(result.prompts[0].text.find(expected), std::wstring::npos) << ToUtf8(expected);
}
