#pragma once
// Small text helpers shared by every subsystem.
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

// Replaces each "%s" of the pattern, in order, by the next argument, taken literally: argument
// text is never interpreted, so script text cannot act as a format. A "%s" without an argument
// stays as it is.
std::wstring FormatText(std::wstring_view pattern, std::initializer_list<std::wstring_view> args);

// Ordinal comparison without regard to letter case, as the file system and registry compare names.
bool EqualsIgnoreCase(std::wstring_view a, std::wstring_view b);

// Text from the last "." to the end ("" when there is no "."), as an extension is taken.
std::wstring_view ExtensionOf(std::wstring_view path);

// Cuts text to at most maxChars characters, as a fixed buffer of maxChars + 1 would hold it.
std::wstring TruncatedTo(std::wstring text, std::size_t maxChars);

// The text between double quotes, as log lines show names.
std::wstring Quoted(std::wstring_view text);

// Appends a backslash unless the text already ends with one.
std::wstring WithTrailingBackslash(std::wstring path);

// A decimal number as the C runtime reads one: leading white space, an optional sign, then the
// digits that follow (none gives 0). Empty when the number does not fit an int.
std::optional<int> LeadingInteger(std::wstring_view text);

// The text in upper case, letter by letter, as names compared without regard to case are keyed.
std::wstring FoldedCase(std::wstring text);
