#pragma once
// DeletePrinterDriver: the local printers on a driver, then the driver, through the spooler.
#include "script/command.h"

#include <string_view>

CommandOutcome DeletePrinterDriverCommand(const ScriptElement& element, RunContext& context);

// True when the driver path has a backslash and the text after the last one is fileName in any
// letter case: a bare file name or an empty path never matches.
bool DriverFileMatches(std::wstring_view driverPath, std::wstring_view fileName);
