// A preview on a seeded machine changes nothing, and lists exactly what the same script then
// changes in a real run.
#include "base/text.h"
#include "tests/changes/reg_exports.h"
#include "tests/files/file_fixtures.h"
#include "tests/process/process_support.h"
#include "tests/support/registry_fixture.h"
#include "tests/support/test_files.h"
#include "tests/support/tool_run.h"

#include <algorithm>
#include <map>
#include <regex>
#include <set>

#include <gtest/gtest.h>

namespace {

using Lines = std::vector<std::wstring>;
using Registry = std::map<std::wstring, std::map<std::wstring, std::wstring>>; // "32|key" -> values

const std::wstring SharedFiles = L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";
const std::wstring Approved = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved";

// Files and folders below the folder (folders with a trailing backslash) with their sizes.
void ListFiles(const std::wstring& folder, std::map<std::wstring, ULONGLONG>& out)
{
    WIN32_FIND_DATAW entry;
    const UniqueFindHandle find(FindFirstFileW((folder + L"*").c_str(), &entry));
    if (!find)
        return;
    do {
        const std::wstring name = entry.cFileName;
        if (name == L"." || name == L"..")
            continue;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            out[folder + name + L"\\"] = 0;
            ListFiles(folder + name + L"\\", out);
        } else {
            out[folder + name] = (static_cast<ULONGLONG>(entry.nFileSizeHigh) << 32) | entry.nFileSizeLow;
        }
    } while (FindNextFileW(find.get(), &entry));
}

std::wstring ViewTag(View view)
{
    return view == View::Wow64_64 ? L"64|" : L"32|";
}

std::wstring ViewText(const std::wstring& tag)
{
    return tag == L"64|" ? L" (64-bit view)" : L" (32-bit view)";
}

// A quoted name of an export ("a\\b") as it is (a\b).
std::wstring Unescaped(const std::wstring& quoted)
{
    std::wstring text;
    for (std::size_t i = 1; i + 1 < quoted.size(); ++i) {
        if (quoted[i] == L'\\')
            ++i;
        text.push_back(quoted[i]);
    }
    return text;
}

struct MachineState {
    std::map<std::wstring, ULONGLONG> files;
    Registry registry;
    Lines pending;
    std::map<std::wstring, bool> running; // the seeded programs and windows
    bool serverRegistered = false;

    bool operator==(const MachineState& other) const
    {
        return files == other.files && registry == other.registry && pending == other.pending &&
            running == other.running && serverRegistered == other.serverRegistered;
    }
};

// Lines compared without regard to case, process ids or a folder's trailing backslash.
std::wstring Normalized(const std::wstring& line)
{
    std::wstring text = std::regex_replace(line, std::wregex(L" \\(process id \\d+\\)"), L"");
    text = std::regex_replace(text, std::wregex(L"\\\\\""), L"\"");
    return FoldedCase(text);
}

std::multiset<std::wstring> NormalizedSet(const Lines& lines)
{
    std::multiset<std::wstring> set;
    for (const std::wstring& line : lines)
        set.insert(Normalized(line));
    return set;
}

