#pragma once
// The script commands that take a product's registrations back from the shell and from other
// applications: context-menu handlers, file extensions, text converters, WordPerfect add-ins and
// browser menu extensions. Registry only.
#include "script/command.h"

CommandOutcome UnregisterShellExtensionCommand(const ScriptElement& element, RunContext& context);
// The per-user part of UnregisterShellExtension: the handlers of the program the user chose.
CommandOutcome UnregisterShellExtensionUserPart(const ScriptElement& element, RunContext& context);
CommandOutcome UnregisterDefaultProgramCommand(const ScriptElement& element, RunContext& context);
CommandOutcome DeleteTextConverterCommand(const ScriptElement& element, RunContext& context);
CommandOutcome UninstallWordPerfectAddinCommand(const ScriptElement& element, RunContext& context);
CommandOutcome UninstallIEIntegrationCommand(const ScriptElement& element, RunContext& context);
