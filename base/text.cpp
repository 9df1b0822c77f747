#include "base/text.h"

#include <windows.h>

#include <climits>

std::wstring FormatText(std::wstring_view pattern, std::initializer_list<std::wstring_view> args)
{
    std::wstring out;
    out.reserve(pattern.size() + 64);
    auto next = args.begin();
    std::size_t pos = 0;
    while (pos < pattern.size()) {
        const std::size_t mark = pattern.find(L"%s", pos);
        if (mark == std::wstring_view::npos || next == args.end()) {
            out.append(pattern.substr(pos));
            break;
        }
        out.append(pattern.substr(pos, mark - pos));
        out.append(*next++);
        pos = mark + 2;
    }
    return out;
}

bool EqualsIgnoreCase(std::wstring_view a, std::wstring_view b)
{
    if (a.size() != b.size())
        return false;
    if (a.empty())
        return true;
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE)
        == CSTR_EQUAL;
}

std::wstring_view ExtensionOf(std::wstring_view path)
{
    const std::size_t dot = path.rfind(L'.');
    return dot == std::wstring_view::npos ? std::wstring_view() : path.substr(dot);
}

std::wstring TruncatedTo(std::wstring text, std::size_t maxChars)
{
    if (text.size() > maxChars)
        text.resize(maxChars);
    return text;
}

std::wstring Quoted(std::wstring_view text)
{
    return L"\"" + std::wstring(text) + L"\"";
}

std::wstring WithTrailingBackslash(std::wstring path)
{
    if (path.empty() || path.back() != L'\\')
        path.push_back(L'\\');
    return path;
}

std::optional<int> LeadingInteger(std::wstring_view text)
{
    std::size_t pos = text.find_first_not_of(L" \t\n\v\f\r");
    if (pos == std::wstring_view::npos)
        return 0;
    const bool negative = text[pos] == L'-';
    if (text[pos] == L'-' || text[pos] == L'+')
        ++pos;
    long long value = 0;
    for (; pos < text.size() && text[pos] >= L'0' && text[pos] <= L'9'; ++pos) {
        value = value * 10 + (text[pos] - L'0');
        if (value > static_cast<long long>(INT_MAX) + 1)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value > INT_MAX || value < INT_MIN)
        return std::nullopt;
    return static_cast<int>(value);
}

std::wstring FoldedCase(std::wstring text)
{
    // Plain ASCII, the common case, is folded here: CharUpperBuffW maps a to z as this does, and
    // a call into the system for each name costs more than the folding.
    bool ascii = true;
    for (wchar_t& c : text) {
        if (c >= L'a' && c <= L'z')
            c = static_cast<wchar_t>(c - (L'a' - L'A'));
        else if (c >= 0x80)
            ascii = false;
    }
    if (!ascii)
        CharUpperBuffW(&text[0], static_cast<DWORD>(text.size()));
    return text;
}