class Preview : public testing::Test {
protected:
    void SetUp() override
    {
        clean();
        data = workspace.folder() + L"data\\";
        for (const wchar_t* file : {L"a.txt", L"sub\\b.lic", L"sub\\c.dat", L"keep\\k.txt", L"gone\\g.txt", L"held.dat"})
            SeedFile(data + file);
        SeedFile(single());
        SeedFile(shared(L"A"));
        SeedFile(shared(L"B"));
        CopyFileOrFail(TestProgram(L"wait_program.exe"), killTarget());
        CopyFileOrFail(TestProgram(L"record_args.exe"), launched());
        RegisterTestServerCopy(server());

        SetRegString(HKEY_CURRENT_USER, userKey() + L"\\Tree\\a\\b", L"v", L"1");
        CreateRegKey(HKEY_CURRENT_USER, userKey() + L"\\Tree\\c");
        SetRegString(HKEY_CURRENT_USER, userKey() + L"\\Values", L"v", L"gone");
        SetRegString(HKEY_CURRENT_USER, userKey() + L"\\Values", L"keep", L"stays");
        SetRegString(HKEY_LOCAL_MACHINE, machineKey() + L"\\Tree\\x", L"v", L"64", View::Wow64_64);
        SetRegString(HKEY_LOCAL_MACHINE, machineKey() + L"\\Tree\\y", L"v", L"32 stays");
        SetRegString(HKEY_LOCAL_MACHINE, uninstallEntry(), L"DisplayName", name);
        SetRegString(HKEY_CLASSES_ROOT, L"Installer\\Products\\" + name + L"P", L"ProductName", name);
        CreateRegKey(HKEY_CLASSES_ROOT, L"Installer\\Features\\" + name + L"P");
        SetRegString(HKEY_CLASSES_ROOT, L"Installer\\UpgradeCodes\\" + name + L"U", name + L"P", L"");
        SetRegDword(HKEY_LOCAL_MACHINE, SharedFileList, shared(L"A"), 2);
        SetRegDword(HKEY_LOCAL_MACHINE, SharedFileList, shared(L"B"), 1);
        // A shell extension on the document type, which the default program then takes away
        // whole, and an extension the document type took over from another.
        SetRegString(HKEY_CLASSES_ROOT, extension(1), L"", documentType());
        SetRegString(HKEY_CLASSES_ROOT, documentType() + L"\\shellex\\ContextMenuHandlers\\Ours", L"", classId());
        SetRegString(HKEY_CLASSES_ROOT, documentType() + L"\\shellex\\ContextMenuHandlers\\Other", L"", L"{other}");
        SetRegString(HKEY_CLASSES_ROOT, documentType() + L"\\shell\\open\\command", L"", L"product.exe");
        SetRegString(HKEY_CLASSES_ROOT, extension(2), L"", documentType());
        SetRegString(HKEY_CLASSES_ROOT, extension(2), L"PrevApp", L"QvxTests.Previous");
        for (View view : {View::Own, View::Wow64_64}) {
            SetRegString(HKEY_LOCAL_MACHINE, Approved, classId(), L"Our extension", view);
            SetRegString(HKEY_CLASSES_ROOT, L"CLSID\\" + classId() + L"\\InprocServer32", L"", L"ours.dll", view);
        }
    }
    void TearDown() override { clean(); }

    void clean() const
    {
        DeleteRegTree(HKEY_CURRENT_USER, userKey());
        DeleteRegTree(HKEY_CURRENT_USER, TestServerRegistrationKey(server()));
        DeleteRegTree(HKEY_LOCAL_MACHINE, machineKey());
        DeleteRegTree(HKEY_LOCAL_MACHINE, machineKey(), View::Wow64_64);
        DeleteRegTree(HKEY_LOCAL_MACHINE, uninstallEntry());
        for (const std::wstring& key : {L"Products\\" + name + L"P", L"Features\\" + name + L"P", L"UpgradeCodes\\" + name + L"U"})
            DeleteRegTree(HKEY_CLASSES_ROOT, L"Installer\\" + key);
        DeleteRegistryValue(HKEY_LOCAL_MACHINE, SharedFileList, shared(L"A"));
        DeleteRegistryValue(HKEY_LOCAL_MACHINE, SharedFileList, shared(L"B"));
        for (const std::wstring& key : {extension(1), extension(2), documentType()})
            DeleteRegTree(HKEY_CLASSES_ROOT, key);
        for (View view : {View::Own, View::Wow64_64}) {
            DeleteRegistryValue(HKEY_LOCAL_MACHINE, Approved, classId(), view);
            DeleteRegTree(HKEY_CLASSES_ROOT, L"CLSID\\" + classId(), view);
        }
    }

