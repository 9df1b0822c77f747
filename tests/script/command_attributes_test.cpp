// The command table is the one description of what each command reads: every command reads
// every attribute its entry lists, and reading any other is refused. The commands run in-process
// on harmless values, with every change to the machine refused.
#include "changes/machine_changes.h"
#include "interpreter/command_table.h"
#include "interpreter/install_path_resolution.h"
#include "script/command_failure.h"
#include "script/script_document.h"
#include "tests/support/test_files.h"
#include "tests/support/tool_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

class RefusedChanges : public MachineChanges {
public:
    DWORD deleteFile(HANDLE, const std::wstring&, DWORD) override { return ERROR_ACCESS_DENIED; }
    DWORD removeFolder(HANDLE, const std::wstring&, const std::vector<FolderEntry>&) override { return ERROR_ACCESS_DENIED; }
    void deleteAtRestart(const std::wstring&) override {}
    LONG deleteKey(const RegistryKey&, bool) override { return ERROR_ACCESS_DENIED; }
    LONG deleteValue(const RegistryKey&, const std::wstring&) override { return ERROR_ACCESS_DENIED; }
    LONG setValue(const RegistryKey&, const std::wstring&, DWORD, const void*, DWORD) override
    {
        return ERROR_ACCESS_DENIED;
    }
    LONG setSharedCount(const RegistryKey&, const std::wstring&, DWORD, DWORD) override { return ERROR_ACCESS_DENIED; }
    bool endProcess(DWORD, const std::wstring&) override { return false; }
    bool postClose(HWND) override { return false; }
    std::optional<ProcessHandles> startProgram(const std::wstring&) override { return std::nullopt; }
    std::optional<ProcessHandles> unregisterDll(const std::wstring&, const std::wstring&) override
    {
        return std::nullopt;
    }
    HRESULT startOfficeApplication(const std::wstring&, const std::wstring&, ComPtr<IDispatch>&) override
    {
        return E_ACCESSDENIED;
    }
    bool deletePrinter(const std::wstring&) override { return false; }
    bool deletePrinterDriver(const std::wstring&, const std::wstring&) override { return false; }
    bool restartSystem() override { return false; }
};

// A value of the kind that names nothing on the machine.
std::wstring HarmlessValue(AttributeKind kind)
{
    struct Sample {
        AttributeKind kind;
        const wchar_t* value;
    };
    static const Sample samples[] = {
        {AttributeKind::Path, L"C:\\quorvex-tests\\CommandAttributes\\absent.exe"},
        {AttributeKind::CommandLine, L"C:\\quorvex-tests\\CommandAttributes\\absent.exe"},
        {AttributeKind::Folder, L"C:\\quorvex-tests\\CommandAttributes\\absent"},
        {AttributeKind::Flag, L"no"},
        {AttributeKind::KeyPath, L"HKEY_CURRENT_USER\\Software\\quorvex-tests\\CommandAttributes"},
        {AttributeKind::ValuePath, L"HKEY_CURRENT_USER\\Software\\quorvex-tests\\CommandAttributes\\absent"},
        {AttributeKind::Number, L"9"},
        {AttributeKind::ExtensionList, L".absent"},
        {AttributeKind::ClassId, L"{51A1F0E3-7C1B-4C2E-9A10-0000000000E9}"},
    };
    for (const Sample& sample : samples)
        if (sample.kind == kind)
            return sample.value;
    return L"quorvex-tests-absent";
}

class CommandAttributes : public testing::Test {
protected:
    void SetUp() override
    {
        CoInitialize(nullptr);
        folder_ = L"C:\\quorvex-tests\\" + CurrentTestName() + L"\\";
        RemoveFolderTree(folder_.substr(0, folder_.size() - 1));
        CreateFolders(folder_);
        context_.instance = GetModuleHandleW(nullptr);
        context_.changesInUse = std::make_unique<RefusedChanges>();
    }
    void TearDown() override { CoUninitialize(); }

