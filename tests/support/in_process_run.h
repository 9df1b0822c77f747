#pragma once
// The start-up sequence run in this process, on this thread, while another thread answers its
// message boxes: for what Wine cannot produce in a real run (a platform replaced) and for what
// only this process can see (the messages its windows are sent).
#include "changes/platform.h"
#include "tests/support/message_boxes.h"

#include <string>
#include <vector>

struct InProcessRun {
    int exitCode = 0;
    std::vector<SeenPrompt> prompts;
    std::vector<int> progressPositions; // every position the progress bar was set to, in order
};

// Runs RunApplication as the program modulePath with the switches. A run that outlasts
// timeoutMs, or sits idle while answers are left, cannot be ended from here: it is reported
// with what was seen and the test program ends at once.
InProcessRun RunInProcess(Platform& platform, const std::wstring& switches, const std::wstring& modulePath,
                          std::vector<int> answers, DWORD timeoutMs = 60000);
