// UnregisterShellExtension and UnregisterDefaultProgram through the real executable, checked in
// the prefix's HKEY_CLASSES_ROOT (class keys in both views) and the machine's approval list.
#include "base/text.h"
#include "tests/support/registry_fixture.h"
#include "tests/support/test_files.h"
#include "tests/support/tool_run.h"

#include <gtest/gtest.h>

#include <cwctype>

namespace {

const std::wstring Approved = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved";
const std::wstring FileExts = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\";
const std::wstring Handlers = L"\\shellex\\ContextMenuHandlers\\";
// Everyone may do anything with the key but delete it.
const wchar_t* const LockedDacl = L"D:(D;;SD;;;WD)(A;;KA;;;WD)";

std::wstring Lower(std::wstring text)
{
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

std::optional<std::wstring> Optional(const wchar_t* text)
{
    return text ? std::optional<std::wstring>(text) : std::nullopt;
}

// Every key a test seeds is named after the test: extensions ".qvx<test>-<n>", types
// "QvxTests.<test>.<n>", classes "{<test>-<n>}", programs "qvx<test>-<n>.exe".
class ShellRegistration : public testing::Test {
protected:
    void SetUp() override { clean(); }
    void TearDown() override { clean(); }

    std::wstring extension(int n) const { return L".qvx" + name + L"-" + std::to_wstring(n); }
    std::wstring type(const std::wstring& n) const { return L"QvxTests." + name + L"." + n; }
    std::wstring classId(int n) const { return L"{" + name + L"-" + std::to_wstring(n) + L"}"; }
    std::wstring program(int n) const { return L"qvx" + name + L"-" + std::to_wstring(n) + L".exe"; }

    // A context-menu handler below an HKEY_CLASSES_ROOT key, pointing at a class.
    void addHandler(const std::wstring& key, const std::wstring& handler, const std::wstring& target) const
    {
        SetRegString(HKEY_CLASSES_ROOT, key + Handlers + handler, L"", target);
    }
    bool hasHandler(const std::wstring& key, const std::wstring& handler) const
    {
        return RegKeyExists(HKEY_CLASSES_ROOT, key + Handlers + handler);
    }

    ToolResult run(const std::wstring& commands) const
    {
        ToolWorkspace workspace(name);
        workspace.writeScript(Script(L"Demo", Product(L"P", commands)));
        return workspace.run(L"/q");
    }

    // Runs the command with each pair of texts as "Extension" and the other attribute, and with
    // one of the usable pair missing: every one must end after its "Command:" line.
    using TextPairs = std::vector<std::pair<std::wstring, std::wstring>>;
    void expectEachEndsAfterItsCommandLine(const std::wstring& command, const std::wstring& other,
                                           const std::pair<std::wstring, std::wstring>& usable,
                                           const TextPairs& texts) const
    {
        const auto element = [&](const std::wstring& attributes) { return L"<" + command + attributes + L"/>"; };
        std::wstring commands =
            element(L" Extension=\"" + usable.first + L"\"") + element(L" " + other + L"=\"" + usable.second + L"\"");
        for (const auto& [extensionText, otherText] : texts)
            commands += element(L" Extension=\"" + extensionText + L"\" " + other + L"=\"" + otherText + L"\"");
        EXPECT_EQ(run(commands).log, RunLogOf(std::vector<std::wstring>(texts.size() + 2, L"Command: " + command)));
    }

    const std::wstring name = CurrentTestName();

private:
    void clean() const
    {
        for (int n = 1; n <= 8; ++n) {
            DeleteRegTree(HKEY_CLASSES_ROOT, extension(n));
            DeleteRegTree(HKEY_CLASSES_ROOT, L"Applications\\" + program(n));
            DeleteRegTree(HKEY_CURRENT_USER, FileExts + extension(n));
            for (View view : {View::Own, View::Wow64_64}) {
                DeleteRegTree(HKEY_CLASSES_ROOT, L"CLSID\\" + classId(n), view);
                DeleteRegistryValue(HKEY_LOCAL_MACHINE, Approved, classId(n), view);
            }
        }
        if (RegKeyExists(HKEY_CLASSES_ROOT, type(L"2") + Handlers + L"Held"))
            SetKeyDacl(HKEY_CLASSES_ROOT, type(L"2") + Handlers + L"Held", L"D:(A;;KA;;;WD)");
        for (const wchar_t* n : {L"1", L"2", L"3", L"4", L"5", L"6", L"7", L"8", L"Current", L"Prev", L"Other"})
            DeleteRegTree(HKEY_CLASSES_ROOT, type(n));
    }
};

} // namespace

TEST_F(ShellRegistration, ShellExtensionIsRemovedFromTheCurrentVersionTheChosenProgramTheApprovalAndTheClass)
{
    const std::wstring ours = classId(1);
    const std::wstring theirs = classId(2);
    SetRegString(HKEY_CLASSES_ROOT, extension(1), L"", type(L"1"));
    SetRegString(HKEY_CLASSES_ROOT, type(L"1") + L"\\CurVer", L"", type(L"Current"));
    // The file type has a current version: its own handlers are not the ones the shell uses.
    addHandler(type(L"1"), L"Ours", ours);
    addHandler(type(L"Current"), L"Any name", Lower(ours));
    addHandler(type(L"Current"), L"Another", ours);
    addHandler(type(L"Current"), ours, theirs); // named after our class, but another program's
    addHandler(type(L"Current"), L"Theirs", theirs);
    SetRegString(HKEY_CURRENT_USER, FileExts + extension(1), L"Application", program(1));
    addHandler(L"Applications\\" + program(1), L"Ours", ours);
    addHandler(L"Applications\\" + program(1), L"Theirs", theirs);
    for (View view : {View::Own, View::Wow64_64}) {
        SetRegString(HKEY_LOCAL_MACHINE, Approved, ours, L"Our extension", view);
        SetRegString(HKEY_LOCAL_MACHINE, Approved, theirs, L"Their extension", view);
        SetRegString(HKEY_CLASSES_ROOT, L"CLSID\\" + ours + L"\\InprocServer32", L"", L"ours.dll", view);
        SetRegString(HKEY_CLASSES_ROOT, L"CLSID\\" + theirs + L"\\InprocServer32", L"", L"theirs.dll", view);
    }

    // Attribute names in any letter case, as for every command.
    const std::wstring command =
        L"<UnregisterShellExtension EXTENSION=\"" + extension(1) + L"\" shellextclsid=\"" + ours + L"\"/>";
    const ToolResult result = run(command + command);
    EXPECT_EQ(result.log, RunLogOf({
                              L"Command: UnregisterShellExtension",
                              L"\tDeleting ContextMenuHandlers from \"" + type(L"Current") + L"\"",
                              L"\t\tRegKey deleted from ContextMenuHandlers: \"Another\"",
                              L"\t\tRegKey deleted from ContextMenuHandlers: \"Any name\"",
                              L"\tDeleting ContextMenuHandlers from \"Applications\\" + program(1) + L"\"",
                              L"\t\tRegKey deleted from ContextMenuHandlers: \"Ours\"",
                              L"\tRegValue deleted from Approved: \"" + ours + L"\"",
                              L"\tRegValue deleted from Approved (64 bit): \"" + ours + L"\"",
                              L"\tRegKey deleted from CLSID: \"CLSID\\" + ours + L"\"",
                              L"\tRegKey deleted from CLSID (64 bit): \"CLSID\\" + ours + L"\"",
                              L"Command: UnregisterShellExtension",
                              L"\tDeleting ContextMenuHandlers from \"" + type(L"Current") + L"\"",
                              L"\tDeleting ContextMenuHandlers from \"Applications\\" + program(1) + L"\"",
                          }));
    EXPECT_TRUE(hasHandler(type(L"1"), L"Ours")) << "the file type's own handlers are left alone";
    EXPECT_FALSE(hasHandler(type(L"Current"), L"Any name"));
    EXPECT_FALSE(hasHandler(type(L"Current"), L"Another"));
    EXPECT_TRUE(hasHandler(type(L"Current"), ours));
    EXPECT_TRUE(hasHandler(type(L"Current"), L"Theirs"));
    EXPECT_FALSE(hasHandler(L"Applications\\" + program(1), L"Ours"));
    EXPECT_TRUE(hasHandler(L"Applications\\" + program(1), L"Theirs"));
    for (View view : {View::Own, View::Wow64_64}) {
        EXPECT_FALSE(GetRegString(HKEY_LOCAL_MACHINE, Approved, ours, view));
        EXPECT_EQ(GetRegString(HKEY_LOCAL_MACHINE, Approved, theirs, view), L"Their extension");
        EXPECT_FALSE(RegKeyExists(HKEY_CLASSES_ROOT, L"CLSID\\" + ours, view));
        EXPECT_EQ(GetRegString(HKEY_CLASSES_ROOT, L"CLSID\\" + theirs + L"\\InprocServer32", L"", view), L"theirs.dll");
    }
    EXPECT_EQ(GetRegString(HKEY_CLASSES_ROOT, extension(1), L""), type(L"1"));
}

TEST_F(ShellRegistration, ShellExtensionFallsBackToTheFileTypeAndPassesOverWhatItCannotUse)
{
    const std::wstring ours = classId(1);
    struct Case {
        const wchar_t* fileType; // the extension's default value; null: none
        const wchar_t* curVer;   // the file type's current version; null: none
    };
    // An empty, unusable or missing current version leaves the file type's own handlers to clean.
    const Case cases[] = {
        {L"2", nullptr}, {L"3", L""}, {L"4", L"QvxTests.missing.type"}, {L"5", L"\\"}, {L"6", L"x\\"},
    };
    std::vector<std::wstring> expected = {L"Command: UnregisterShellExtension"};
    std::wstring commands;
    for (const Case& c : cases) {
        const int n = std::stoi(c.fileType);
        SetRegString(HKEY_CLASSES_ROOT, extension(n), L"", type(c.fileType));
        if (c.curVer)
            SetRegString(HKEY_CLASSES_ROOT, type(c.fileType) + L"\\CurVer", L"", c.curVer);
        addHandler(type(c.fileType), L"Ours", ours);
        if (!commands.empty())
            expected.push_back(L"Command: UnregisterShellExtension");
        expected.push_back(L"\tDeleting ContextMenuHandlers from \"" + type(c.fileType) + L"\"");
        expected.push_back(L"\t\tRegKey deleted from ContextMenuHandlers: \"Ours\"");
        commands += L"<UnregisterShellExtension Extension=\"" + extension(n) + L"\" ShellExtCLSID=\"" + ours + L"\"/>";
    }
    // A handler that cannot be deleted (it has a child, and it cannot be opened to delete that)
    // is passed over; the handlers after it are still removed.
    addHandler(type(L"2"), L"Held\\Inner", L"");
    addHandler(type(L"2"), L"Held", ours);
    SetKeyDacl(HKEY_CLASSES_ROOT, type(L"2") + Handlers + L"Held", LockedDacl);
    addHandler(type(L"2"), L"Next", ours);
    expected.insert(expected.begin() + 2, L"\t\tRegKey deleted from ContextMenuHandlers: \"Next\"");
    // An empty file type and none at all; an empty program, and one that would leave a doubled
    // backslash after "Applications".
    SetRegString(HKEY_CLASSES_ROOT, extension(7), L"", L"");
    SetRegString(HKEY_CURRENT_USER, FileExts + extension(7), L"Application", L"");
    CreateRegKey(HKEY_CLASSES_ROOT, extension(8));
    SetRegString(HKEY_CURRENT_USER, FileExts + extension(8), L"Application", L"\\" + program(8));
    addHandler(L"Applications\\" + program(8), L"Ours", ours);
    for (const std::wstring& odd : {extension(7), extension(8)}) {
        expected.push_back(L"Command: UnregisterShellExtension");
        commands += L"<UnregisterShellExtension Extension=\"" + odd + L"\" ShellExtCLSID=\"" + ours + L"\"/>";
    }

    const ToolResult result = run(commands);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.log, RunLogOf(expected));
    EXPECT_TRUE(hasHandler(type(L"2"), L"Held"));
    EXPECT_FALSE(hasHandler(type(L"2"), L"Next"));
    for (const Case& c : cases)
        EXPECT_FALSE(hasHandler(type(c.fileType), L"Ours")) << ToUtf8(c.fileType);
    EXPECT_TRUE(hasHandler(L"Applications\\" + program(8), L"Ours"));
}