    // An element of that name with the attributes, each with a harmless value of its kind.
    ScriptDocument documentWith(const wchar_t* name, const std::vector<const AttributeFormat*>& attributes)
    {
        std::wstring xml = L"<" + std::wstring(name);
        for (const AttributeFormat* attribute : attributes)
            xml += L" " + std::wstring(attribute->name) + L"=\"" + HarmlessValue(attribute->kind) + L"\"";
        xml += L"/>";
        const std::wstring path = folder_ + L"element.xml";
        WriteUtf8File(path, xml);
        ScriptDocument document;
        EXPECT_EQ(document.load(path), ScriptDocument::Status::Loaded) << ToUtf8(xml);
        return document;
    }

    // The attributes read while the handler runs on an element with these attributes.
    std::set<std::wstring> readsOf(const CommandEntry& entry, const std::vector<const AttributeFormat*>& attributes)
    {
        std::set<std::wstring> reads;
        const AttributeReadObserver observer = [&](const AttributeFormat& attribute) { reads.insert(attribute.name); };
        const ScriptDocument document = documentWith(entry.name, attributes);
        const std::optional<ScriptElement> element = document.root();
        if (!element)
            return reads;
        try {
            entry.handler(element->boundTo(entry.attributes, &observer), context_);
        } catch (const CommandFailure&) {
        } catch (const UndeclaredAttribute& error) {
            ADD_FAILURE() << ToUtf8(entry.name) << " reads " << ToUtf8(error.name) << ", which its entry does not list";
        }
        return reads;
    }

    std::wstring folder_;
    RunContext context_;
};

std::set<std::wstring> NamesOf(const AttributeList& attributes)
{
    std::set<std::wstring> names;
    for (const AttributeFormat& attribute : attributes)
        names.insert(attribute.name);
    return names;
}

} // namespace

TEST_F(CommandAttributes, EveryCommandReadsExactlyTheAttributesItsEntryLists)
{
    for (const CommandEntry& entry : CommandTable()) {
        if (entry.handler == nullptr)
            continue;
        SCOPED_TRACE(ToUtf8(entry.name));
        // Some attributes are read only when others are absent: the required ones with each
        // optional one alone, and then all of them together.
        std::vector<const AttributeFormat*> required;
        std::vector<const AttributeFormat*> all;
        for (const AttributeFormat& attribute : entry.attributes) {
            all.push_back(&attribute);
            if (attribute.required)
                required.push_back(&attribute);
        }
        std::set<std::wstring> reads = readsOf(entry, all);
        for (const AttributeFormat& attribute : entry.attributes) {
            if (attribute.required)
                continue;
            std::vector<const AttributeFormat*> one = required;
            one.push_back(&attribute);
            const std::set<std::wstring> more = readsOf(entry, one);
            reads.insert(more.begin(), more.end());
        }
        EXPECT_EQ(reads, NamesOf(entry.attributes));
    }
}

TEST_F(CommandAttributes, ProductReadsEveryAttributeOfItsFormat)
{
    const ElementFormat& format = ProductFormat();
    std::vector<const AttributeFormat*> all;
    for (const AttributeFormat& attribute : format.attributes)
        if (attribute.name != std::wstring(L"ProductName")) // logged by the interpreter itself
            all.push_back(&attribute);
    std::set<std::wstring> reads;
    const AttributeReadObserver observer = [&](const AttributeFormat& attribute) { reads.insert(attribute.name); };
    const ScriptDocument document = documentWith(format.name, all);
    ASSERT_TRUE(document.root());
    ResolveInstallPath(document.root()->boundTo(format.attributes, &observer), context_);
    reads.insert(L"ProductName");
    EXPECT_EQ(reads, NamesOf(format.attributes));
}

TEST_F(CommandAttributes, AnAttributeOutsideTheFormatIsRefused)
{
    const CommandEntry* entry = FindCommandEntry(L"DeleteFile");
    ASSERT_NE(entry, nullptr);
    const ScriptDocument document = documentWith(entry->name, {&entry->attributes[0]});
    const std::optional<ScriptElement> element = document.root();
    ASSERT_TRUE(element);
    const ScriptElement bound = element->boundTo(entry->attributes);
    EXPECT_TRUE(bound.attribute(L"PATH").has_value()); // listed, in any letter case
    EXPECT_THROW(bound.attribute(L"ExceptionPath"), UndeclaredAttribute);
    EXPECT_THROW(bound.flag(L"Path"), UndeclaredAttribute); // not a flag
    EXPECT_FALSE(element->attribute(L"ExceptionPath").has_value()); // an unbound element reads anything
}
