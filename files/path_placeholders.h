#pragma once
// Path placeholders: "?INSTALLPATH?", "?TEMP?" and the shell-folder tokens, each replaced by a
// folder that ends with a backslash.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Path text is held in MAX_PATH (260) characters, the terminator included.
constexpr std::size_t MaxPathChars = 259;

// Every token, in the order in which they are replaced.
std::vector<std::wstring_view> PlaceholderTokens();

// Resolves one token to its folder; empty when it cannot be resolved.
using FolderResolver = std::function<std::optional<std::wstring>(std::wstring_view token)>;

// Replaces every token of the table that occurs in the text, in table order, case-sensitively.
// Empty when a token that occurs cannot be resolved, or when the text or its expansion is longer
// than maxChars (a path: MAX_PATH). Words between question marks that are no token stay as written.
std::optional<std::wstring> ExpandPlaceholders(std::wstring_view text, const FolderResolver& resolve,
                                               std::size_t maxChars = MaxPathChars);

// The machine's folders, with the current product's install path for "?INSTALLPATH?".
std::optional<std::wstring> ExpandPathPlaceholders(std::wstring_view text, const std::wstring& installPath,
                                                   std::size_t maxChars = MaxPathChars);

// An expansion with the reason when there is none, for callers that treat a path that does not
// fit otherwise than one whose token cannot be resolved.
enum class ExpansionStatus { Expanded, UnresolvedToken, TooLong };
struct PathExpansion {
    ExpansionStatus status;
    std::wstring text; // the expansion, when Expanded
};
PathExpansion ExpandPathPlaceholdersWithStatus(std::wstring_view text, const std::wstring& installPath,
                                               std::size_t maxChars = MaxPathChars);

// The folder of a shell folder value (CSIDL), ending with a backslash; empty when the shell has none.
std::optional<std::wstring> ShellFolder(int csidl);

// The machine's folder of every placeholder but "?INSTALLPATH?", each ending with a backslash;
// the ones the machine cannot resolve are left out.
std::vector<std::wstring> PlaceholderFolders();
