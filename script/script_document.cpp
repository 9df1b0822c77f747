#include "script/script_document.h"

#include "base/text.h"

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
    // The parser reports a missing file as a parse error with no reason to show.
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return Status::Missing;
    }
    ComPtr<IUnknown> parser;
    if (FAILED(CoCreateInstance(DomDocumentClassId, nullptr, CLSCTX_ALL, IID_IUnknown, parser.putVoid())))
        return Status::CannotCreateParser;
    if (FAILED(OleRun(parser.get())) || FAILED(parser.queryInterface(DomDocumentInterfaceId, document_)))
        return Status::CannotCreateParser;

    document_->put_async(VARIANT_FALSE);
    ProhibitDocumentTypes(document_);
    Variant source(path);
    VARIANT_BOOL loaded = VARIANT_FALSE;
    if (document_->load(source.get(), &loaded) != S_OK || loaded != VARIANT_TRUE)
        return Status::CannotLoad;
    if (HasDocumentType(document_)) {
        documentTypeRefused_ = true;
        return Status::CannotLoad;
    }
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

ParseError ScriptDocument::parseError() const
{
    ParseError error;
    if (documentTypeRefused_) {
        error.reason = L"a script may hold no document type declaration";
        return error;
    }
    ComPtr<IXMLDOMParseError> report;
    if (!document_ || document_->get_parseError(report.put()) != S_OK || !report)
        return error;
    Bstr reason;
    if (report->get_line(&error.line) != S_OK || report->get_linepos(&error.column) != S_OK)
        error.line = error.column = 0;
    if (report->get_reason(reason.put()) == S_OK)
        error.reason = reason.str();
    // The parser ends its reason with a line break.
    const std::size_t end = error.reason.find_last_not_of(L" \t\r\n");
    error.reason.erase(end == std::wstring::npos ? 0 : end + 1);
    return error;
}

std::wstring ParseError::describe() const
{
    const std::wstring what = reason.empty() ? L"the parser gives no reason" : reason;
    if (line <= 0)
        return what + L" (the parser gives no line)";
    return FormatText(L"Line %s, column %s: %s", {std::to_wstring(line), std::to_wstring(column), what});
}