    std::wstring userKey() const { return L"Software\\QuorvexTests\\" + name; }
    std::wstring machineKey() const { return L"SOFTWARE\\QuorvexTests\\" + name; }
    std::wstring uninstallEntry() const { return L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + name + L"-entry"; }
    std::wstring single() const { return workspace.folder() + L"single.txt"; }
    std::wstring shared(const wchar_t* letter) const { return workspace.folder() + L"shared" + letter + L".dll"; }
    std::wstring killTarget() const { return workspace.folder() + name + L"-kill.exe"; }
    std::wstring launched() const { return workspace.folder() + L"launched.exe"; }
    // A registered copy of the test server: its registration key goes when it is unregistered.
    std::wstring server() const { return workspace.folder() + name + L"-server.dll"; }
    std::wstring extension(int n) const { return L".qvx" + name + L"-" + std::to_wstring(n); }
    std::wstring documentType() const { return L"QvxTests." + name + L".Document"; }
    std::wstring classId() const { return L"{" + name + L"}"; }

    std::wstring script() const
    {
        const std::wstring commands =
            L"<CheckAppRunning Word=\"yes\"/>"
            L"<CloseApp WndTitle=\"" + name + L"-title\"/>"
            L"<KillApp ExeName=\"" + name + L"-kill.exe\"/>"
            L"<LaunchExe CommandLine=\"&quot;" + launched() + L"&quot; one\" NeedWait=\"yes\"/>"
            L"<UnregisterDll DllPath=\"" + server() + L"\"/>"
            L"<DeleteFolder Path=\"" + data + L"\" ExceptionExts=\".lic\" ExceptionPath=\"" + data + L"keep\"/>"
            L"<DeleteFile Path=\"" + single() + L"\"/>"
            L"<RemoveSharedFile Path=\"" + shared(L"A") + L"\"/>"
            L"<RemoveSharedFile Path=\"" + shared(L"B") + L"\"/>"
            L"<DeleteRegKey KeyPath=\"HKEY_CURRENT_USER\\" + userKey() + L"\\Tree\"/>"
            L"<DeleteRegKey KeyPath=\"HKEY_LOCAL_MACHINE\\" + machineKey() + L"\\Tree\" RegView64=\"yes\"/>"
            L"<DeleteRegValue ValuePath=\"HKEY_CURRENT_USER\\" + userKey() + L"\\Values\\v\"/>"
            L"<RemoveUninstallReg DisplayName=\"" + name + L"\"/>"
            L"<RemoveMsiReg ProductName=\"" + name + L"\"/>"
            L"<UnregisterShellExtension Extension=\"" + extension(1) + L"\" ShellExtClsid=\"" + classId() + L"\"/>"
            L"<UnregisterDefaultProgram Extension=\"" + extension(2) + L"\" DocumentName=\"" + documentType() + L"\"/>";
        return Script(L"Acme Writer", Product(L"P", commands));
    }

    MachineState snapshot() const
    {
        MachineState state;
        ListFiles(data, state.files);
        for (const std::wstring& file : {single(), shared(L"A"), shared(L"B"), launched() + L".args"})
            if (FileExists(file))
                state.files[file] = 0;
        const ExportedKey keys[] = {
            {L"HKEY_CURRENT_USER\\" + userKey(), View::Own},
            {L"HKEY_LOCAL_MACHINE\\" + machineKey(), View::Own},
            {L"HKEY_LOCAL_MACHINE\\" + machineKey(), View::Wow64_64},
            {L"HKEY_LOCAL_MACHINE\\" + uninstallEntry(), View::Own},
            {L"HKEY_CLASSES_ROOT\\Installer\\Products\\" + name + L"P", View::Wow64_64},
            {L"HKEY_CLASSES_ROOT\\Installer\\Features\\" + name + L"P", View::Wow64_64},
            {L"HKEY_CLASSES_ROOT\\Installer\\UpgradeCodes\\" + name + L"U", View::Wow64_64},
            {SharedFiles, View::Own},
            {L"HKEY_CLASSES_ROOT\\" + extension(1), View::Own},
            {L"HKEY_CLASSES_ROOT\\" + extension(2), View::Own},
            {L"HKEY_CLASSES_ROOT\\" + documentType(), View::Own},
            {L"HKEY_LOCAL_MACHINE\\" + Approved, View::Own},
            {L"HKEY_LOCAL_MACHINE\\" + Approved, View::Wow64_64},
            {L"HKEY_CLASSES_ROOT\\CLSID\\" + classId(), View::Own},
            {L"HKEY_CLASSES_ROOT\\CLSID\\" + classId(), View::Wow64_64},
        };
        for (const auto& key : keys)
            for (const auto& [path, values] : ParseExport(ExportedTree(key.key, key.view, workspace.folder())))
                state.registry[ViewTag(key.view) + path] = values;
        state.pending = PendingDeletions();
        state.serverRegistered = RegKeyExists(HKEY_CURRENT_USER, TestServerRegistrationKey(server()));
        state.running = {{L"kill target", killProcess.running()},
                         {L"window", window.running()},
                         {L"word", FindWindowW(L"OpusApp", (name + L"-word").c_str()) != nullptr}};
        return state;
    }

