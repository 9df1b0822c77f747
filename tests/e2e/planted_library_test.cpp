// Libraries planted beside a program under the names of system libraries. Wine takes a library
// from the program's folder only where it is told to prefer "native" ones. It reads
// WINEDLLOVERRIDES from the Unix environment a process starts with, which a Windows program
// cannot set for its child, so the preference is set the other way Wine offers: per program, in
// HKCU\Software\Wine\AppDefaults\<program>\DllOverrides.
//
// What Wine can show: a program that loads these libraries by name takes the planted ones, and
// with the tool's restricted search it takes none; the tool's parser and the libraries below it
// come from the system folder. What it cannot: Wine's own system libraries import version, imm32,
// shlwapi and uxtheme, so with the preference Wine loads planted ones of those names when the
// program starts, before any statement of it runs (and the program then fails in them). On
// Windows imm32 and shlwapi are known DLLs, never looked for beside a program; uxtheme is loaded
// on demand, after the tool's first statement has restricted the search; and the tool imports
// known DLLs only (see the import-table test).
#include "tests/support/registry_fixture.h"
#include "tests/support/test_files.h"
#include "tests/support/test_processes.h"
#include "tests/support/tool_run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Names = std::vector<std::wstring>;

namespace {

const Names Planted = {L"version.dll", L"uxtheme.dll", L"msxml3.dll", L"urlmon.dll",
                       L"wininet.dll", L"shlwapi.dll", L"imm32.dll"};
// The ones the tool loads only once it runs, under Wine: the parser and the libraries it imports.
const Names LoadedWhileTheToolRuns = {L"msxml3.dll", L"urlmon.dll", L"wininet.dll"};

// Copies the marker library into the folder under every planted name.
void Plant(const std::wstring& folder)
{
    for (const std::wstring& name : Planted) {
        CopyFileOrFail(BuildBinFolder() + L"planted_library.dll", folder + name);
        DeleteFileW((folder + name + L".loaded").c_str());
    }
}

// The planted libraries in the folder that were loaded; their markers are removed.
Names LoadedFrom(const std::wstring& folder)
{
    Names loaded;
    for (const std::wstring& name : Planted) {
        const std::wstring marker = folder + name + L".loaded";
        if (FileExists(marker))
            loaded.push_back(name);
        DeleteFileW(marker.c_str());
    }
    return loaded;
}

// Wine prefers native libraries of these names for programs of this file name, while it lives.
class PreferNative {
public:
    PreferNative(const std::wstring& exeName, const Names& libraries) : key_(L"Software\\Wine\\AppDefaults\\" + exeName)
    {
        for (const std::wstring& library : libraries)
            SetRegString(HKEY_CURRENT_USER, key_ + L"\\DllOverrides", library.substr(0, library.size() - 4),
                         L"native,builtin");
    }
    ~PreferNative() { DeleteRegTree(HKEY_CURRENT_USER, key_); }
    PreferNative(const PreferNative&) = delete;
    PreferNative& operator=(const PreferNative&) = delete;

private:
    std::wstring key_;
};

} // namespace

TEST(PlantedLibrary, LoadsByNameComeFromTheSystemFolderOnceTheSearchIsRestricted)
{
    const std::wstring folder = L"C:\\quorvex-tests\\" + CurrentTestName() + L"\\";
    RemoveFolderTree(folder.substr(0, folder.size() - 1));
    CreateFolders(folder);
    Plant(folder);
    // A program name of this test's own: the preference is per program name, for the whole prefix.
    const std::wstring loaderName = L"load-" + std::to_wstring(GetCurrentProcessId()) + L".exe";
    CopyFileOrFail(BuildBinFolder() + L"load_libraries.exe", folder + loaderName);
    const PreferNative preferNative(loaderName, Planted);
    std::wstring names;
    for (const std::wstring& name : Planted)
        names += L" " + name;

    const TestProcess plain(L"\"" + folder + loaderName + L"\"" + names);
    ASSERT_TRUE(plain.endsWithin(30000));
    EXPECT_EQ(LoadedFrom(folder), Planted) << "in this setting Wine does not load planted libraries at all";

    const TestProcess restricted(L"\"" + folder + loaderName + L"\" --restricted" + names);
    ASSERT_TRUE(restricted.endsWithin(30000));
    EXPECT_EQ(LoadedFrom(folder), Names());
}

TEST(PlantedLibrary, TheToolLoadsNoneWhileItRuns)
{
    const std::wstring toolName = L"Planted-" + std::to_wstring(GetCurrentProcessId()) + L".exe";
    ToolWorkspace workspace(CurrentTestName(), toolName);
    Plant(workspace.folder());
    const PreferNative preferNative(toolName, LoadedWhileTheToolRuns);

    // Quiet with the log's viewer, and with its prompts and progress dialog.
    const std::wstring target = workspace.folder() + L"target.dat";
    for (const wchar_t* switches : {L"/q /l", L""}) {
        SCOPED_TRACE(ToUtf8(switches));
        WriteFileBytes(target, "target");
        workspace.writeScript(Script(L"Demo", Product(L"P", L"<DeleteFile Path=\"" + target + L"\"/>")));
        const bool quiet = *switches != L'\0';
        const ToolResult result = workspace.run(switches, quiet ? std::vector<int>{} : std::vector<int>{IDYES, IDOK});
        EXPECT_EQ(result.exitCode, 0u);
        EXPECT_EQ(result.log, RunLogOf({L"Command: DeleteFile", L"\t\tDeleted File: \"" + target + L"\""}));
        EXPECT_FALSE(FileExists(target));
        EXPECT_EQ(LoadedFrom(workspace.folder()), Names());
    }
}
