// DeleteTextConverter, UninstallIEIntegration and UninstallWordPerfectAddin through the real
// executable, checked in the prefix's registry.
#include "tests/support/registry_fixture.h"
#include "tests/support/test_files.h"
#include "tests/support/tool_run.h"

#include <gtest/gtest.h>

#include <cwctype>

namespace {

const std::wstring Converters = L"SOFTWARE\\Microsoft\\Shared Tools\\Text Converters\\Import\\";
const std::wstring MenuExt = L"Software\\Microsoft\\Internet Explorer\\MenuExt\\";

std::wstring Upper(std::wstring text)
{
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towupper(c));
    return text;
}

std::wstring ThirdParty(int version)
{
    return L"Software\\Corel\\WordPerfect\\" + std::to_wstring(version) + L"\\Third Party";
}

// A string value written with exactly this text, without a terminator.
void SetUnterminated(const std::wstring& key, const std::wstring& name, const std::wstring& text)
{
    SetRegBytes(HKEY_CURRENT_USER, key, name, REG_SZ, text.data(), static_cast<DWORD>(text.size() * sizeof(wchar_t)));
}

void SetTyped(const std::wstring& key, const std::wstring& name, DWORD type, const std::wstring& text)
{
    SetRegBytes(HKEY_CURRENT_USER, key, name, type, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

// Keys named after the test: converters and menu extensions "<test>-<n>", WordPerfect values
// whose names hold the test's name. The WordPerfect version keys are shared with nothing else.
class ApplicationRegistration : public testing::Test {
protected:
    void SetUp() override { clean(); }
    void TearDown() override { clean(); }

    std::wstring entry(int n) const { return name + L"-" + std::to_wstring(n); }
    std::wstring addinValue(int version) const { return L"DLL" + name + L"-" + std::to_wstring(version); }

    ToolResult run(const ToolWorkspace& workspace, const std::wstring& commands) const
    {
        workspace.writeScript(Script(L"Demo", Product(L"P", commands)));
        return workspace.run(L"/q");
    }

    const std::wstring name = CurrentTestName();

private:
    void clean() const
    {
        for (int n = 1; n <= 4; ++n)
            for (View view : {View::Own, View::Wow64_64})
                DeleteRegTree(HKEY_LOCAL_MACHINE, Converters + entry(n), view);
        for (int n = 1; n <= 4; ++n)
            DeleteRegTree(HKEY_CURRENT_USER, MenuExt + entry(n));
        for (int version = 0; version <= 20; ++version) {
            const UniqueRegKey key = OpenRegKey(HKEY_CURRENT_USER, ThirdParty(version), KEY_ALL_ACCESS);
            if (!key)
                continue;
            // Only this test's values: collected first, since deleting shifts the indexes.
            std::vector<std::wstring> ours;
            wchar_t valueName[16384];
            for (DWORD index = 0;; ++index) {
                DWORD length = 16384;
                if (RegEnumValueW(key.get(), index, valueName, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                    break;
                if (std::wstring(valueName, length).find(name) != std::wstring::npos)
                    ours.emplace_back(valueName, length);
            }
            for (const std::wstring& value : ours)
                RegDeleteValueW(key.get(), value.c_str());
        }
    }
};

} // namespace

TEST_F(ApplicationRegistration, ConverterAndMenuExtensionKeysAreDeletedStrictlyBelowTheirLists)
{
    SetRegString(HKEY_LOCAL_MACHINE, Converters + entry(1) + L"\\Options", L"Path", L"conv.cnv");
    SetRegString(HKEY_LOCAL_MACHINE, Converters + entry(1), L"Name", L"64-bit copy", View::Wow64_64);
    SetRegString(HKEY_LOCAL_MACHINE, Converters + entry(2), L"Name", L"another converter");
    SetRegString(HKEY_CURRENT_USER, MenuExt + entry(1), L"", L"res://menu.htm");
    SetRegString(HKEY_CURRENT_USER, MenuExt + entry(2), L"", L"another menu");
    const std::wstring tooLong(300, L'x');
    const std::wstring odd[] = {L"", L"\\" + entry(2), entry(2) + L"\\", L"x\\\\" + entry(2), tooLong};

    std::wstring commands = L"<DeleteTextConverter productname=\"" + entry(1) + L"\"/>"
                            L"<DeleteTextConverter ProductName=\"" + entry(1) + L"\"/>"
                            L"<UninstallIEIntegration MENUEXTNAME=\"" + entry(1) + L"\"/>"
                            L"<UninstallIEIntegration MenuExtName=\"" + entry(1) + L"\"/>"
                            L"<DeleteTextConverter/><UninstallIEIntegration/>";
    std::vector<std::wstring> expected = {
        L"Command: DeleteTextConverter",
        L"\tDeleted Text Converter: \"" + Converters + entry(1) + L"\"",
        L"Command: DeleteTextConverter",
        L"Command: UninstallIEIntegration",
        L"\tDeleted IE MenuExt: \"" + MenuExt + entry(1) + L"\"",
        L"Command: UninstallIEIntegration",
        L"Command: DeleteTextConverter",
        L"Command: UninstallIEIntegration",
    };
    for (const std::wstring& text : odd) {
        commands += L"<DeleteTextConverter ProductName=\"" + text + L"\"/><UninstallIEIntegration MenuExtName=\"" + text + L"\"/>";
        expected.push_back(L"Command: DeleteTextConverter");
        expected.push_back(L"Command: UninstallIEIntegration");
    }

    const ToolWorkspace workspace(name);
    const ToolResult result = run(workspace, commands);
    EXPECT_EQ(result.log, RunLogOf(expected));
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, Converters + entry(1)));
    EXPECT_EQ(GetRegString(HKEY_LOCAL_MACHINE, Converters + entry(1), L"Name", View::Wow64_64), L"64-bit copy");
    EXPECT_EQ(GetRegString(HKEY_LOCAL_MACHINE, Converters + entry(2), L"Name"), L"another converter");
    EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, MenuExt + entry(1)));
    EXPECT_EQ(GetRegString(HKEY_CURRENT_USER, MenuExt + entry(2), L""), L"another menu");
}

