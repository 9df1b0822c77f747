#pragma once
// Writing a removal script from what two snapshots show an installation changed: one Product per
// uninstall entry, the commands in the order a removal needs them, paths with placeholders, and
// an XML comment for each change no command can undo.
#include "draft/differ.h"

#include <string>

struct DraftScript {
    std::string utf8;          // the whole script
    std::size_t commands = 0;
    std::size_t comments = 0;  // changes left to the author
};

DraftScript WriteDraftScript(const SnapshotChanges& changes, const std::wstring& describedAs);

// Text as an XML attribute value; empty when it holds a character XML cannot carry.
std::optional<std::wstring> XmlAttributeText(std::wstring_view text);
// Text made fit for an XML comment: characters XML cannot carry become "?", no "--".
std::wstring XmlCommentText(std::wstring_view text);
