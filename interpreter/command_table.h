#pragma once
// The script format: the root and "Product" elements' attributes, and the script commands by
// element name in dispatch order, each with its attributes and its handler, a function of the
// element and the run context. Commands read only the attributes their entry lists.
#include "script/command.h"
#include "script/script_format.h"

#include <string_view>
#include <vector>

// What a command does again in every other user's profile under "/allusers".
enum class UserPart {
    None,      // machine-wide, or only for the user the tool runs as: it runs once
    ByTarget,  // it runs again, whole, when its required path uses a per-user placeholder or key
    Separate,  // its per-user part, a handler of its own, runs again
    ByScope,   // it runs again, whole, when its "Scope" is "user"
};

struct CommandEntry {
    const wchar_t* name;
    CommandHandler handler; // null while the command is not available
    AttributeList attributes;
    UserPart userPart = UserPart::None;
    CommandHandler userHandler = nullptr; // for UserPart::Separate
};

// The handler that runs for the element in another user's profile: null when the command does
// nothing there (no per-user part, or a target on machine-wide paths and keys only).
CommandHandler UserPartOf(const CommandEntry& entry, const ScriptElement& element);

// Every command, in dispatch order.
const std::vector<CommandEntry>& CommandTable();

// The root element "QuorvexTool" and its children "Product".
const ElementFormat& ScriptRootFormat();
const ElementFormat& ProductFormat();

// The first entry whose name equals the element name without regard to case, or null.
const CommandEntry* FindCommandEntry(std::wstring_view elementName);

// The same, only when the command is available.
const CommandEntry* FindCommand(std::wstring_view elementName);
