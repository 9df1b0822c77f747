#include "interpreter/script_check.h"

#include "base/text.h"
#include "commands/files/file_commands.h"
#include "commands/integrations/registration_commands.h"
#include "commands/process/process_commands.h"
#include "commands/registry/registry_access.h"
#include "files/path_guard.h"
#include "files/path_placeholders.h"
#include "interpreter/command_table.h"
#include "interpreter/install_path_resolution.h"
#include "interpreter/interpreter.h"
#include "registry/registry_path.h"
#include "script/command_failure.h"
#include "script/script_document.h"
#include "ui/resource_strings.h"

#include <algorithm>
#include <cwctype>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Edits (insertions, deletions, replacements) that turn one name into the other, letter case aside.
std::size_t EditDistance(std::wstring_view a, std::wstring_view b)
{
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            const bool same = std::towupper(a[i - 1]) == std::towupper(b[j - 1]);
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The known name closest to the unknown one; the first of equals wins.
std::wstring Nearest(std::wstring_view name, const std::vector<std::wstring_view>& known)
{
    std::wstring_view best;
    std::size_t bestDistance = static_cast<std::size_t>(-1);
    for (const std::wstring_view candidate : known) {
        const std::size_t distance = EditDistance(name, candidate);
        if (distance < bestDistance) {
            best = candidate;
            bestDistance = distance;
        }
    }
    return std::wstring(best);
}

std::vector<std::wstring_view> NamesOf(const AttributeList& attributes)
{
    std::vector<std::wstring_view> names;
    for (const AttributeFormat& attribute : attributes)
        names.emplace_back(attribute.name);
    return names;
}

std::vector<std::wstring_view> CommandNames()
{
    std::vector<std::wstring_view> names;
    for (const CommandEntry& entry : CommandTable())
        names.emplace_back(entry.name);
    return names;
}

std::vector<std::wstring_view> Split(std::wstring_view text, wchar_t separator)
{
    std::vector<std::wstring_view> parts;
    for (;;) {
        const std::size_t at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::wstring_view::npos)
            return parts;
        text.remove_prefix(at + 1);
    }
}

bool IsBlank(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n';
}

bool IsClassId(std::wstring_view text)
{
    // {xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}
    if (text.size() != 38 || text.front() != L'{' || text.back() != L'}')
        return false;
    for (std::size_t i = 1; i < 37; ++i) {
        const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
        if (dash ? text[i] != L'-' : !std::iswxdigit(text[i]))
            return false;
    }
    return true;
}

// Each "?WORD?" whose word is letters, digits and underscores: what a placeholder looks like.
std::vector<std::wstring_view> PlaceholderLike(std::wstring_view text)
{
    std::vector<std::wstring_view> found;
    std::size_t open = text.find(L'?');
    while (open != std::wstring_view::npos) {
        const std::size_t close = text.find(L'?', open + 1);
        if (close == std::wstring_view::npos)
            break;
        const std::wstring_view word = text.substr(open + 1, close - open - 1);
        const bool wordLike = !word.empty() && std::all_of(word.begin(), word.end(), [](wchar_t c) {
            return std::iswalnum(c) || c == L'_';
        });
        if (wordLike) {
            found.push_back(text.substr(open, close - open + 1));
            open = text.find(L'?', close + 1);
        } else {
            open = close;
        }
    }
    return found;
}

// The program part of a command line that does not start with a quote: the text up to the first
// program extension that ends a word. Empty when there is none.
std::wstring_view UnquotedProgram(std::wstring_view commandLine)
{
    if (commandLine.empty() || commandLine.front() == L'"')
        return {};
    for (std::size_t at = commandLine.find(L'.'); at != std::wstring_view::npos; at = commandLine.find(L'.', at + 1)) {
        const std::size_t end = at + 4;
        if (end > commandLine.size() || (end < commandLine.size() && !IsBlank(commandLine[end])))
            continue;
        const std::wstring_view extension = commandLine.substr(at, 4);
        for (const wchar_t* program : {L".exe", L".com", L".bat", L".cmd"})
            if (EqualsIgnoreCase(extension, program))
                return commandLine.substr(0, end);
    }
    return {};
}

