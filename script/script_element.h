#pragma once
// One node of the removal script, with the attribute reading that every command uses.
// Attribute names are compared without regard to letter case.
#include "app/com.h"

#include <msxml2.h>

#include <optional>
#include <string>
#include <vector>

class ScriptElement {
public:
    explicit ScriptElement(ComPtr<IXMLDOMNode> node) : node_(std::move(node)) {}

    // The node's name as the document spells it ("#comment" for a comment).
    std::wstring name() const;

    std::optional<std::wstring> attribute(const wchar_t* name) const;
    // An absent required attribute ends the command (MissingAttribute).
    std::wstring required(const wchar_t* name) const;
    // A "yes" flag: true only when present and "yes" in any letter case.
    bool flag(const wchar_t* name) const;

    // The child nodes in document order, comments included.
    std::vector<ScriptElement> children() const;

private:
    ComPtr<IXMLDOMNode> node_;
};
