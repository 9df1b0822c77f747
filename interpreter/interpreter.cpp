#include "interpreter/interpreter.h"

#include "base/text.h"
#include "interpreter/command_table.h"
#include "interpreter/install_path_resolution.h"
#include "script/command_failure.h"
#include "script/script_document.h"
#include "ui/progress_dialog.h"
#include "ui/prompts.h"
#include "ui/resource_ids.h"
#include "ui/resource_strings.h"

#include <exception>

namespace {

// Reading the document outside a command: a failed DOM call counts as "not there".
template <typename T, typename Read>
T ReadOr(T fallback, Read read)
{
    try {
        return read();
    } catch (const CommandFailure&) {
        return fallback;
    }
}

bool NameIs(const ScriptElement& node, const wchar_t* name)
{
    return ReadOr(false, [&] { return EqualsIgnoreCase(node.name(), name); });
}

std::wstring ReadOptional(const ScriptElement& node, const wchar_t* attribute)
{
    return ReadOr(std::wstring(), [&] { return node.attribute(attribute).value_or(L""); });
}

std::vector<ScriptElement> ChildrenOf(const ScriptElement& node)
{
    return ReadOr(std::vector<ScriptElement>(), [&] { return node.children(); });
}

CommandOutcome RunCommand(const ScriptElement& node, RunContext& context)
{
    const CommandEntry* command = ReadOr<const CommandEntry*>(nullptr, [&] { return FindCommand(node.name()); });
    if (command == nullptr) {
        context.log.write(L"Unknown command\n");
        return CommandOutcome::Continue;
    }
    context.log.write(L"Command: %s\n", command->name);
    context.changes().beginCommand();
    CommandOutcome outcome = CommandOutcome::Continue;
    try {
        outcome = command->handler(node.boundTo(command->attributes), context);
    } catch (const CommandFailure&) {
        // A missing required attribute or a failed COM call ends this command only.
    } catch (const UndeclaredAttribute& error) {
        context.log.write(L"Error: \"%s\" is read but not listed in the command table\n", error.name);
    } catch (const std::exception&) {
        // Anything else (memory exhausted by an oversized attribute, say) ends this command too.
        context.log.write(L"\tCommand ended by an unexpected error\n");
    }
    context.changes().endCommand();
    return outcome;
}

void RunProduct(const ScriptElement& productNode, int productIndex, int rootChildCount, RunContext& context,
                ProgressDialog& progress)
{
    const ScriptElement product = productNode.boundTo(ProductFormat().attributes);
    context.log.write(L"Product: \"%s\"\n", ReadOptional(product, L"ProductName"));
    context.installPath.clear();
    ReadOr(false, [&] {
        ResolveInstallPath(product, context);
        return true;
    });

    const std::vector<ScriptElement> commands = ChildrenOf(product);
    const int commandCount = static_cast<int>(commands.size());
    for (int j = 0; j < commandCount; ++j) {
        if (RunCommand(commands[j], context) == CommandOutcome::AbortProduct) {
            context.log.write(L"\tAbort button pressed\n");
            context.productSkipped = true;
            return;
        }
        if (!context.quiet) {
            progress.setPosition(ProgressPosition(productIndex, rootChildCount, j, commandCount));
            ProgressDialog::drainMessages();
        }
    }
}

} // namespace

HRESULT RunScript(const std::wstring& scriptPath, RunContext& context)
{
    ScriptDocument document;
    switch (document.load(scriptPath)) {
    case ScriptDocument::Status::CannotCreateParser:
        context.log.write(L"Error: Cannot create DOMDocument\n");
        return ScriptUnusable;
    case ScriptDocument::Status::Missing:
        context.log.write(L"Error: Cannot load config file\n");
        context.log.write(L"Error: \"%s\" does not exist\n", scriptPath);
        return ScriptUnusable;
    case ScriptDocument::Status::CannotLoad:
        context.log.write(L"Error: Cannot load config file\n");
        context.log.write(L"Error: %s\n", document.parseError().describe());
        return ScriptUnusable;
    case ScriptDocument::Status::Loaded:
        context.log.write(L"Config file loaded\n");
        break;
    }

    const std::optional<ScriptElement> rootNode = document.root();
    if (!rootNode || !NameIs(*rootNode, ScriptRootFormat().name)) {
        context.log.write(L"Error: QuorvexTool node cannot be found\n");
        return ScriptUnusable;
    }
    const std::optional<ScriptElement> root = rootNode->boundTo(ScriptRootFormat().attributes);

    const std::wstring productName = TruncatedTo(ReadOptional(*root, L"MainProductName"), MaxProductNameChars);
    context.caption = CaptionFor(context.instance, productName);
    const std::wstring confirmation = TruncatedTo(
        FormatText(LoadResourceString(context.instance, context.preview ? IDS_PREVIEW_CONFIRMATION : IDS_CONFIRMATION),
                   {productName}), PromptTextChars - 1);

    if (!context.quiet && ShowPrompt(context, confirmation, MB_YESNO | MB_SETFOREGROUND) == IDNO)
        return ScriptDeclined;

    ProgressDialog progress;
    if (!context.quiet)
        progress.show(context.instance, context.caption);

    const std::vector<ScriptElement> children = ChildrenOf(*root);
    const int childCount = static_cast<int>(children.size());
    for (int i = 0; i < childCount; ++i) {
        if (NameIs(children[i], ProductFormat().name))
            RunProduct(children[i], i, childCount, context, progress);
    }
    return ScriptRan;
}