std::wstring ShortRootName(std::wstring_view name)
{
    struct Abbreviation {
        const wchar_t* shortName;
        const wchar_t* fullName;
    };
    const Abbreviation abbreviations[] = {{L"HKCR", L"HKEY_CLASSES_ROOT"},
                                          {L"HKCU", L"HKEY_CURRENT_USER"},
                                          {L"HKLM", L"HKEY_LOCAL_MACHINE"},
                                          {L"HKU", L"HKEY_USERS"}};
    for (const Abbreviation& abbreviation : abbreviations)
        if (EqualsIgnoreCase(name, abbreviation.shortName))
            return abbreviation.fullName;
    return {};
}

// What the check knows of the product whose commands it reads.
struct ProductFacts {
    bool hasInstallPathLookup = false;
    std::wstring installPath; // as found on this machine; empty when not found
};

class Checker {
public:
    explicit Checker(RunContext& context) : context_(context) {}

    ScriptCheckResult run(const std::wstring& scriptPath);

private:
    void finding(const std::wstring& where, const std::wstring& what)
    {
        context_.log.write(L"\t%s: %s\n", where, what);
        ++result_.findings;
    }
    // What the script cannot help: told, not counted.
    void note(const std::wstring& where, const std::wstring& what) { context_.log.write(L"\t%s: %s\n", where, what); }
    void unusable(const std::wstring& where, const std::wstring& what)
    {
        finding(where, what);
        result_.usable = false;
    }

    void checkRoot(const ScriptElement& root);
    void checkProduct(const ScriptElement& product, int number);
    void checkCommand(const ScriptElement& command, const std::wstring& where, const ProductFacts& product);
    // What a command's attributes say together: what the run would refuse or can never match.
    void checkCommandRules(const CommandEntry& entry, const ScriptElement& command, const std::wstring& where,
                           const ProductFacts& product);
    void checkAttributes(const ScriptElement& element, const AttributeList& format, const std::wstring& where,
                         const ProductFacts& product);
    void checkValue(const AttributeFormat& attribute, const std::wstring& value, const std::wstring& where,
                    const ProductFacts& product);
    void checkPlaceholders(const AttributeFormat& attribute, const std::wstring& value, const std::wstring& where,
                           const ProductFacts& product);
    void checkExpandedPath(const AttributeFormat& attribute, const std::wstring& value, const std::wstring& where,
                           const ProductFacts& product);
    void checkRegistryPath(const AttributeFormat& attribute, const std::wstring& value, const std::wstring& where);
    void checkExtensionList(const AttributeFormat& attribute, const std::wstring& value, const std::wstring& where);

    RunContext& context_;
    bool view64_ = false; // the registry view the command being checked asks for
    ScriptCheckResult result_;
};

ScriptCheckResult Checker::run(const std::wstring& scriptPath)
{
    ScriptDocument document;
    switch (document.load(scriptPath)) {
    case ScriptDocument::Status::CannotCreateParser:
        unusable(L"Script", L"the XML parser cannot be created");
        return result_;
    case ScriptDocument::Status::Missing:
        unusable(L"Script", Quoted(scriptPath) + L" does not exist");
        return result_;
    case ScriptDocument::Status::CannotLoad:
        unusable(L"Script", L"the XML does not parse: " + document.parseError().describe());
        return result_;
    case ScriptDocument::Status::Loaded:
        break;
    }
    try {
        const std::optional<ScriptElement> root = document.root();
        if (!root)
            unusable(L"Script", L"the document has no root element");
        else
            checkRoot(*root);
    } catch (const CommandFailure&) {
        unusable(L"Script", L"the document cannot be read");
    }
    return result_;
}

