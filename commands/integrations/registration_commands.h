#pragma once
// The script commands that take a product's registrations back from the shell and from other
// applications: context-menu handlers, file extensions, text converters, WordPerfect add-ins and
// browser menu extensions. Registry only.
#include "script/command.h"

CommandOutcome UnregisterShellExtensionCommand(const ScriptElement& element, RunContext& context);
CommandOutcome UnregisterDefaultProgramCommand(const ScriptElement& element, RunContext& context);
CommandOutcome DeleteTextConverterCommand(const ScriptElement& element, RunContext& context);
CommandOutcome UninstallWordPerfectAddinCommand(const ScriptElement& element, RunContext& context);

// The WordPerfect versions a command cleans: MinWPVer to MaxWPVer (9 and 13 when absent). More
// versions than MaxWordPerfectVersions is a mistyped script, not a range to walk; a first above
// the last is an empty range.
constexpr long long MaxWordPerfectVersions = 1000;
struct WordPerfectVersions {
    enum class Status { Usable, NumberTooLarge, TooWide } status = Status::Usable;
    int first = 9;
    int last = 13;
};
WordPerfectVersions ReadWordPerfectVersions(const ScriptElement& element);
CommandOutcome UninstallIEIntegrationCommand(const ScriptElement& element, RunContext& context);
