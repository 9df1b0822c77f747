#include "script/script_element.h"

#include "app/text.h"
#include "script/command_failure.h"

std::wstring ScriptElement::name() const
{
    Bstr text;
    ThrowIfFailed(node_->get_nodeName(text.put()));
    return text.str();
}

std::optional<std::wstring> ScriptElement::attribute(const wchar_t* name) const
{
    ComPtr<IXMLDOMNamedNodeMap> attributes;
    if (node_->get_attributes(attributes.put()) != S_OK || !attributes)
        return std::nullopt; // comments and text nodes carry no attributes
    long count = 0;
    ThrowIfFailed(attributes->get_length(&count));
    for (long i = 0; i < count; ++i) {
        ComPtr<IXMLDOMNode> item;
        ThrowIfFailed(attributes->get_item(i, item.put()));
        Bstr itemName;
        ThrowIfFailed(item->get_nodeName(itemName.put()));
        if (!EqualsIgnoreCase(itemName.str(), name))
            continue;
        Bstr text;
        ThrowIfFailed(item->get_text(text.put()));
        return text.str();
    }
    return std::nullopt;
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
    const std::optional<std::wstring> value = attribute(name);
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