void Checker::checkRoot(const ScriptElement& root)
{
    const ElementFormat& format = ScriptRootFormat();
    const std::wstring rootName = root.name();
    const std::wstring where = L"Root element " + Quoted(rootName);
    if (!EqualsIgnoreCase(rootName, format.name)) {
        unusable(where, L"a removal script's root element is " + Quoted(format.name));
        return;
    }
    checkAttributes(root, format.attributes, where, ProductFacts());
    // The closing summary's caption names the product, as a run's prompts do.
    const std::optional<std::wstring> mainProductName = root.boundTo(format.attributes).attribute(L"MainProductName");
    context_.caption = CaptionFor(context_.instance, TruncatedTo(mainProductName.value_or(L""), MaxProductNameChars));

    if (mainProductName && mainProductName->size() > MaxProductNameChars)
        finding(where, L"\"MainProductName\" is longer than " + std::to_wstring(MaxProductNameChars) +
                           L" characters and is cut there in the prompts");

    const ElementFormat& productFormat = ProductFormat();
    int elementNumber = 0;
    int productNumber = 0;
    for (const ScriptElement& child : root.children()) {
        if (!child.isElement())
            continue;
        ++elementNumber;
        const std::wstring name = child.name();
        if (EqualsIgnoreCase(name, productFormat.name)) {
            checkProduct(child, ++productNumber);
        } else {
            finding(FormatText(L"Element %s under the root (%s)", {std::to_wstring(elementNumber), name}),
                    L"only " + Quoted(productFormat.name) + L" elements are carried out; this one is skipped");
        }
    }
    if (productNumber == 0)
        finding(where, L"the script has no " + Quoted(productFormat.name) + L" element, so a run does nothing");
}

void Checker::checkProduct(const ScriptElement& productNode, int number)
{
    const ElementFormat& format = ProductFormat();
    const ScriptElement product = productNode.boundTo(format.attributes);
    std::wstring where = L"Product " + std::to_wstring(number);
    if (const std::optional<std::wstring> name = product.attribute(L"ProductName"))
        where += L" " + Quoted(*name);

    ProductFacts facts;
    facts.hasInstallPathLookup = product.attribute(L"InstallPathInstallerDisplayName").has_value() ||
                                 product.attribute(L"InstallPathProductRegValue").has_value();
    {
        // The lookups only read the registry; a context of their own keeps their log lines out.
        RunContext lookup;
        lookup.runningUnderWow64 = context_.runningUnderWow64;
        lookup.regDeleteKeyEx = context_.regDeleteKeyEx;
        ResolveInstallPath(product, lookup);
        facts.installPath = lookup.installPath;
    }
    checkAttributes(product, format.attributes, where, facts);

    int commandNumber = 0;
    for (const ScriptElement& command : product.children()) {
        if (command.isElement())
            checkCommand(command, FormatText(L"%s, command %s (%s)", {where, std::to_wstring(++commandNumber),
                                                                      command.name()}),
                         facts);
        else if (command.isText())
            finding(where, L"text between its commands is no command; the run logs \"Unknown command\" for it");
        else if (command.isProcessingInstruction())
            finding(where, L"a processing instruction between its commands is no command; the run logs "
                           L"\"Unknown command\" for it");
    }
}

