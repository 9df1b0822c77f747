#pragma once
// "/restore <backup folder>": puts back what a /backup run kept. The folder and its manifest are
// judged first (only the system and the administrators may change them) and every kept object is
// checked against its digest; a backup that fails either changes nothing. Then the restart queue
// and the registry data are imported, and the files and folders go back to their places, newest
// first, each through handles: the folders on the way are opened one component at a time and
// never through a link, and nothing that was made at a place since is overwritten.
#include "script/run_context.h"

#include <string>

// Logs what it does and reports each object's outcome to the context's report: Gone (put back),
// NotThere (back already), Failed, Refused.
void RestoreBackup(const std::wstring& folder, RunContext& context);
