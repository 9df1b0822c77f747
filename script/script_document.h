#pragma once
// Loading the removal script through the MSXML DOM.
#include "app/com.h"
#include "script/script_element.h"

#include <msxml2.h>

#include <optional>
#include <string>

class ScriptDocument {
public:
    enum class Status { Loaded, CannotCreateParser, CannotLoad };

    Status load(const std::wstring& path);
    // The document element; empty when the document has none.
    std::optional<ScriptElement> root() const;

private:
    ComPtr<IXMLDOMDocument> document_;
};