void Checker::checkCommandRules(const CommandEntry& entry, const ScriptElement& command, const std::wstring& where,
                                const ProductFacts& product)
{
    const std::wstring name = entry.name;
    // Only the attributes the command has are asked for.
    const auto text = [&](const wchar_t* attribute) {
        return FindAttribute(entry.attributes, attribute) != nullptr ? command.attribute(attribute) : std::nullopt;
    };
    const auto is = [&name](const wchar_t* commandName) { return name == commandName; };

    // A required text that is empty: every command that compares it then matches nothing.
    for (const AttributeFormat& attribute : entry.attributes)
        if (attribute.required && attribute.kind == AttributeKind::Text) {
            const std::optional<std::wstring> value = text(attribute.name);
            if (value && value->empty())
                finding(where, Quoted(attribute.name) + L" is empty, so the command matches nothing");
        }

    // Names compared as bare file names never match with a folder in them.
    for (const wchar_t* bareName : {L"ExeName", L"DriverFileName"})
        if (const std::optional<std::wstring> value = text(bareName);
            value && value->find_first_of(L"\\/") != std::wstring::npos)
            finding(where, Quoted(bareName) + L" is " + Quoted(*value) +
                               L", but it is compared with a bare file name and never matches a path");

    if (const std::optional<std::wstring> extension = text(L"Extension"); extension && !extension->empty()) {
        if (extension->front() != L'.')
            finding(where, L"\"Extension\" " + Quoted(*extension) + L" lacks its dot; write " + Quoted(L"." + *extension));
        if (extension->find(L'\\') != std::wstring::npos)
            finding(where, L"\"Extension\" " + Quoted(*extension) + L" holds a backslash, so it names no extension");
    }
    if (const std::optional<std::wstring> appName = text(L"AppName");
        is(L"UninstallOfficeAddin") && appName && appName->find(L'\\') != std::wstring::npos)
        finding(where, L"\"AppName\" " + Quoted(*appName) + L" holds a backslash, so it names no application");

    if (const std::optional<std::wstring> font = text(L"FileName");
        is(L"DeleteFont") && font && font->find_first_of(L"\\/:") != std::wstring::npos)
        finding(where, L"\"FileName\" " + Quoted(*font) + L" holds a folder, but it names a file of the Fonts folder");
    if (const std::optional<std::wstring> scope = text(L"Scope");
        scope && !EqualsIgnoreCase(*scope, L"machine") && !EqualsIgnoreCase(*scope, L"user"))
        finding(where, L"\"Scope\" is " + Quoted(*scope) + L", neither \"machine\" nor \"user\", so the command does nothing");

    if (is(L"UnregisterDll"))
        if (const std::optional<std::wstring> dll = text(L"DllPath"); dll && dll->find(L'"') != std::wstring::npos)
            finding(where, L"\"DllPath\" holds a quote, which the run refuses: " + Quoted(*dll));

    if (is(L"DeleteFile")) {
        const std::optional<std::wstring> path = text(L"Path");
        const std::optional<std::wstring> expanded =
            path ? ExpandPathPlaceholders(*path, PathFolders(context_.shellFolders, product.installPath)) : std::nullopt;
        // A "?WORD?" left in it is reported as a placeholder, not as a wildcard.
        const std::wstring target = expanded.value_or(L"");
        std::wstring withoutPlaceholders;
        std::size_t from = 0;
        for (const std::wstring_view token : PlaceholderLike(target)) {
            const std::size_t at = static_cast<std::size_t>(token.data() - target.data());
            withoutPlaceholders += target.substr(from, at - from);
            from = at + token.size();
        }
        withoutPlaceholders += target.substr(from);
        if (withoutPlaceholders.find_first_of(L"*?") != std::wstring::npos)
            finding(where, L"\"Path\" holds a wildcard, but DeleteFile deletes one file by its name: " + Quoted(*expanded));
        else if (const DWORD attributes = expanded ? GetFileAttributesW(expanded->c_str()) : INVALID_FILE_ATTRIBUTES;
                 attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            finding(where, L"\"Path\" names a folder on this machine, which DeleteFile never deletes (use DeleteFolder): " +
                               Quoted(*expanded));
    }

    const auto selects = [&text](const wchar_t* attribute) {
        const std::optional<std::wstring> value = text(attribute);
        return value && !value->empty();
    };
    if (is(L"KillApp") && !selects(L"ExeFullPath") && !selects(L"ExeName"))
        finding(where, L"neither \"ExeFullPath\" nor \"ExeName\" names a program, so nothing is ended");
    if (is(L"CloseApp") && !selects(L"WndClassName") && !selects(L"WndTitle"))
        finding(where, L"neither \"WndClassName\" nor \"WndTitle\" names a window, so nothing is closed");

    if (is(L"UninstallWordPerfectAddin")) {
        const WordPerfectVersions versions = ReadWordPerfectVersions(command);
        const std::wstring range = std::to_wstring(versions.first) + L" to " + std::to_wstring(versions.last);
        switch (versions.status) {
        case WordPerfectVersions::Status::NumberTooLarge:
            finding(where, L"a version number does not fit, so the command does nothing");
            break;
        case WordPerfectVersions::Status::TooWide:
            finding(where, L"the versions " + range + L" are more than " + std::to_wstring(MaxWordPerfectVersions) +
                               L", so the command does nothing");
            break;
        case WordPerfectVersions::Status::Usable:
            if (versions.first > versions.last)
                finding(where, L"the versions " + range + L" are reversed (\"MinWPVer\" above \"MaxWPVer\"), so "
                                                           L"no version is cleaned");
            break;
        }
    }
}

void Checker::checkCommand(const ScriptElement& command, const std::wstring& where, const ProductFacts& product)
{
    const CommandEntry* entry = FindCommandEntry(command.name());
    if (entry == nullptr) {
        finding(where, L"unknown command; the nearest known one is " + Quoted(Nearest(command.name(), CommandNames())));
        return;
    }
    if (entry->handler == nullptr)
        note(where, L"this version does not carry out this command and logs \"Unknown command\"");
    checkAttributes(command, entry->attributes, where, product);
    checkCommandRules(*entry, command.boundTo(entry->attributes), where, product);
    // What "/allusers" widens: told, as the script may well mean it.
    if (context_.allUsers && entry->handler != nullptr && UserPartOf(*entry, command.boundTo(entry->attributes)))
        note(where,
             L"reaches per-user places; with /allusers its per-user part runs again in every other user's profile");
    for (const ScriptElement& inner : command.children())
        if (inner.isElement())
            finding(where, L"the element " + Quoted(inner.name()) +
                               L" inside it is ignored; a command takes its parameters as attributes");
}

void Checker::checkAttributes(const ScriptElement& element, const AttributeList& format, const std::wstring& where,
                              const ProductFacts& product)
{
    std::vector<std::wstring> seen;
    view64_ = false;
    for (const auto& [name, value] : element.writtenAttributes())
        if (EqualsIgnoreCase(name, L"RegView64") && EqualsIgnoreCase(value, L"yes"))
            view64_ = true;
    for (const auto& [name, value] : element.writtenAttributes()) {
        // Namespace declarations and the schema-instance attributes that name the schema.
        if (name == L"xmlns" || name.rfind(L"xmlns:", 0) == 0 || name.rfind(L"xsi:", 0) == 0)
            continue;
        const auto earlier = std::find_if(seen.begin(), seen.end(),
                                          [&](const std::wstring& other) { return EqualsIgnoreCase(other, name); });
        if (earlier != seen.end()) {
            finding(where, Quoted(name) + L" repeats " + Quoted(*earlier) +
                               L" in other letter case; only the first counts");
            continue;
        }
        seen.push_back(name);
        const AttributeFormat* attribute = FindAttribute(format, name);
        if (attribute == nullptr) {
            finding(where, L"unknown attribute " + Quoted(name) + L"; the nearest known one is " +
                               Quoted(Nearest(name, NamesOf(format))));
            continue;
        }
        checkValue(*attribute, value, where, product);
    }
    for (const AttributeFormat& attribute : format) {
        const bool present = std::any_of(seen.begin(), seen.end(),
                                         [&](const std::wstring& name) { return EqualsIgnoreCase(name, attribute.name); });
        if (attribute.required && !present)
            finding(where, L"the required attribute " + Quoted(attribute.name) + L" is missing");
    }
}

void Checker::checkValue(const AttributeFormat& attribute, const std::wstring& value, const std::wstring& where,
                         const ProductFacts& product)
{
    const std::wstring subject = Quoted(attribute.name);
    checkPlaceholders(attribute, value, where, product);
    switch (attribute.kind) {
    case AttributeKind::Text:
        break;
    case AttributeKind::Flag:
        if (!EqualsIgnoreCase(value, L"yes") && !EqualsIgnoreCase(value, L"no"))
            finding(where, subject + L" is " + Quoted(value) +
                               L": a flag is \"yes\" or \"no\", and any other text counts as no");
        break;
    case AttributeKind::Number:
        if (value.empty() || !std::all_of(value.begin(), value.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; }))
            finding(where, subject + L" is " + Quoted(value) + L", which is not a number");
        break;
    case AttributeKind::ClassId:
        if (!IsClassId(value))
            finding(where, subject + L" is " + Quoted(value) +
                               L", which is not a class identifier in braces ({xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx})");
        break;
    case AttributeKind::ExtensionList:
        checkExtensionList(attribute, value, where);
        break;
    case AttributeKind::KeyPath:
    case AttributeKind::ValuePath:
        checkRegistryPath(attribute, value, where);
        break;
    case AttributeKind::Path:
    case AttributeKind::Folder:
    case AttributeKind::CommandLine:
        checkExpandedPath(attribute, value, where, product);
        break;
    }
}

