#pragma once
// Checking a removal script without running it: each mistake that a run would pass over in
// silence or act on unexpectedly, one log line each.
#include "script/run_context.h"

#include <cstddef>
#include <string>

struct ScriptCheckResult {
    std::size_t findings = 0;
    bool usable = true; // false when a run could not use the script at all
};

// Writes "Checking script", one line per finding and the count to the log. Reads the script and
// the registry values that locate install folders; runs no command and changes nothing.
ScriptCheckResult CheckScript(const std::wstring& scriptPath, RunContext& context);
