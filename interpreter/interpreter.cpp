#include "interpreter/interpreter.h"

#include "base/text.h"
#include "files/path_guard.h"
#include "files/user_profiles.h"
#include "interpreter/command_table.h"
#include "interpreter/install_path_resolution.h"
#include "registry/user_hive.h"
#include "script/command_failure.h"
#include "script/script_document.h"
#include "ui/progress_dialog.h"
#include "ui/prompts.h"
#include "ui/resource_ids.h"
#include "ui/resource_strings.h"

#include <exception>
#include <memory>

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

// A command's per-user part as the run for the machine reached it, to be run again in every
// other user's profile.
struct UserPartToRun {
    std::wstring productName;
    std::wstring installPath;
    std::optional<bool> productRegistered;
    const CommandEntry* command;
    CommandHandler handler;
    ScriptElement element;
};

CommandOutcome CarryOut(const CommandEntry& command, CommandHandler handler, const ScriptElement& element,
                        RunContext& context)
{
    context.log.write(L"Command: %s\n", command.name);
    context.changes().beginCommand();
    CommandOutcome outcome = CommandOutcome::Continue;
    try {
        outcome = handler(element, context);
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

CommandOutcome RunCommand(const ScriptElement& node, RunContext& context, const std::wstring& productName,
                          std::vector<UserPartToRun>& userParts)
{
    const CommandEntry* command = ReadOr<const CommandEntry*>(nullptr, [&] { return FindCommand(node.name()); });
    if (command == nullptr) {
        context.log.write(L"Unknown command\n");
        return CommandOutcome::Continue;
    }
    ScriptElement element = node.boundTo(command->attributes);
    const CommandHandler userPart =
        context.allUsers ? ReadOr<CommandHandler>(nullptr, [&] { return UserPartOf(*command, element); }) : nullptr;
    const std::wstring installPath = context.installPath;
    const std::optional<bool> productRegistered = context.productRegistered;
    const CommandOutcome outcome = CarryOut(*command, command->handler, element, context);
    if (userPart != nullptr)
        userParts.push_back({productName, installPath, productRegistered, command, userPart, std::move(element)});
    return outcome;
}

// While the commands work in another user's profile: HKEY_CURRENT_USER, the per-user placeholders
// and the protected folders are that profile's; the tool's own come back when the scope ends. The
// run's protected folders are worked out once: each profile's pass adds its own folders to them.
class OtherUserScope {
public:
    OtherUserScope(RunContext& context, const OtherUser& user)
        : context_(context), savedInstallPath_(context.installPath)
    {
        context.folderGuard();
        savedGuard_ = context.guardedFolders;
        context.otherUser = &user;
        context.guardedFolders = std::make_shared<const GuardedFolders>(savedGuard_, AllFoldersOf(user.folders));
    }
    ~OtherUserScope()
    {
        context_.otherUser = nullptr;
        context_.guardedFolders = savedGuard_;
        context_.installPath = savedInstallPath_;
    }
    OtherUserScope(const OtherUserScope&) = delete;
    OtherUserScope& operator=(const OtherUserScope&) = delete;

private:
    RunContext& context_;
    std::shared_ptr<const GuardedFolders> savedGuard_;
    std::wstring savedInstallPath_;
};

// The per-user parts once more in every other user's profile, each profile's hives open (and
// loaded when the user is not logged on) only while its commands run.
void RunForOtherUsers(const std::vector<UserPartToRun>& userParts, RunContext& context)
{
    if (userParts.empty())
        return;
    // Outlives every profile's registry, whose hives are unloaded with it.
    HivePrivilegesHeld privileges;
    // The profiles listed when the run's guard was worked out, which protects every one of them.
    for (const UserProfile& profile : OtherUserProfiles(*context.runGuard().profiles, context.shellFolders)) {
        if (profile.skipped != nullptr) {
            context.log.write(L"User skipped, its profile folder %s: \"%s\"\n", profile.skipped, profile.folder);
            continue;
        }
        LONG status = ERROR_SUCCESS;
        LONG classesStatus = ERROR_SUCCESS;
        const std::unique_ptr<UserRegistry> registry =
            UserRegistry::Open(profile.sid, profile.folder, SystemHiveCalls(), status, classesStatus, &privileges);
        if (!registry) {
            context.log.write(L"User skipped, its registry cannot be loaded: \"%s\" (error %s)\n",
                              UserHiveFile(profile.folder), std::to_wstring(status));
            continue;
        }
        context.log.write(L"User: \"%s\"\n", profile.folder);
        if (classesStatus != ERROR_SUCCESS)
            context.log.write(L"\tUser's classes cannot be loaded: \"%s\" (error %s)\n", registry->roots().classesFile,
                              std::to_wstring(classesStatus));
        const RegistryKey userHive =
            RegistryKey::Root(HKEY_CURRENT_USER, RegistryView().forUser(&registry->roots()));
        const OtherUser user{profile.folder, &registry->roots(), ReadProfileFolders(profile.folder, userHive)};
        for (const auto& [token, folder] : user.folders.outsideProfile)
            context.log.write(L"\tUser's folder is not in the profile, the default is used for %s: \"%s\"\n",
                              std::wstring(token), folder);
        const OtherUserScope scope(context, user);
        const std::wstring* productName = nullptr;
        for (const UserPartToRun& part : userParts) {
            if (productName == nullptr || *productName != part.productName) {
                productName = &part.productName;
                context.log.write(L"Product: \"%s\"\n", part.productName);
            }
            context.installPath = part.installPath;
            context.productRegistered = part.productRegistered;
            CarryOut(*part.command, part.handler, part.element, context);
            if (!context.quiet)
                ProgressDialog::drainMessages();
        }
    }
}

void RunProduct(const ScriptElement& productNode, int productIndex, int rootChildCount, RunContext& context,
                ProgressDialog& progress, std::vector<UserPartToRun>& userParts)
{
    const ScriptElement product = productNode.boundTo(ProductFormat().attributes);
    const std::wstring productName = ReadOptional(product, L"ProductName");
    context.log.write(L"Product: \"%s\"\n", productName);
    context.installPath.clear();
    context.productRegistered.reset();
    ReadOr(false, [&] {
        ResolveInstallPath(product, context);
        return true;
    });

    const std::vector<ScriptElement> commands = ChildrenOf(product);
    const int commandCount = static_cast<int>(commands.size());
    for (int j = 0; j < commandCount; ++j) {
        if (RunCommand(commands[j], context, productName, userParts) == CommandOutcome::AbortProduct) {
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
    std::vector<UserPartToRun> userParts;
    for (int i = 0; i < childCount; ++i) {
        if (NameIs(children[i], ProductFormat().name))
            RunProduct(children[i], i, childCount, context, progress, userParts);
    }
    RunForOtherUsers(userParts, context);
    return ScriptRan;
}