void Checker::checkPlaceholders(const AttributeFormat& attribute, const std::wstring& value, const std::wstring& where,
                                const ProductFacts& product)
{
    const std::vector<std::wstring_view> tokens = PlaceholderTokens();
    for (const std::wstring_view written : PlaceholderLike(value)) {
        const auto exact = std::find(tokens.begin(), tokens.end(), written);
        const auto inOtherCase = std::find_if(tokens.begin(), tokens.end(),
                                              [&](std::wstring_view token) { return EqualsIgnoreCase(token, written); });
        if (!IsExpanded(attribute.kind)) {
            if (inOtherCase != tokens.end())
                finding(where, L"placeholders are not expanded in " + Quoted(attribute.name) + L": " + Quoted(written) +
                                   L" stays as written");
        } else if (exact != tokens.end()) {
            if (written == L"?INSTALLPATH?" && !product.hasInstallPathLookup)
                finding(where, Quoted(attribute.name) +
                                   L" uses \"?INSTALLPATH?\", but the product has no way to find its install path "
                                   L"(InstallPathInstallerDisplayName or InstallPathProductRegValue), so the command "
                                   L"does nothing");
        } else if (inOtherCase != tokens.end()) {
            finding(where, Quoted(written) + L" in " + Quoted(attribute.name) +
                               L" is not a placeholder: placeholders are written in capitals, " + Quoted(*inOtherCase));
        } else {
            finding(where, Quoted(written) + L" in " + Quoted(attribute.name) + L" is not a placeholder; the nearest is " +
                               Quoted(Nearest(written, tokens)));
        }
    }
}

