#pragma once
// The floors' reading of a script: version 3's DOMDocument, the parser the tool uses, loaded
// whole, with document types prohibited and none found after loading (as the tool refuses a
// script with one). The caller has initialised COM.
#include <windows.h>
#include <msxml2.h>

#include <string>

// The loaded document (the caller releases it); null when it cannot be created or loaded.
inline IXMLDOMDocument* LoadScriptDocument(const std::wstring& script)
{
    const CLSID documentClass = {0x2933BF90, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
    const IID documentInterface = {0x2933BF81, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
    IXMLDOMDocument* document = nullptr;
    if (FAILED(CoCreateInstance(documentClass, nullptr, CLSCTX_INPROC_SERVER, documentInterface,
                                reinterpret_cast<void**>(&document))))
        return nullptr;
    document->put_async(VARIANT_FALSE);
    document->put_resolveExternals(VARIANT_FALSE);
    document->put_validateOnParse(VARIANT_FALSE);
    const IID document2Interface = {0x2933BF95, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
    IXMLDOMDocument2* document2 = nullptr;
    if (SUCCEEDED(document->QueryInterface(document2Interface, reinterpret_cast<void**>(&document2)))) {
        VARIANT prohibit;
        VariantInit(&prohibit);
        prohibit.vt = VT_BOOL;
        prohibit.boolVal = VARIANT_TRUE;
        BSTR name = SysAllocString(L"ProhibitDTD");
        document2->setProperty(name, prohibit);
        SysFreeString(name);
        document2->Release();
    }
    VARIANT source;
    VariantInit(&source);
    source.vt = VT_BSTR;
    source.bstrVal = SysAllocString(script.c_str());
    VARIANT_BOOL loaded = VARIANT_FALSE;
    bool usable = document->load(source, &loaded) == S_OK && loaded == VARIANT_TRUE;
    VariantClear(&source);
    IXMLDOMDocumentType* documentType = nullptr;
    if (usable && document->get_doctype(&documentType) == S_OK && documentType != nullptr) {
        documentType->Release();
        usable = false;
    }
    if (!usable) {
        document->Release();
        return nullptr;
    }
    return document;
}
