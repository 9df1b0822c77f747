#pragma once
// The processes that started this one: its parent, the parent's parent and so on. A deployment
// agent or a setup program that runs the tool waits for its exit code, so no command ends it.
#include "base/handles.h"

#include <windows.h>

#include <vector>

class CallerChain {
public:
    CallerChain() = default; // no callers
    CallerChain(CallerChain&&) = default;
    CallerChain& operator=(CallerChain&&) = default;

    // This process's callers, taken as the run starts, while every caller waits for it: each
    // process asks its own parent's id of the system and that parent is opened, one step at a
    // time, so that no list of the machine's processes is made (it would cost each run a few
    // milliseconds). Each caller is held open while the chain lives, so that its id cannot pass to
    // another process, and what was taken stays right when a caller ends later. A parent id whose process was
    // created after its child belongs to another process that got the id of an ended parent: the
    // chain ends there.
    static CallerChain OfThisProcess();

    // True when the open process is one of the callers: the same id and the same creation time.
    bool includes(HANDLE process) const;
    // The same for a process known by its id. One that cannot be opened to be asked is a caller
    // when a caller has its id, which no other process can have while the caller is held.
    bool includes(DWORD processId) const;

private:
    struct Caller {
        UniqueHandle process;
        DWORD id = 0;
        FILETIME created = {};
    };
    std::vector<Caller> callers_;
};
