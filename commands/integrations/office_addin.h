#pragma once
// Removal of an Office COM add-in: its registration, a Word global template, and the buttons,
// toolbars and menus it added to the application's command bars.
#include "script/command.h"

#include <optional>
#include <string>

CommandOutcome UninstallOfficeAddinCommand(const ScriptElement& element, RunContext& context);
// The per-user part: the add-in's key under the user's Addins key, and the Word global template
// in the user's Word startup folder (automation is started only for the tool's own user).
CommandOutcome UninstallOfficeAddinUserPart(const ScriptElement& element, RunContext& context);

// The add-in's key under HKEY_CURRENT_USER's Addins key of the application.
void RemoveUserOfficeAddinKey(const std::wstring& progId, const std::wstring& appName, RunContext& context);

// The add-in's keys under the application's Addins keys (HKCU and HKLM), its CLSID key (in both
// views under WOW64) and its ProgID key.
void RemoveOfficeAddinRegistration(const std::wstring& progId, const std::wstring& appName, RunContext& context);

// Deletes the first of Word's add-ins named templateName (without regard to case).
HRESULT RemoveWordTemplate(const std::wstring& templateName, RunContext& context);

// What to remove from an application's command bars; a caption or name not given is empty.
struct CommandBarItems {
    std::wstring appName;
    std::optional<std::wstring> toolbarName;
    std::optional<std::wstring> toolButtonCaption;
    bool deleteToolbar = false;
    std::optional<std::wstring> menubarName;
    std::optional<std::wstring> menuButtonCaption;
    bool deleteMenubar = false;
};

HRESULT RemoveOfficeCommandBarItems(const CommandBarItems& items, RunContext& context);
