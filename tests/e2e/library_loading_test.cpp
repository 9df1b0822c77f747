// Which libraries a run of the real tool has loaded: the shell's and the common controls' only
// once something needs them. The tool starts parent_modules.exe (LaunchExe with NeedWait) at the
// point of the run to be seen, and that program writes the tool's loaded modules.
//
// Under Wine the parser's own libraries load the shell: msxml3 loads urlmon, which imports
// shell32. A run that needs no shell folder then has it loaded all the same, so there the shell
// counts as the tool's only where urlmon is not loaded; the common controls nothing else loads.
#include "base/text.h"
#include "tests/support/test_files.h"
#include "tests/support/tool_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

bool Loaded(const std::wstring& modules, const wchar_t* library)
{
    return modules.find(FoldedCase(library) + L"\n") != std::wstring::npos;
}

struct LoadingCase {
    const wchar_t* what;
    std::wstring commandsBefore; // run before the modules are written
    bool quiet;
    bool shellLoaded;
    bool commonControlsLoaded;
};

} // namespace

TEST(LibraryLoading, ShellAndCommonControlsLoadOnlyWhenARunNeedsThem)
{
    const LoadingCase cases[] = {
        {L"a quiet run that needs neither", L"", true, false, false},
        {L"a placeholder asks the shell", L"<DeleteFile Path=\"?APPDATA?QuorvexLoadingTest\\absent.txt\"/>", true, true,
         false},
        {L"the progress dialog", L"", false, false, true},
    };
    for (const LoadingCase& c : cases) {
        SCOPED_TRACE(ToUtf8(c.what));
        const ToolWorkspace workspace(CurrentTestName());
        const std::wstring program = workspace.folder() + L"parent_modules.exe";
        CopyFileOrFail(BuildBinFolder() + L"parent_modules.exe", program);
        workspace.writeScript(Script(L"P", Product(L"P", c.commandsBefore + L"<LaunchExe CommandLine=\"" + program +
                                                             L"\" NeedWait=\"yes\"/>")));
        const ToolResult result = c.quiet ? workspace.run(L"/q") : workspace.run(L"", {IDYES, IDOK});
        EXPECT_EQ(result.exitCode, 0u);
        const std::wstring modules = DecodeUtf16(ReadFileBytes(program + L".modules"));
        ASSERT_TRUE(Loaded(modules, L"QuorvexTool.exe")) << ToUtf8(modules);
        const bool parserLoadsShell = Loaded(modules, L"urlmon.dll");
        if (c.shellLoaded || !parserLoadsShell) {
            EXPECT_EQ(Loaded(modules, L"shell32.dll"), c.shellLoaded) << ToUtf8(modules);
        }
        EXPECT_EQ(Loaded(modules, L"comctl32.dll"), c.commonControlsLoaded) << ToUtf8(modules);
    }
}