TEST_F(ShellRegistration, ShellExtensionWithUnusableAttributesEndsAfterItsCommandLine)
{
    // Each of these would name HKEY_CLASSES_ROOT itself, CLSID as a whole, or a key cut short.
    SetRegString(HKEY_CLASSES_ROOT, extension(1), L"", type(L"1"));
    addHandler(type(L"1"), L"Empty target", L"");
    addHandler(type(L"1"), L"Ours", classId(1));
    for (View view : {View::Own, View::Wow64_64})
        SetRegString(HKEY_CLASSES_ROOT, L"CLSID\\" + classId(1), L"", L"ours", view);
    const std::wstring tooLong(250, L'x');
    const TextPairs attributes = {
        {L"", classId(1)},
        {L"\\" + extension(1), classId(1)},
        {extension(1) + L"\\", classId(1)},
        {extension(1), L""},
        {extension(1), L"\\" + classId(1)},
        {extension(1), classId(1) + L"\\"},
        {extension(1), L"x\\\\" + classId(1)},
        {extension(1), tooLong},
        {tooLong + tooLong, classId(1)},
    };
    expectEachEndsAfterItsCommandLine(L"UnregisterShellExtension", L"ShellExtCLSID", {extension(1), classId(1)},
                                      attributes);
    EXPECT_TRUE(hasHandler(type(L"1"), L"Empty target"));
    EXPECT_TRUE(hasHandler(type(L"1"), L"Ours"));
    for (View view : {View::Own, View::Wow64_64})
        EXPECT_TRUE(RegKeyExists(HKEY_CLASSES_ROOT, L"CLSID\\" + classId(1), view));
}

