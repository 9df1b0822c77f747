#pragma once
// The modeless progress dialog shown while the commands run. It has no buttons and cannot be
// closed by the user; it repaints only when the queue is drained between commands.
#include "base/handles.h"
#include "base/system_library.h"

#include <string>

class ProgressDialog {
public:
    // Creates and shows the dialog; without success the dialog simply is not there.
    void show(HINSTANCE instance, const std::wstring& caption);
    void setPosition(int percent);
    // Empties the thread's message queue.
    static void drainMessages();

private:
    // Loaded when the dialog is first shown; it outlives the dialog, declared before it.
    OnDemandSystemLibrary commonControls_{L"comctl32.dll"};
    UniqueWindow window_;
};

// The bar's position after command j (of M) of child i (of N) of the root, integer division
// left to right.
int ProgressPosition(int childIndex, int childCount, int commandIndex, int commandCount);
