// Scripts that would make the parser read other files or expand entities without bound are
// refused before any command runs.
#include "tests/support/test_files.h"
#include "tests/support/tool_run.h"

#include <gtest/gtest.h>

using Lines = std::vector<std::wstring>;

namespace {

// Ten levels of ten references each: 10^10 copies of "lol" if the parser expanded them.
std::wstring EntityBomb()
{
    std::wstring declarations = L"<!ENTITY e0 \"lol\">\n";
    for (int level = 1; level <= 10; ++level) {
        std::wstring text;
        for (int i = 0; i < 10; ++i)
            text += L"&e" + std::to_wstring(level - 1) + L";";
        declarations += L"<!ENTITY e" + std::to_wstring(level) + L" \"" + text + L"\">\n";
    }
    return declarations;
}

} // namespace

TEST(ScriptSafety, ScriptsWithADocumentTypeAreRefused)
{
    ToolWorkspace workspace(CurrentTestName());
    const std::wstring secret = workspace.folder() + L"secret.txt";
    const std::wstring target = workspace.folder() + L"target.txt";
    const std::wstring secretUrl = L"file:///" + WithForwardSlashes(secret);
    struct Case {
        const char* name;
        std::wstring declarations;
        std::wstring productName;
    } cases[] = {
        {"external entity", L"<!ENTITY secret SYSTEM \"" + secretUrl + L"\">", L"&secret;"},
        {"external parameter entity", L"<!ENTITY % outside SYSTEM \"" + secretUrl + L"\"> %outside;", L"P"},
        {"entity bomb", EntityBomb(), L"&e10;"},
        {"plain document type", L"", L"P"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteUtf8File(secret, L"SECRET");
        WriteUtf8File(target, L"must stay");
        workspace.writeScript(L"<?xml version=\"1.0\"?>\n<!DOCTYPE QuorvexTool [\n" + c.declarations + L"\n]>\n" +
                              L"<QuorvexTool MainProductName=\"" + c.productName + L"\"><Product ProductName=\"" +
                              c.productName + L"\"><DeleteFile Path=\"" + target + L"\"/></Product></QuorvexTool>\n");
        const DWORD started = GetTickCount();
        const ToolResult result = workspace.run(L"/q", {}, 60000);
        EXPECT_FALSE(result.timedOut);
        EXPECT_LT(GetTickCount() - started, 30000u);
        EXPECT_EQ(result.exitCode, 1u);
        // The parser's own refusal, or ours of the DTD that it let through, with its reason.
        ASSERT_EQ(result.log.size(), 4u);
        EXPECT_EQ(result.log[1], L"Error: Cannot load config file");
        EXPECT_EQ(result.log[2].rfind(L"Error: ", 0), 0u);
        EXPECT_EQ(result.log[3], L"End of log");
        EXPECT_TRUE(FileExists(target));
    }
}
