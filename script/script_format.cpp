#include "script/script_format.h"

#include "base/text.h"

const AttributeFormat* FindAttribute(const AttributeList& attributes, std::wstring_view name)
{
    for (const AttributeFormat& attribute : attributes)
        if (EqualsIgnoreCase(attribute.name, name))
            return &attribute;
    return nullptr;
}

bool IsExpanded(AttributeKind kind)
{
    return kind == AttributeKind::Path || kind == AttributeKind::Folder || kind == AttributeKind::CommandLine;
}

const wchar_t* KindName(AttributeKind kind)
{
    struct Named {
        AttributeKind kind;
        const wchar_t* name;
    };
    static const Named names[] = {
        {AttributeKind::Text, L"text"},
        {AttributeKind::Path, L"path"},
        {AttributeKind::Folder, L"folder"},
        {AttributeKind::CommandLine, L"command line"},
        {AttributeKind::Flag, L"flag"},
        {AttributeKind::KeyPath, L"key path"},
        {AttributeKind::ValuePath, L"value path"},
        {AttributeKind::Number, L"number"},
        {AttributeKind::ExtensionList, L"extension list"},
        {AttributeKind::ClassId, L"class identifier"},
    };
    for (const Named& named : names)
        if (named.kind == kind)
            return named.name;
    return L"text";
}