    // The lines a preview must give for what the real run changed between the two states.
    Lines changedObjects(const MachineState& before, const MachineState& after) const
    {
        Lines lines;
        for (const auto& [path, size] : before.files)
            if (after.files.count(path) == 0)
                lines.push_back((path.back() == L'\\' ? L"\tWould remove folder: \"" : L"\tWould delete file: \"") + path + L"\"");
        for (const std::wstring& queued : after.pending)
            if (std::find(before.pending.begin(), before.pending.end(), queued) == before.pending.end())
                lines.push_back(L"\tIn use, would be deleted at the restart: \"" + queued.substr(4) + L"\"");

        // Each removed key whose parent stays is the root of a removed tree.
        std::map<std::wstring, int> trees;
        for (const auto& [key, values] : before.registry) {
            if (after.registry.count(key) != 0)
                continue;
            std::wstring root = key;
            while (before.registry.count(root.substr(0, root.rfind(L'\\'))) != 0 &&
                   after.registry.count(root.substr(0, root.rfind(L'\\'))) == 0)
                root = root.substr(0, root.rfind(L'\\'));
            ++trees[root];
        }
        for (const auto& [root, keys] : trees)
            lines.push_back(L"\tWould delete key tree: \"" + root.substr(3) + L"\"" + ViewText(root.substr(0, 3)) + L", " +
                            std::to_wstring(keys) + (keys == 1 ? L" key" : L" keys"));
        for (const auto& [key, values] : before.registry) {
            const auto kept = after.registry.find(key);
            if (kept == after.registry.end())
                continue;
            for (const auto& [valueName, line] : values) {
                const auto now = kept->second.find(valueName);
                const std::wstring value = key.substr(3) + L"\\" + (valueName == L"@" ? L"" : Unescaped(valueName));
                if (now == kept->second.end())
                    lines.push_back(L"\tWould delete value: \"" + value + L"\"" + ViewText(key.substr(0, 3)) +
                                    (valueName == L"@" ? L", the key's default value" : L""));
                else if (now->second != line && key.find(L"SharedDLLs") == std::wstring::npos)
                    lines.push_back(L"\tWould set value: \"" + value + L"\"" + ViewText(key.substr(0, 3)) +
                                    (valueName == L"@" ? L", the key's default value" : L""));
            }
        }
        return lines;
    }

    const std::wstring name = CurrentTestName();
    ToolWorkspace workspace{name};
    std::wstring data;
    TestProcess killProcess;
    TestProcess window;
};

