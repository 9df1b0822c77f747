#include "script/script_element.h"

#include "base/text.h"
#include "script/command_failure.h"

std::wstring ScriptElement::name() const
{
    Bstr text;
    ThrowIfFailed(node_->get_nodeName(text.put()));
    return text.str();
}

namespace {

std::wstring TextOf(IXMLDOMNode& node)
{
    Bstr text;
    ThrowIfFailed(node.get_text(text.put()));
    return text.str();
}

} // namespace

ScriptElement ScriptElement::boundTo(const AttributeList& format, const AttributeReadObserver* observer) const
{
    ScriptElement bound(node_.share());
    bound.format_ = &format;
    bound.observer_ = observer;
    return bound;
}

void ScriptElement::declare(const wchar_t* name, bool asFlag) const
{
    if (format_ == nullptr)
        return;
    const AttributeFormat* declared = FindAttribute(*format_, name);
    if (declared == nullptr || (declared->kind == AttributeKind::Flag) != asFlag)
        throw UndeclaredAttribute(name);
    if (observer_ != nullptr)
        (*observer_)(*declared);
}

std::optional<std::wstring> ScriptElement::attribute(const wchar_t* name) const
{
    declare(name, false);
    return read(name);
}

std::optional<std::wstring> ScriptElement::read(const wchar_t* name) const
{
    std::optional<std::wstring> value;
    forEachAttribute([&](const std::wstring& itemName, IXMLDOMNode& item) {
        if (!EqualsIgnoreCase(itemName, name))
            return true;
        value = TextOf(item);
        return false;
    });
    return value;
}

std::wstring ScriptElement::required(const wchar_t* name) const
{
    std::optional<std::wstring> value = attribute(name);
    if (!value)
        throw MissingAttribute(name);
    return *value;
}

bool ScriptElement::flag(const wchar_t* name) const
{
    declare(name, true);
    const std::optional<std::wstring> value = read(name);
    return value && EqualsIgnoreCase(*value, L"yes");
}

std::vector<ScriptElement> ScriptElement::children() const
{
    ComPtr<IXMLDOMNodeList> list;
    ThrowIfFailed(node_->get_childNodes(list.put()));
    std::vector<ScriptElement> children;
    // Walking the list keeps a long script linear; indexing it may walk from the start each time.
    for (;;) {
        ComPtr<IXMLDOMNode> item;
        if (list->nextNode(item.put()) != S_OK || !item)
            break;
        children.emplace_back(std::move(item));
    }
    return children;
}

std::vector<std::pair<std::wstring, std::wstring>> ScriptElement::writtenAttributes() const
{
    std::vector<std::pair<std::wstring, std::wstring>> written;
    forEachAttribute([&](const std::wstring& itemName, IXMLDOMNode& item) {
        written.emplace_back(itemName, TextOf(item));
        return true;
    });
    return written;
}

template <typename Visit>
void ScriptElement::forEachAttribute(Visit visit) const
{
    ComPtr<IXMLDOMNamedNodeMap> attributes;
    if (node_->get_attributes(attributes.put()) != S_OK || !attributes)
        return; // comments and text nodes carry no attributes
    long count = 0;
    ThrowIfFailed(attributes->get_length(&count));
    for (long i = 0; i < count; ++i) {
        ComPtr<IXMLDOMNode> item;
        ThrowIfFailed(attributes->get_item(i, item.put()));
        Bstr itemName;
        ThrowIfFailed(item->get_nodeName(itemName.put()));
        if (!visit(itemName.str(), *item.get()))
            return;
    }
}

bool ScriptElement::isElement() const
{
    DOMNodeType type = NODE_INVALID;
    return node_->get_nodeType(&type) == S_OK && type == NODE_ELEMENT;
}

bool ScriptElement::isProcessingInstruction() const
{
    DOMNodeType type = NODE_INVALID;
    return node_->get_nodeType(&type) == S_OK && type == NODE_PROCESSING_INSTRUCTION;
}

bool ScriptElement::isText() const
{
    DOMNodeType type = NODE_INVALID;
    if (node_->get_nodeType(&type) != S_OK || (type != NODE_TEXT && type != NODE_CDATA_SECTION))
        return false;
    return TextOf(*node_.get()).find_first_not_of(L" \t\r\n") != std::wstring::npos;
}
