#pragma once
// Loading the removal script through the MSXML DOM.
#include "base/com.h"
#include "script/script_element.h"

#include <msxml2.h>

#include <optional>
#include <string>

// Where and why the parser gave up. The line and column are 1-based; 0 where the parser gives none.
struct ParseError {
    long line = 0;
    long column = 0;
    std::wstring reason;

    // "Line 3, column 14: <reason>", or the reason alone when there is no line.
    std::wstring describe() const;
};

class ScriptDocument {
public:
    enum class Status { Loaded, CannotCreateParser, Missing, CannotLoad };

    Status load(const std::wstring& path);
    // After a load that did not succeed: what the parser reports.
    ParseError parseError() const;
    // The document element; empty when the document has none.
    std::optional<ScriptElement> root() const;

private:
    ComPtr<IXMLDOMDocument> document_;
    bool documentTypeRefused_ = false; // loaded, but with a DTD that the parser did not refuse
};
