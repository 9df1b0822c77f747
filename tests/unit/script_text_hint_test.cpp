#include "script/script_text_hint.h"
#include "tests/support/test_files.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace {

std::string Utf16(const std::string& ascii, bool bigEndian)
{
    std::string bytes = bigEndian ? std::string("\xFE\xFF", 2) : std::string("\xFF\xFE", 2);
    for (const char c : ascii) {
        const char pair[2] = {bigEndian ? '\0' : c, bigEndian ? c : '\0'};
        bytes.append(pair, 2);
    }
    return bytes;
}

} // namespace

TEST(ScriptTextHint, SeesAnElementInAnyCaseAndEncodingWithinTheFirstMebibyte)
{
    wchar_t temp[MAX_PATH] = {};
    ASSERT_NE(GetTempPathW(MAX_PATH, temp), 0u);
    const std::wstring path = std::wstring(temp) + L"quorvex-script-hint.xml";
    const std::string script = "<?xml version=\"1.0\"?><QuorvexTool><Product><DeleteFolder Path=\"C:\\x\"/></Product></QuorvexTool>";
    const std::string inValue = "<QuorvexTool><Product><DeleteFile Path=\"C:\\DeleteFolder\"/></Product></QuorvexTool>";
    struct Case {
        const char* what;
        std::string bytes;
        bool seen;
    } cases[] = {
        {"UTF-8", script, true},
        {"another letter case", "<qt><DELETEFOLDER Path=\"C:\\x\"/></qt>", true},
        {"UTF-16, little-endian", Utf16(script, false), true},
        {"UTF-16, big-endian", Utf16(script, true), true},
        {"the name only in a value", inValue, false},
        {"beyond the first mebibyte", "<!--" + std::string(1024 * 1024, 'x') + "-->" + script, false},
        {"an empty file", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFileBytes(path, c.bytes);
        EXPECT_EQ(ScriptTextMayHoldElement(path, "DeleteFolder"), c.seen);
    }
    DeleteFileW(path.c_str());
    EXPECT_FALSE(ScriptTextMayHoldElement(path, "DeleteFolder"));
}
