// UnregisterDefaultProgram in-process, with changes that fail where Wine's registry never does.
#include "changes/system_changes.h"
#include "commands/integrations/registration_commands.h"
#include "script/script_document.h"
#include "tests/support/registry_fixture.h"
#include "tests/support/test_files.h"
#include "tests/support/tool_run.h"

#include <gtest/gtest.h>

namespace {

// A real run whose every registry write fails.
class WritesRefused : public SystemChanges {
public:
    LONG setValue(const RegistryKey&, const std::wstring&, DWORD, const void*, DWORD) override
    {
        return ERROR_ACCESS_DENIED;
    }
};

} // namespace

TEST(DefaultProgramRestore, AFailedRestoreKeepsTheRecordOfThePreviousProgram)
{
    ComApartment com;
    const std::wstring name = CurrentTestName();
    const std::wstring folder = L"C:\\quorvex-tests\\" + name + L"\\";
    const std::wstring extension = L".qvx" + name;
    const std::wstring document = L"QvxTests." + name + L".Doc";
    const std::wstring previous = L"QvxTests." + name + L".Prev";
    RemoveFolderTree(folder.substr(0, folder.size() - 1));
    CreateFolders(folder);
    DeleteRegTree(HKEY_CLASSES_ROOT, extension);
    SetRegString(HKEY_CLASSES_ROOT, extension, L"", document);
    SetRegString(HKEY_CLASSES_ROOT, extension, L"PrevApp", previous);
    SetRegString(HKEY_CLASSES_ROOT, document + L"\\shell", L"", L"open");

    WriteUtf8File(folder + L"command.xml",
                  L"<UnregisterDefaultProgram Extension=\"" + extension + L"\" DocumentName=\"" + document + L"\"/>");
    ScriptDocument script;
    ASSERT_EQ(script.load(folder + L"command.xml"), ScriptDocument::Status::Loaded);
    RunContext context;
    context.changesInUse = std::make_unique<WritesRefused>();
    ASSERT_TRUE(context.log.open(folder + L"log.txt"));
    UnregisterDefaultProgramCommand(*script.root(), context);
    context.log.close();

    EXPECT_EQ(GetRegString(HKEY_CLASSES_ROOT, extension, L"PrevApp"), previous);
    EXPECT_EQ(GetRegString(HKEY_CLASSES_ROOT, extension, L""), document);
    EXPECT_FALSE(RegKeyExists(HKEY_CLASSES_ROOT, document));
    EXPECT_EQ(ReadLogLines(folder + L"log.txt"), (std::vector<std::wstring>{
                                                       L"Starting log...",
                                                       L"\tDeleted DocumentName: \"" + document + L"\"",
                                                       L"End of log",
                                                   }));
    DeleteRegTree(HKEY_CLASSES_ROOT, extension);
}
