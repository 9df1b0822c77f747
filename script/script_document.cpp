#include "script/script_document.h"

namespace {

// Declared here from their published values: not every SDK's headers carry them.
const CLSID DomDocumentClassId = {0x2933BF90, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
const IID DomDocumentInterfaceId = {0x2933BF81, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
const IID DomNodeInterfaceId = {0x2933BF80, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};

} // namespace

ScriptDocument::Status ScriptDocument::load(const std::wstring& path)
{
    ComPtr<IUnknown> parser;
    if (FAILED(CoCreateInstance(DomDocumentClassId, nullptr, CLSCTX_ALL, IID_IUnknown, parser.putVoid())))
        return Status::CannotCreateParser;
    if (FAILED(OleRun(parser.get())) || FAILED(parser.queryInterface(DomDocumentInterfaceId, document_)))
        return Status::CannotCreateParser;

    document_->put_async(VARIANT_FALSE);
    Variant source(path);
    VARIANT_BOOL loaded = VARIANT_FALSE;
    if (document_->load(source.get(), &loaded) != S_OK || loaded != VARIANT_TRUE)
        return Status::CannotLoad;
    return Status::Loaded;
}

std::optional<ScriptElement> ScriptDocument::root() const
{
    ComPtr<IXMLDOMElement> element;
    if (!document_ || document_->get_documentElement(element.put()) != S_OK || !element)
        return std::nullopt;
    ComPtr<IXMLDOMNode> node;
    if (FAILED(element.queryInterface(DomNodeInterfaceId, node)))
        return std::nullopt;
    return ScriptElement(std::move(node));
}