void Checker::checkExpandedPath(const AttributeFormat& attribute, const std::wstring& value, const std::wstring& where,
                                const ProductFacts& product)
{
    const std::wstring subject = Quoted(attribute.name);
    const bool commandLine = attribute.kind == AttributeKind::CommandLine;
    const bool blankAtEnds = !value.empty() && (IsBlank(value.front()) || IsBlank(value.back()));
    if (blankAtEnds)
        finding(where, subject + L" begins or ends with a space, tab or line break: " + Quoted(value));

    const std::size_t limit = commandLine ? MaxCommandLineChars : MaxPathChars;
    const PathExpansion expansion = ExpandPathPlaceholdersWithStatus(value, PathFolders(context_.shellFolders, product.installPath), limit);
    if (expansion.status == ExpansionStatus::TooLong ||
        (attribute.kind == AttributeKind::Folder && expansion.status == ExpansionStatus::Expanded &&
         WithTrailingBackslash(expansion.text).size() > limit)) {
        finding(where, subject + L" does not fit " + std::to_wstring(limit + 1) +
                           L" characters once expanded on this machine");
        return;
    }
    // Where the install path is not known here, the text as written stands in; every placeholder
    // names a fully qualified folder.
    const bool expanded = expansion.status == ExpansionStatus::Expanded;
    const std::wstring& text = expanded ? expansion.text : value;

    if (commandLine) {
        const std::wstring_view program = UnquotedProgram(text);
        if (program.find_first_of(L" \t") != std::wstring_view::npos)
            finding(where, L"the program path " + Quoted(program) +
                               L" holds a space and is not in quotes, so a shorter path may be started");
        return;
    }
    const std::vector<std::wstring_view> leftOver = PlaceholderLike(text);
    const bool startsWithPlaceholder = !leftOver.empty() && leftOver.front().data() == text.data();
    if (!startsWithPlaceholder && !blankAtEnds && !IsFullyQualifiedPath(text))
        finding(where, subject + L" is not a fully qualified path (a drive and its root, or a share): " + Quoted(text));
    // The folder a command deletes is its required one; an exception folder only keeps things.
    if (attribute.kind != AttributeKind::Folder || !attribute.required || !expanded)
        return;
    const std::optional<std::wstring> namedFolder = LeadingPlaceholderFolder(value, PathFolders(context_.shellFolders, product.installPath));
    switch (JudgeFolderDeletion(text, context_.folderGuard(), namedFolder.value_or(std::wstring())).verdict) {
    case FolderVerdict::Root:
        finding(where, subject + L" names a drive or share root, which is never deleted: " + Quoted(text));
        break;
    case FolderVerdict::Protected:
        finding(where, subject + L" names a protected folder, or one above it, which is never deleted: " +
                           Quoted(text));
        break;
    case FolderVerdict::ThroughLink:
        finding(where, subject + L" leads through a link, or by \"..\" out of the folder it names: " + Quoted(text));
        break;
    case FolderVerdict::Deletable:
    case FolderVerdict::NotQualified:
        break;
    }
}