TEST_F(ShellRegistration, DefaultProgramGivesTheExtensionBackAndDeletesTheDocumentType)
{
    const std::wstring document = type(L"1");
    struct Case {
        const wchar_t* defaultValue; // null: none
        const wchar_t* prevApp;      // null: none
        const wchar_t* defaultAfter; // null: none
        const wchar_t* prevAppAfter; // null: none
        std::vector<const wchar_t*> lines;
    };
    const std::wstring otherType = type(L"Other");
    const std::wstring prevType = type(L"Prev");
    const std::wstring documentUpper = [&] {
        std::wstring upper = document;
        for (wchar_t& c : upper)
            c = static_cast<wchar_t>(std::towupper(c));
        return upper;
    }();
    const std::wstring documentLower = Lower(document);
    const Case cases[] = {
        // Another program's extension, whatever it took it over from; the document type still goes.
        {otherType.c_str(), prevType.c_str(), otherType.c_str(), prevType.c_str(), {}},
        // Taken over from another program: given back, and the record of it removed.
        {documentUpper.c_str(), prevType.c_str(), prevType.c_str(), nullptr,
         {L"\tDefault value of \"%s\" RegKey is set to its PrevApp value", L"\tPrevApp value of \"%s\" RegKey deleted"}},
        // The product's own extension: left without a program.
        {document.c_str(), nullptr, nullptr, nullptr, {L"\tDefault value of \"%s\" RegKey deleted"}},
        // Another program took it over from the product: it keeps it, the record of the product goes.
        {otherType.c_str(), documentLower.c_str(), otherType.c_str(), nullptr, {L"\tPrevApp value of \"%s\" RegKey deleted"}},
        {nullptr, document.c_str(), nullptr, nullptr, {L"\tPrevApp value of \"%s\" RegKey deleted"}},
        // A missing extension.
        {nullptr, nullptr, nullptr, nullptr, {}},
    };
    SetRegString(HKEY_CLASSES_ROOT, otherType + L"\\shell\\open\\command", L"", L"other.exe \"%1\"");
    SetRegString(HKEY_CLASSES_ROOT, document + L"\\shell\\open\\command", L"", L"product.exe \"%1\"");
    std::wstring commands;
    std::vector<std::wstring> expected;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const std::wstring ext = extension(static_cast<int>(i) + 1);
        if (c.defaultValue)
            SetRegString(HKEY_CLASSES_ROOT, ext, L"", c.defaultValue);
        if (c.prevApp)
            SetRegString(HKEY_CLASSES_ROOT, ext, L"PrevApp", c.prevApp);
        if (c.defaultValue || c.prevApp)
            SetRegString(HKEY_CLASSES_ROOT, ext, L"Content Type", L"text/x-qvx");
        commands += L"<UnregisterDefaultProgram extension=\"" + ext + L"\" DOCUMENTNAME=\"" + document + L"\"/>";
        expected.push_back(L"Command: UnregisterDefaultProgram");
        for (const wchar_t* line : c.lines)
            expected.push_back(FormatText(line, {ext}));
        // The document type is there for the first command only.
        if (i == 0)
            expected.push_back(L"\tDeleted DocumentName: \"" + document + L"\"");
    }

    const ToolResult result = run(commands);
    EXPECT_EQ(result.log, RunLogOf(expected));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const std::wstring ext = extension(static_cast<int>(i) + 1);
        SCOPED_TRACE(ToUtf8(ext));
        EXPECT_EQ(GetRegString(HKEY_CLASSES_ROOT, ext, L""), Optional(c.defaultAfter));
        EXPECT_EQ(GetRegString(HKEY_CLASSES_ROOT, ext, L"PrevApp"), Optional(c.prevAppAfter));
        if (c.defaultValue || c.prevApp) {
            EXPECT_EQ(GetRegString(HKEY_CLASSES_ROOT, ext, L"Content Type"), L"text/x-qvx");
        }
    }
    EXPECT_FALSE(RegKeyExists(HKEY_CLASSES_ROOT, document));
    EXPECT_TRUE(RegKeyExists(HKEY_CLASSES_ROOT, otherType + L"\\shell\\open\\command")) << "another program's type";
}

