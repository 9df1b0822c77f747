// RemoveEnvironmentEntry through the real executable, on variables named after the test in the
// user's and the machine's environment, and on the machine's Path with an entry of the test's.
#include "tests/changes/reg_exports.h"
#include "tests/system/restore_backup.h"
#include "tests/support/registry_fixture.h"
#include "tests/support/test_files.h"
#include "tests/support/tool_run.h"

#include <gtest/gtest.h>

namespace {

const std::wstring UserEnvironment = L"Environment";
const std::wstring MachineEnvironment = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";

struct TypedText {
    DWORD type;
    std::wstring text;
    bool operator==(const TypedText& other) const { return type == other.type && text == other.text; }
};

std::optional<TypedText> ReadTyped(HKEY root, const std::wstring& key, const std::wstring& name)
{
    const UniqueRegKey opened = OpenRegKey(root, key, KEY_QUERY_VALUE, View::Wow64_64);
    DWORD type = 0;
    DWORD size = 0;
    if (!opened || RegQueryValueExW(opened.get(), name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return std::nullopt;
    std::wstring text(size / sizeof(wchar_t), L'\0');
    RegQueryValueExW(opened.get(), name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&text[0]), &size);
    while (!text.empty() && text.back() == L'\0')
        text.pop_back();
    return TypedText{type, text};
}

void WriteTyped(HKEY root, const std::wstring& key, const std::wstring& name, const TypedText& value)
{
    SetRegBytes(root, key, name, value.type, value.text.c_str(),
                static_cast<DWORD>((value.text.size() + 1) * sizeof(wchar_t)), View::Wow64_64);
}

class EnvironmentCommand : public testing::Test {
protected:
    void SetUp() override { clean(); }
    void TearDown() override { clean(); }

    std::wstring variable(int n) const { return L"QVX_" + name + L"_" + std::to_wstring(n); }
    std::wstring folder(const std::wstring& leaf) const { return L"C:\\qvx-" + name + L"\\" + leaf; }

    ToolResult run(const std::wstring& commands, const std::wstring& switches = L"/q") const
    {
        workspace.writeScript(Script(L"Demo", Product(L"P", commands)));
        return workspace.run(switches);
    }
    std::wstring remove(int n, const std::wstring& entry, const std::wstring& scope) const
    {
        return L"<RemoveEnvironmentEntry Name=\"" + variable(n) + L"\"" +
               (entry.empty() ? L"" : L" Entry=\"" + entry + L"\"") + L" Scope=\"" + scope + L"\"/>";
    }

    const std::wstring name = CurrentTestName();
    ToolWorkspace workspace{name};
    std::optional<TypedText> path = ReadTyped(HKEY_LOCAL_MACHINE, MachineEnvironment, L"Path");

private:
    void clean() const
    {
        for (int n = 1; n <= 6; ++n) {
            DeleteRegistryValue(HKEY_CURRENT_USER, UserEnvironment, variable(n));
            DeleteRegistryValue(HKEY_LOCAL_MACHINE, MachineEnvironment, variable(n), View::Wow64_64);
        }
    }
};

} // namespace

TEST_F(EnvironmentCommand, EntriesAreRemovedInEveryFormAndVariablesOfTheProductDeleted)
{
    // The entry as written and expanded, with and without its backslash, in any letter case.
    WriteTyped(HKEY_CURRENT_USER, UserEnvironment, variable(1),
               {REG_EXPAND_SZ, L"C:\\qvx\\a;%SystemDrive%\\qvx-" + name + L"\\bin\\;C:\\qvx\\c;c:\\QVX-" + name + L"\\BIN"});
    WriteTyped(HKEY_CURRENT_USER, UserEnvironment, variable(2), {REG_SZ, folder(L"bin")});
    WriteTyped(HKEY_LOCAL_MACHINE, MachineEnvironment, variable(3), {REG_SZ, L"product"});
    WriteTyped(HKEY_LOCAL_MACHINE, MachineEnvironment, variable(4), {REG_SZ, L"C:\\qvx\\a"});
    WriteTyped(HKEY_CURRENT_USER, UserEnvironment, variable(6), {REG_SZ, L"kept"});

    const ToolResult result = run(remove(1, folder(L"bin"), L"user") + remove(2, folder(L"bin"), L"User") +
                                  remove(3, L"", L"machine") + remove(4, folder(L"bin"), L"machine") +
                                  remove(5, L"", L"machine") + remove(6, L"", L"users") +
                                  L"<RemoveEnvironmentEntry Name=\"" + variable(4) + L"\"/>");
    EXPECT_EQ(result.exitCode, 0u);
    const std::wstring entry = L"\"" + folder(L"bin") + L"\"";
    EXPECT_EQ(result.log, RunLogOf({
                              L"Command: RemoveEnvironmentEntry",
                              L"\tRemoved environment entry: " + entry + L" from \"" + variable(1) + L"\"",
                              L"Command: RemoveEnvironmentEntry",
                              L"\tRemoved environment entry: " + entry + L" from \"" + variable(2) + L"\"",
                              L"Command: RemoveEnvironmentEntry",
                              L"\tDeleted environment variable: \"" + variable(3) + L"\"",
                              L"Command: RemoveEnvironmentEntry",
                              L"\tEnvironment entry cannot be removed: " + entry + L" from \"" + variable(4) + L"\"",
                              L"Command: RemoveEnvironmentEntry",
                              L"\tEnvironment variable cannot be deleted: \"" + variable(5) + L"\"",
                              L"Command: RemoveEnvironmentEntry",
                              L"Command: RemoveEnvironmentEntry",
                              L"\tDeleted environment variable: \"" + variable(4) + L"\"",
                          }));
    EXPECT_EQ(ReadTyped(HKEY_CURRENT_USER, UserEnvironment, variable(1)),
              (TypedText{REG_EXPAND_SZ, L"C:\\qvx\\a;C:\\qvx\\c"}));
    EXPECT_FALSE(ReadTyped(HKEY_CURRENT_USER, UserEnvironment, variable(2))); // its only entry: it goes
    EXPECT_FALSE(ReadTyped(HKEY_LOCAL_MACHINE, MachineEnvironment, variable(3)));
    EXPECT_FALSE(ReadTyped(HKEY_LOCAL_MACHINE, MachineEnvironment, variable(4)));
    EXPECT_EQ(ReadTyped(HKEY_CURRENT_USER, UserEnvironment, variable(6)), (TypedText{REG_SZ, L"kept"}));
}

TEST_F(EnvironmentCommand, AnEntryOfTheMachinesPathGoesAndThePathIsAsBefore)
{
    ASSERT_TRUE(path);
    const TypedText original = *path;
    WriteTyped(HKEY_LOCAL_MACHINE, MachineEnvironment, L"Path", {original.type, original.text + L";" + folder(L"bin")});
    const ToolResult result =
        run(L"<RemoveEnvironmentEntry Name=\"Path\" Entry=\"" + folder(L"bin") + L"\"/>");
    const std::optional<TypedText> after = ReadTyped(HKEY_LOCAL_MACHINE, MachineEnvironment, L"Path");
    WriteTyped(HKEY_LOCAL_MACHINE, MachineEnvironment, L"Path", original);
    EXPECT_EQ(result.exitCode, 0u);
    EXPECT_EQ(after, original);
}

TEST_F(EnvironmentCommand, APlaceholderInTheEntryIsExpanded)
{
    const std::wstring windows = L"C:\\windows\\";
    WriteTyped(HKEY_CURRENT_USER, UserEnvironment, variable(1), {REG_SZ, L"a;" + windows + L"qvx-" + name + L";b"});
    const ToolResult result = run(remove(1, L"?WINDOWS?qvx-" + name, L"user"));
    EXPECT_EQ(result.exitCode, 0u);
    EXPECT_EQ(ReadTyped(HKEY_CURRENT_USER, UserEnvironment, variable(1)), (TypedText{REG_SZ, L"a;b"}));
}

TEST_F(EnvironmentCommand, APreviewListsTheChangeAndABackupPutsTheOldValueBack)
{
    const TypedText list{REG_EXPAND_SZ, L"C:\\qvx\\a;" + folder(L"bin")};
    WriteTyped(HKEY_CURRENT_USER, UserEnvironment, variable(1), list);
    WriteTyped(HKEY_CURRENT_USER, UserEnvironment, variable(2), {REG_SZ, L"product"});
    const std::wstring commands = remove(1, folder(L"bin"), L"user") + remove(2, L"", L"user");

    const ToolResult preview = run(commands, L"/q /preview");
    EXPECT_EQ(preview.exitCode, 0u);
    EXPECT_EQ(std::vector<std::wstring>(preview.log.begin() + 4, preview.log.end() - 1),
              (std::vector<std::wstring>{
                  L"Command: RemoveEnvironmentEntry",
                  L"\tWould set value: \"HKEY_CURRENT_USER\\Environment\\" + variable(1) + L"\" (32-bit view)",
                  L"Command: RemoveEnvironmentEntry",
                  L"\tWould delete value: \"HKEY_CURRENT_USER\\Environment\\" + variable(2) + L"\" (32-bit view)",
              }));
    EXPECT_EQ(ReadTyped(HKEY_CURRENT_USER, UserEnvironment, variable(1)), list);

    const ToolResult backup = run(commands, L"/q /backup");
    EXPECT_EQ(backup.exitCode, 0u);
    EXPECT_EQ(ReadTyped(HKEY_CURRENT_USER, UserEnvironment, variable(1)), (TypedText{REG_EXPAND_SZ, L"C:\\qvx\\a"}));
    ASSERT_EQ(RunRestoreOf(backup), 0u);
    EXPECT_EQ(ReadTyped(HKEY_CURRENT_USER, UserEnvironment, variable(1)), list);
    EXPECT_EQ(ReadTyped(HKEY_CURRENT_USER, UserEnvironment, variable(2)), (TypedText{REG_SZ, L"product"}));
}
