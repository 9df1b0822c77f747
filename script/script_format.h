#pragma once
// The description of a script element's attributes: canonical spelling, whether the element needs
// it, and what kind of text it holds. The command table lists one such description per element.
#include <string_view>
#include <vector>

enum class AttributeKind {
    Text,          // used as written
    Path,          // a file path; placeholders are expanded
    Folder,        // a folder path; placeholders are expanded
    CommandLine,   // a program and its arguments; placeholders are expanded
    Flag,          // "yes" turns it on, any other text counts as no
    KeyPath,       // a registry key path, root-key name first
    ValuePath,     // a registry key path, a backslash and a value name
    Number,        // decimal digits
    ExtensionList, // comma-separated extensions, each with its dot
    ClassId,       // a class identifier in braces
};

struct AttributeFormat {
    const wchar_t* name;
    AttributeKind kind;
    bool required = false;
};

using AttributeList = std::vector<AttributeFormat>;

struct ElementFormat {
    const wchar_t* name;
    AttributeList attributes;
};

// The attribute of that name in any letter case, or null.
const AttributeFormat* FindAttribute(const AttributeList& attributes, std::wstring_view name);

// Whether the kind's text goes through placeholder expansion.
bool IsExpanded(AttributeKind kind);

// The kind as the reference and the schema name it ("text", "path", ...).
const wchar_t* KindName(AttributeKind kind);
