#include "script/install_path_resolution.h"

void ResolveInstallPath(const ScriptElement&, RunContext&)
{
    // The lookups come with the registry access layer.
}