TEST_F(Preview, ListsExactlyWhatTheRunThenChangesAndChangesNothing)
{
    killProcess = TestProcess(L"\"" + killTarget() + L"\" 60000");
    window = OpenTestWindow(name + L"-class", name + L"-title");
    TestProcess word = OpenTestWindow(L"OpusApp", name + L"-word");
    HeldFile held(data + L"held.dat");
    ASSERT_TRUE(held.held());
    workspace.writeScript(script());

    const MachineState before = snapshot();
    ASSERT_TRUE(before.serverRegistered);
    const ToolResult preview = workspace.run(L"/preview", {IDYES, IDOK});
    // A program or regsvr32 that the preview started would have left its mark by the time it ends.
    EXPECT_TRUE(WaitFor([] { return !ProcessRuns(L"launched.exe") && !ProcessRuns(L"regsvr32.exe"); }, 10000));
    EXPECT_TRUE(before == snapshot()) << "the preview changed the machine";
    EXPECT_EQ(preview.exitCode, 0u);
    ASSERT_EQ(preview.prompts.size(), 2u);
    EXPECT_NE(preview.prompts[0].text.find(L"Preview: nothing will be changed."), std::wstring::npos);
    EXPECT_EQ(preview.prompts[1].text, L"Preview complete: nothing was changed. The log lists what a real run would "
                                       L"remove.\n\nThe log is " + workspace.logPath());
    ASSERT_GE(preview.log.size(), 2u);
    EXPECT_EQ(preview.log[1], L"Preview: nothing is changed; under each command are the objects a real run would change");

    // The real run: Ignore at the running-application check, No to the restart offer.
    const ToolResult real = workspace.run(L"", {IDYES, IDIGNORE, IDNO});
    EXPECT_EQ(real.exitCode, 3010u);
    ASSERT_EQ(real.prompts.size(), 3u);
    EXPECT_NE(real.prompts[1].text.find(L"Microsoft Word"), std::wstring::npos);
    const MachineState after = snapshot();
    EXPECT_TRUE(FileExists(launched() + L".args"));
    EXPECT_FALSE(after.running.at(L"kill target"));
    EXPECT_FALSE(after.running.at(L"window"));
    EXPECT_NE(std::find(real.log.begin(), real.log.end(), L"\tUnregistered Dll: \"" + server() + L"\""), real.log.end());
    EXPECT_FALSE(after.serverRegistered);
    EXPECT_EQ(GetRegDword(HKEY_LOCAL_MACHINE, SharedFileList, shared(L"A")), 1u);

    Lines expected = changedObjects(before, after);
    // The handler goes with the shell extension's command, the rest of its document type with the
    // default program's.
    const std::wstring documentTree = L"\tWould delete key tree: \"HKEY_CLASSES_ROOT\\" + documentType() + L"\"";
    const auto whole = std::find(expected.begin(), expected.end(), documentTree + L" (32-bit view), 8 keys");
    ASSERT_NE(whole, expected.end());
    *whole = documentTree + L" (32-bit view), 7 keys";
    expected.push_back(L"\tWould delete key tree: \"HKEY_CLASSES_ROOT\\" + documentType() +
                       L"\\shellex\\ContextMenuHandlers\\Ours\" (32-bit view), 1 key");
    expected.push_back(L"\tWould ask to close: Microsoft Word");
    expected.push_back(L"\tWould close window: class \"" + name + L"-class\", title \"" + name +
                       L"-title\", and end its process if it does not close");
    expected.push_back(L"\tWould end process: \"" + name + L"-kill.exe\"");
    expected.push_back(L"\tWould start: \"\"" + launched() + L"\" one\"");
    expected.push_back(L"\tWould unregister DLL: \"" + server() + L"\" with \"C:\\windows\\system32\\regsvr32.exe\" /u /s \"" +
                       server() + L"\"");
    expected.push_back(L"\tWould lower the shared count of \"" + shared(L"A") + L"\" to 1 (32-bit view)");
    // The product's value goes from its upgrade code first, then the key it leaves empty.
    expected.push_back(L"\tWould delete value: \"HKEY_CLASSES_ROOT\\Installer\\UpgradeCodes\\" + name + L"U\\" + name +
                       L"P\" (64-bit view)");
    // The shared count's value goes, and the file goes with it.
    for (const std::wstring& kept : {data + L"sub\\b.lic", data + L"sub\\", data + L"keep\\"})
        expected.push_back(L"\tKept: \"" + kept + L"\"");
    // The folder that keeps files is not queued: no restart could remove it.
    expected.push_back(L"\tFolder tree: 3 files and 1 folders would be deleted, 1 only at the restart, 3 kept");

    Lines listed;
    for (const std::wstring& line : preview.log)
        if (line.compare(0, 1, L"\t") == 0)
            listed.push_back(line);
    EXPECT_EQ(NormalizedSet(listed), NormalizedSet(expected));
}

