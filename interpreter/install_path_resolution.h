#pragma once
// Finding the current product's install folder from the "InstallPath..." attributes of its
// "Product" element.
#include "script/run_context.h"
#include "script/script_element.h"

// Fills context.installPath (ending with "\") when one of the product's lookups finds it, and
// logs the outcome of each lookup that the element asks for; sets context.productRegistered from
// whether the uninstall entry and value those lookups name are all there.
void ResolveInstallPath(const ScriptElement& product, RunContext& context);