TEST_F(ShellRegistration, DefaultProgramGivesTheExtensionToItsPreviousDocumentTypeWithoutPrevApp)
{
    const std::wstring document = type(L"1");
    const std::wstring previous = type(L"Prev");
    SetRegString(HKEY_CLASSES_ROOT, previous + L"\\shell\\open\\command", L"", L"viewer.exe \"%1\"");
    // Still the product's: given to the previous type. A PrevApp value comes first. Another
    // program's: left alone. A previous type that is no longer registered: left without one.
    SetRegString(HKEY_CLASSES_ROOT, extension(1), L"", document);
    SetRegString(HKEY_CLASSES_ROOT, extension(2), L"", document);
    SetRegString(HKEY_CLASSES_ROOT, extension(2), L"PrevApp", type(L"Other"));
    SetRegString(HKEY_CLASSES_ROOT, extension(3), L"", type(L"Other"));
    SetRegString(HKEY_CLASSES_ROOT, extension(4), L"", document);
    const auto command = [&](int n, const std::wstring& previousType) {
        return L"<UnregisterDefaultProgram Extension=\"" + extension(n) + L"\" DocumentName=\"" + document +
               L"\" PreviousDocumentName=\"" + previousType + L"\"/>";
    };
    const ToolResult result = run(command(1, previous) + command(2, previous) + command(3, previous) +
                                  command(4, type(L"5")) + command(1, previous + L"\\shell"));
    EXPECT_EQ(result.exitCode, 0u);
    EXPECT_EQ(result.log,
              RunLogOf({L"Command: UnregisterDefaultProgram",
                        L"\tDefault value of \"" + extension(1) + L"\" RegKey is set to its previous document type \"" +
                            previous + L"\"",
                        L"Command: UnregisterDefaultProgram",
                        L"\tDefault value of \"" + extension(2) + L"\" RegKey is set to its PrevApp value",
                        L"\tPrevApp value of \"" + extension(2) + L"\" RegKey deleted",
                        L"Command: UnregisterDefaultProgram", L"Command: UnregisterDefaultProgram",
                        L"\tDefault value of \"" + extension(4) + L"\" RegKey deleted",
                        L"Command: UnregisterDefaultProgram"}));
    EXPECT_EQ(GetRegString(HKEY_CLASSES_ROOT, extension(1), L""), previous);
    EXPECT_EQ(GetRegString(HKEY_CLASSES_ROOT, extension(2), L""), type(L"Other"));
    EXPECT_EQ(GetRegString(HKEY_CLASSES_ROOT, extension(3), L""), type(L"Other"));
    EXPECT_FALSE(GetRegString(HKEY_CLASSES_ROOT, extension(4), L""));
}