void Checker::checkRegistryPath(const AttributeFormat& attribute, const std::wstring& value, const std::wstring& where)
{
    const std::wstring subject = Quoted(attribute.name);
    if (!value.empty() && (IsBlank(value.front()) || IsBlank(value.back())))
        finding(where, subject + L" begins or ends with a space, tab or line break: " + Quoted(value));
    if (value.size() >= RegistryPathBufferChars) {
        finding(where, subject + L" is longer than " + std::to_wstring(RegistryPathBufferChars - 1) + L" characters");
        return;
    }
    const std::vector<std::wstring_view> parts = Split(value, L'\\');
    const bool knownRoot = RootKeyFromName(parts[0]) != nullptr;
    if (!knownRoot) {
        const std::wstring fullName = ShortRootName(parts[0]);
        finding(where, subject + L" starts with " + Quoted(parts[0]) + L", which is not an accepted root-key name; " +
                           (fullName.empty() ? std::wstring(L"write HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, "
                                                            L"HKEY_LOCAL_MACHINE or HKEY_USERS")
                                             : L"write " + Quoted(fullName)));
    }
    const bool valuePath = attribute.kind == AttributeKind::ValuePath;
    // A value path's last part is the value name; an empty one names the key's default value.
    const std::size_t keyParts = valuePath ? parts.size() - 1 : parts.size();
    if (parts.size() < 2) {
        finding(where, subject + L" names no key below the root");
    } else if (valuePath && parts.size() == 2) {
        finding(where, subject + L" names no key: " + Quoted(parts[1]) +
                           L" is taken as both the key below the root and the value name");
    } else if (std::any_of(parts.begin() + 1, parts.begin() + keyParts, [](std::wstring_view part) { return part.empty(); })) {
        finding(where, subject + L" has an empty part (a doubled backslash, or one at the start or the end): " +
                           Quoted(value));
    }
    // What the run would refuse, judged as the run judges it: by the key or value as it is now, in
    // the view the command asks for.
    if (knownRoot && parts.size() >= 2 && (!valuePath || parts.size() > 2)) {
        const RegistryView view = context_.registryView(view64_);
        const RegistryVerdict judged = valuePath ? JudgeRegistryValueAt(value, view) : JudgeRegistryKeyAt(value, view);
        if (judged.refused)
            finding(where, subject + L" names " + (valuePath ? L"a value" : L"a key") + L" that is never deleted: " +
                               Quoted(value) + L" (" + judged.rule + L")");
    }
}

void Checker::checkExtensionList(const AttributeFormat& attribute, const std::wstring& value, const std::wstring& where)
{
    const std::wstring subject = Quoted(attribute.name);
    if (value.size() > MaxExtensionListChars) {
        finding(where, subject + L" is longer than " + std::to_wstring(MaxExtensionListChars) + L" characters");
        return;
    }
    const std::vector<std::wstring_view> entries = Split(value, L',');
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::wstring_view entry = entries[i];
        if (entry.empty() && i + 1 == entries.size() && i > 0) {
            note(where, subject + L" ends with a comma, which only ends the list: every entry before it is kept");
            return;
        }
        if (entry.empty()) {
            finding(where, subject + L" has an empty entry, which ends the list: no entry after it is kept");
            return;
        }
        if (entry.find_first_of(L" \t\r\n") != std::wstring_view::npos)
            finding(where, subject + L" entry " + Quoted(entry) + L" holds a space and never matches");
        else if (entry.front() != L'.')
            finding(where, subject + L" entry " + Quoted(entry) + L" lacks its dot and never matches; write " +
                               Quoted(L"." + std::wstring(entry)));
    }
}

} // namespace

ScriptCheckResult CheckScript(const std::wstring& scriptPath, RunContext& context)
{
    context.log.write(L"Checking script\n");
    const ScriptCheckResult result = Checker(context).run(scriptPath);
    const std::wstring count = std::to_wstring(result.findings);
    if (result.findings == 1)
        context.log.write(L"Check complete: 1 finding\n");
    else
        context.log.write(L"Check complete: %s findings\n", count);
    return result;
}