// The preview judges each command against what the commands before it would have done: a process
// ended lets go of its files, a running program's image is held, a count lowered once is lower
// the second time, a value deleted once is not there the second time, and what is not there is
// not listed. The refusals are listed as they are.
TEST_F(Preview, SeesWhatEarlierCommandsWouldDo)
{
    const std::wstring running = data + L"sub\\" + name + L"-running.exe";
    CopyFileOrFail(TestProgram(L"wait_program.exe"), running);
    TestProcess program(L"\"" + running + L"\" 60000");
    HeldFile held(data + L"held.dat");
    ASSERT_TRUE(held.held());
    SetRegDword(HKEY_LOCAL_MACHINE, SharedFileList, shared(L"A"), 2);
    const std::wstring missing = workspace.folder() + L"no-such-folder\\";
    const std::wstring refusals =
        L"<DeleteFolder Path=\"C:\\windows\"/><DeleteFolder Path=\"C:\\\"/>"
        L"<DeleteRegKey KeyPath=\"HKEY_CURRENT_USER\\Software\"/><UnregisterDll DllPath=\"C:\\a&quot;b.dll\"/>";
    // Gone by then: a folder the tree's deletion removed whole, and a file in it.
    const std::wstring goneEarlier =
        L"<DeleteFile Path=\"" + data + L"gone\\g.txt\"/><DeleteFolder Path=\"" + data + L"gone\\\"/>";
    const std::wstring absent = goneEarlier + L"<DeleteFile Path=\"" + missing + L"x.txt\"/><DeleteFolder Path=\"" +
                                missing + L"\"/><RemoveSharedFile Path=\"" + missing + L"x.dll\"/>";
    workspace.writeScript(Script(L"Acme Writer", Product(L"P",
        L"<KillApp ExeName=\"hold_file.exe\"/><DeleteFile Path=\"" + data + L"held.dat\"/>"
        L"<RemoveSharedFile Path=\"" + shared(L"A") + L"\"/><RemoveSharedFile Path=\"" + shared(L"A") + L"\"/>"
        L"<DeleteRegValue ValuePath=\"HKEY_CURRENT_USER\\" + userKey() + L"\\Values\\v\"/>"
        L"<DeleteRegValue ValuePath=\"HKEY_CURRENT_USER\\" + userKey() + L"\\Values\\v\"/>"
        L"<DeleteFolder Path=\"" + data + L"\"/>" + refusals + absent)));

    const MachineState before = snapshot();
    const ToolResult preview = workspace.run(L"/preview /q");
    EXPECT_TRUE(before == snapshot()) << "the preview changed the machine";
    EXPECT_EQ(preview.exitCode, 0u);
    const ToolResult real = workspace.run(L"/q");
    const MachineState after = snapshot();
    EXPECT_EQ(real.exitCode, 1603u) << "the refusals make the run incomplete";
    EXPECT_FALSE(FileExists(data + L"held.dat")) << "the ended holder let go of it";
    EXPECT_TRUE(FileExists(running)) << "the running program's image waits for the restart";
    EXPECT_FALSE(FileExists(shared(L"A")));

    Lines expected = changedObjects(before, after);
    expected.push_back(L"\tWould end process: \"hold_file.exe\"");
    expected.push_back(L"\tWould lower the shared count of \"" + shared(L"A") + L"\" to 1 (32-bit view)");
    expected.push_back(L"\tFolder tree: 5 files and 2 folders would be deleted, 3 only at the restart, 0 kept");
    for (const wchar_t* refusal : {L"\t\tProtected folder cannot be deleted: \"C:\\windows\\\"",
                                        L"\t\tRoot folder cannot be deleted: \"C:\\\"",
                                        L"\tRegkey cannot be deleted: \"HKEY_CURRENT_USER\\Software\" (refused: it holds keys of the system's)",
                                        L"\tDll cannot be unregistered: \"C:\\a\"b.dll\""})
        expected.push_back(refusal);
    Lines listed;
    for (const std::wstring& line : preview.log)
        if (line.compare(0, 1, L"\t") == 0)
            listed.push_back(line);
    EXPECT_EQ(NormalizedSet(listed), NormalizedSet(expected));
    program.kill();
}

} // namespace