TEST_F(ShellRegistration, DefaultProgramWithUnusableAttributesEndsAfterItsCommandLine)
{
    // An extension whose default value is empty would match an empty document name; each name
    // below would otherwise name HKEY_CLASSES_ROOT itself or a key other than the one written.
    SetRegString(HKEY_CLASSES_ROOT, extension(1), L"", L"");
    SetRegString(HKEY_CLASSES_ROOT, extension(1), L"PrevApp", type(L"Prev"));
    SetRegString(HKEY_CLASSES_ROOT, extension(2), L"", type(L"1"));
    SetRegString(HKEY_CLASSES_ROOT, type(L"1") + L"\\shell", L"", L"open");
    const std::wstring tooLong(300, L'x');
    const TextPairs attributes = {
        {extension(1), L""},
        {extension(2), type(L"1") + L"\\"},
        {extension(2), L"\\" + type(L"1")},
        {extension(2), type(L"1") + L"\\\\shell"},
        {extension(2), tooLong},
        {L"", type(L"1")},
        {extension(2) + L"\\", type(L"1")},
        {tooLong, type(L"1")},
    };
    expectEachEndsAfterItsCommandLine(L"UnregisterDefaultProgram", L"DocumentName", {extension(2), type(L"1")},
                                      attributes);
    EXPECT_EQ(GetRegString(HKEY_CLASSES_ROOT, extension(1), L""), L"");
    EXPECT_EQ(GetRegString(HKEY_CLASSES_ROOT, extension(1), L"PrevApp"), type(L"Prev"));
    EXPECT_EQ(GetRegString(HKEY_CLASSES_ROOT, extension(2), L""), type(L"1"));
    EXPECT_EQ(GetRegString(HKEY_CLASSES_ROOT, type(L"1") + L"\\shell", L""), L"open");
}
