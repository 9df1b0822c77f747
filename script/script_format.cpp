#include "script/script_format.h"

#include "app/text.h"

const AttributeSpec* FindAttribute(const AttributeList& attributes, std::wstring_view name)
{
    for (const AttributeSpec& attribute : attributes)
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
    switch (kind) {
    case AttributeKind::Text:
        return L"text";
    case AttributeKind::Path:
        return L"path";
    case AttributeKind::Folder:
        return L"folder";
    case AttributeKind::CommandLine:
        return L"command line";
    case AttributeKind::Flag:
        return L"flag";
    case AttributeKind::KeyPath:
        return L"key path";
    case AttributeKind::ValuePath:
        return L"value path";
    case AttributeKind::Number:
        return L"number";
    case AttributeKind::ExtensionList:
        return L"extension list";
    case AttributeKind::ClassId:
        return L"class identifier";
    }
    return L"text";
}
