#pragma once
// One node of the removal script, with the attribute reading that every command uses.
// Attribute names are compared without regard to letter case.
#include "base/com.h"
#include "script/script_format.h"

#include <msxml2.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// Code read an attribute that its element's format does not list, or read a flag that the format
// does not mark as one: a programming error, never a fault of the script.
class UndeclaredAttribute : public std::logic_error {
public:
    explicit UndeclaredAttribute(std::wstring name) : std::logic_error("attribute not in the format"), name(std::move(name)) {}
    std::wstring name;
};

// Told of every attribute an element bound to its format is asked for.
using AttributeReadObserver = std::function<void(const AttributeFormat& attribute)>;

class ScriptElement {
public:
    explicit ScriptElement(ComPtr<IXMLDOMNode> node) : node_(std::move(node)) {}

    // The same node, reading only the attributes that the list describes (UndeclaredAttribute
    // otherwise). The list and the observer must outlive the element.
    ScriptElement boundTo(const AttributeList& format, const AttributeReadObserver* observer = nullptr) const;

    // The node's name as the document spells it ("#comment" for a comment).
    std::wstring name() const;

    std::optional<std::wstring> attribute(const wchar_t* name) const;
    // An absent required attribute ends the command (MissingAttribute).
    std::wstring required(const wchar_t* name) const;
    // A "yes" flag: true only when present and "yes" in any letter case.
    bool flag(const wchar_t* name) const;

    // The child nodes in document order, comments included.
    std::vector<ScriptElement> children() const;

    // Every attribute as written, name and text, in document order; for checking the script.
    std::vector<std::pair<std::wstring, std::wstring>> writtenAttributes() const;
    bool isElement() const;
    // Text, CDATA and the like that holds more than white space.
    bool isText() const;
    // A processing instruction ("<?name ...?>").
    bool isProcessingInstruction() const;

private:
    void declare(const wchar_t* name, bool asFlag) const;
    std::optional<std::wstring> read(const wchar_t* name) const;
    // Calls visit(name, attribute node) in document order until it returns false.
    template <typename Visit>
    void forEachAttribute(Visit visit) const;

    ComPtr<IXMLDOMNode> node_;
    const AttributeList* format_ = nullptr;
    const AttributeReadObserver* observer_ = nullptr;
};
