#include "script/script_document.h"

namespace {

// Declared here from their published values: not every SDK's headers carry them.
const CLSID DomDocumentClassId = {0x2933BF90, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
const IID DomDocumentInterfaceId = {0x2933BF81, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
const IID DomNodeInterfaceId = {0x2933BF80, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
const IID DomDocument2InterfaceId = {0x2933BF95, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};

// A script needs no DTD: with one it could make the parser read other files (external entities)
// or expand entities without bound. The parser is told so; a parser that does not honour the
// property still shows the DTD after loading, and the script is refused then.
void ProhibitDocumentTypes(const ComPtr<IXMLDOMDocument>& document)
{
    document->put_resolveExternals(VARIANT_FALSE);
    document->put_validateOnParse(VARIANT_FALSE);
    ComPtr<IXMLDOMDocument2> document2;
    if (SUCCEEDED(document.queryInterface(DomDocument2InterfaceId, document2))) {
        Variant prohibit;
        prohibit.get().vt = VT_BOOL;
        prohibit.get().boolVal = VARIANT_TRUE;
        const Bstr name(L"ProhibitDTD");
        document2->setProperty(name.get(), prohibit.get());
    }
}

bool HasDocumentType(const ComPtr<IXMLDOMDocument>& document)
{
    ComPtr<IXMLDOMDocumentType> documentType;
    return document->get_doctype(documentType.put()) == S_OK && documentType;
}

} // namespace

ScriptDocument::Status ScriptDocument::load(const std::wstring& path)
{
    ComPtr<IUnknown> parser;
    if (FAILED(CoCreateInstance(DomDocumentClassId, nullptr, CLSCTX_ALL, IID_IUnknown, parser.putVoid())))
        return Status::CannotCreateParser;
    if (FAILED(OleRun(parser.get())) || FAILED(parser.queryInterface(DomDocumentInterfaceId, document_)))
        return Status::CannotCreateParser;

    document_->put_async(VARIANT_FALSE);
    ProhibitDocumentTypes(document_);
    Variant source(path);
    VARIANT_BOOL loaded = VARIANT_FALSE;
    if (document_->load(source.get(), &loaded) != S_OK || loaded != VARIANT_TRUE || HasDocumentType(document_))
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
