#include "ui/resource_strings.h"

#include "base/text.h"
#include "ui/resource_ids.h"

std::wstring LoadResourceString(HINSTANCE instance, UINT id, std::size_t bufferChars)
{
    // LoadStringW with a zero length hands out a pointer into the resource itself.
    const wchar_t* text = nullptr;
    const int length = LoadStringW(instance, id, reinterpret_cast<LPWSTR>(&text), 0);
    if (length <= 0 || text == nullptr)
        return {};
    return TruncatedTo(std::wstring(text, static_cast<std::size_t>(length)), bufferChars - 1);
}

std::wstring CaptionFor(HINSTANCE instance, const std::wstring& productName)
{
    const std::wstring pattern = LoadResourceString(instance, IDS_CAPTION, CaptionChars);
    return TruncatedTo(FormatText(pattern, {productName}), CaptionChars - 1);
}
