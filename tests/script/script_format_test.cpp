// The schema and the reference describe exactly the elements and attributes of the command table,
// with the same kinds and the same required ones.
#include "interpreter/command_table.h"
#include "script/script_document.h"
#include "tests/support/test_files.h"
#include "tests/support/tool_run.h"

#include <gtest/gtest.h>

#include <cwctype>
#include <map>
#include <set>
#include <tuple>

namespace {

// (attribute, kind as the document names it, required), per element.
using Description = std::map<std::wstring, std::set<std::tuple<std::wstring, std::wstring, bool>>>;

// The table, with each kind named by the given function.
template <typename Name>
Description FromTable(Name kindName)
{
    Description description;
    const auto add = [&](const wchar_t* element, const AttributeList& attributes) {
        auto& entry = description[element];
        for (const AttributeFormat& attribute : attributes)
            entry.emplace(attribute.name, kindName(attribute.kind), attribute.required);
    };
    add(ScriptRootFormat().name, ScriptRootFormat().attributes);
    add(ProductFormat().name, ProductFormat().attributes);
    for (const CommandEntry& entry : CommandTable())
        add(entry.name, entry.attributes);
    return description;
}

// The schema's simple type for each kind.
std::wstring SchemaType(AttributeKind kind)
{
    std::wstring type;
    bool upper = true;
    for (const wchar_t* c = KindName(kind); *c != L'\0'; ++c) {
        if (*c == L' ') {
            upper = true;
            continue;
        }
        type.push_back(upper ? static_cast<wchar_t>(std::towupper(*c)) : *c);
        upper = false;
    }
    return type == L"ClassIdentifier" ? L"ClassId" : type;
}

std::wstring AttributeOf(const ScriptElement& node, const wchar_t* name)
{
    for (const auto& [attribute, value] : node.writtenAttributes())
        if (attribute == name)
            return value;
    return {};
}

// Each named element or complex type of the schema with the attributes declared inside it.
void CollectSchema(const ScriptElement& node, const std::wstring& owner, Description& description)
{
    for (const ScriptElement& child : node.children()) {
        if (!child.isElement())
            continue;
        const std::wstring name = child.name();
        const std::wstring declared = AttributeOf(child, L"name");
        if (name == L"xs:attribute") {
            description[owner].emplace(declared, AttributeOf(child, L"type"), AttributeOf(child, L"use") == L"required");
        } else if ((name == L"xs:element" || name == L"xs:complexType") && !declared.empty()) {
            CollectSchema(child, declared, description);
        } else if (name != L"xs:simpleType") {
            CollectSchema(child, owner, description);
        }
    }
}

// The attribute tables of the reference, under each "## Element" heading.
Description FromReference(const std::wstring& text)
{
    Description description;
    std::wstring element;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t end = text.find(L'\n', from);
        if (end == std::wstring::npos)
            end = text.size();
        const std::wstring line = text.substr(from, end - from);
        from = end + 1;
        if (line.rfind(L"## ", 0) == 0) {
            element = line.substr(3);
            continue;
        }
        if (line.rfind(L"| `", 0) != 0)
            continue;
        std::vector<std::wstring> cells;
        std::size_t at = 1;
        for (std::size_t bar = line.find(L'|', at); bar != std::wstring::npos; bar = line.find(L'|', at)) {
            std::wstring cell = line.substr(at, bar - at);
            cell.erase(0, cell.find_first_not_of(L' '));
            cell.erase(cell.find_last_not_of(L' ') + 1);
            cells.push_back(cell);
            at = bar + 1;
        }
        if (cells.size() < 3) {
            ADD_FAILURE() << ToUtf8(line);
            continue;
        }
        const std::wstring name = cells[0].substr(1, cells[0].size() - 2);
        description[element].emplace(name, cells[1], cells[2] == L"yes");
    }
    return description;
}

} // namespace

TEST(ScriptFormat, SchemaDeclaresTheTablesElementsAndAttributes)
{
    CoInitialize(nullptr);
    {
        ScriptDocument schema;
        ASSERT_EQ(schema.load(SourceFile(L"docs\\QuorvexTool.xsd")), ScriptDocument::Status::Loaded);
        ASSERT_TRUE(schema.root());
        Description declared;
        CollectSchema(*schema.root(), L"", declared);
        // The element "Product" only names its type; the complex type "Product" holds the attributes.
        EXPECT_EQ(declared, FromTable(SchemaType));
    }
    CoUninitialize();
}

TEST(ScriptFormat, ReferenceListsTheTablesElementsAndAttributes)
{
    const Description listed = FromReference(FromUtf8(ReadFileBytes(SourceFile(L"docs\\script-reference.md"))));
    EXPECT_EQ(listed, FromTable(KindName));
}