TEST_F(ApplicationRegistration, WordPerfectAddinEntriesAreMatchedByNameAndStringData)
{
    const ToolWorkspace workspace(name);
    const std::wstring path = workspace.tempFolder() + name + L".dll";
    const std::wstring key = ThirdParty(12);
    // Tagged a, b, c... so that the registry's order of names is the order written here.
    const auto value = [&](const wchar_t* prefix, const wchar_t* tag) { return prefix + name + L"-" + tag; };
    const std::wstring longName = value(L"DLL", L"h") + std::wstring(256, L'n');
    SetRegString(HKEY_CURRENT_USER, key, value(L"dll", L"a"), Upper(path));
    SetRegString(HKEY_CURRENT_USER, key, value(L"DLL", L"b"), path);
    SetRegString(HKEY_CURRENT_USER, key, value(L"DLL", L"c"), path + L"x");
    SetTyped(key, value(L"DLL", L"d"), REG_EXPAND_SZ, path);
    SetTyped(key, value(L"DLL", L"e"), REG_BINARY, path);
    SetTyped(key, value(L"DLL", L"f"), REG_MULTI_SZ, path + L'\0');
    SetUnterminated(key, value(L"DLL", L"g"), path);
    // Too large for the name or the data buffer: passed over, and the values after them still seen.
    SetRegString(HKEY_CURRENT_USER, key, longName, path);
    SetRegString(HKEY_CURRENT_USER, key, value(L"DLL", L"i"), path + std::wstring(300, L' '));
    SetRegString(HKEY_CURRENT_USER, key, value(L"Dll", L"j"), path);
    SetRegString(HKEY_CURRENT_USER, key, value(L"NotDLL", L"k"), path);
    for (int version : {11, 13, 14})
        SetRegString(HKEY_CURRENT_USER, ThirdParty(version), value(L"DLL", L"v"), path);

    // The path's placeholder is expanded (the run's temporary folder); versions 12 and 13 only.
    const ToolResult result =
        run(workspace, L"<UninstallWordPerfectAddin AddinPath=\"?TEMP?" + name + L".dll\" minwpver=\"12\"/>");
    EXPECT_EQ(result.log, RunLogOf({
                              L"Command: UninstallWordPerfectAddin",
                              L"\tDeleted WordPerfect addin: \"" + value(L"dll", L"a") + L"\"",
                              L"\tDeleted WordPerfect addin: \"" + value(L"DLL", L"b") + L"\"",
                              L"\tDeleted WordPerfect addin: \"" + value(L"DLL", L"d") + L"\"",
                              L"\tDeleted WordPerfect addin: \"" + value(L"DLL", L"g") + L"\"",
                              L"\tDeleted WordPerfect addin: \"" + value(L"Dll", L"j") + L"\"",
                              L"\tDeleted WordPerfect addin: \"" + value(L"DLL", L"v") + L"\"",
                          }));
    const UniqueRegKey third = OpenRegKey(HKEY_CURRENT_USER, key, KEY_READ);
    for (const std::wstring& kept : {value(L"DLL", L"c"), value(L"DLL", L"e"), value(L"DLL", L"f"), longName,
                                     value(L"DLL", L"i"), value(L"NotDLL", L"k")})
        EXPECT_EQ(RegQueryValueExW(third.get(), kept.c_str(), nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS)
            << ToUtf8(kept);
    EXPECT_TRUE(GetRegString(HKEY_CURRENT_USER, ThirdParty(11), value(L"DLL", L"v")));
    EXPECT_FALSE(GetRegString(HKEY_CURRENT_USER, ThirdParty(13), value(L"DLL", L"v")));
    EXPECT_TRUE(GetRegString(HKEY_CURRENT_USER, ThirdParty(14), value(L"DLL", L"v")));
}

TEST_F(ApplicationRegistration, WordPerfectVersionRangeDefaultsAndRefusals)
{
    const ToolWorkspace workspace(name);
    const std::wstring path = workspace.tempFolder() + name + L".dll";
    const int versions[] = {8, 9, 12, 13, 14};
    for (int version : versions)
        SetRegString(HKEY_CURRENT_USER, ThirdParty(version), addinValue(version), path);
    // Never matched: the placeholder cannot be resolved, so the text is not compared as written.
    SetRegString(HKEY_CURRENT_USER, ThirdParty(12), addinValue(0), L"?INSTALLPATH?" + name + L".dll");

    const std::wstring command = L"<UninstallWordPerfectAddin AddinPath=\"?TEMP?" + name + L".dll\"";
    const wchar_t* refused[] = {
        L" MinWPVer=\"1\" MaxWPVer=\"1001\"",         // 1,001 versions
        L" MinWPVer=\"9\" MaxWPVer=\"4294967308\"",   // does not fit an int (and is 12 modulo 2^32)
        L" MinWPVer=\"-2147483649\" MaxWPVer=\"12\"", // nor does this
        L" MinWPVer=\"13\" MaxWPVer=\"12\"",          // an empty range
    };
    std::wstring commands = L"<UninstallWordPerfectAddin AddinPath=\"?INSTALLPATH?" + name + L".dll\"/>";
    std::vector<std::wstring> expected = {L"Command: UninstallWordPerfectAddin"};
    for (const wchar_t* range : refused) {
        commands += command + range + L"/>";
        expected.push_back(L"Command: UninstallWordPerfectAddin");
    }
    const auto deleted = [&](int version) {
        return L"\tDeleted WordPerfect addin: \"" + addinValue(version) + L"\"";
    };
    commands += command + L"/>";                                            // 9 to 13
    commands += command + L" MinWPVer=\"none\" MaxWPVer=\" 8th\"/>";        // 0 to 8
    commands += command + L" MinWPVer=\"1\" MaxWPVer=\"1000\"/>";           // 1,000 versions
    for (const std::vector<int>& lines : {std::vector<int>{9, 12, 13}, {8}, {14}}) {
        expected.push_back(L"Command: UninstallWordPerfectAddin");
        for (int version : lines)
            expected.push_back(deleted(version));
    }

    const ToolResult result = run(workspace, commands);
    EXPECT_EQ(result.log, RunLogOf(expected));
    for (int version : versions)
        EXPECT_FALSE(GetRegString(HKEY_CURRENT_USER, ThirdParty(version), addinValue(version))) << version;
    EXPECT_TRUE(GetRegString(HKEY_CURRENT_USER, ThirdParty(12), addinValue(0)));
}
