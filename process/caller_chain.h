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

    // This process's callers, listed when a command first asks about a process: listing every
    // process of the machine would cost each run a few milliseconds at start-up. Each caller waits
    // for this run's exit code, so it still runs then. Once listed, each is held open while the chain
    // lives, so that its id cannot pass to another process meanwhile. A parent id whose process was
    // created after its child belongs to another process that got the id of an ended parent: the
    // chain ends there.
    static CallerChain OfThisProcessWhenAsked();

    // True when the open process is one of the callers: the same id and the same creation time.
    bool includes(HANDLE process);
    // The same for a process known by its id. One that cannot be opened to be asked is a caller
    // when a caller has its id, which no other process can have while the caller is held.
    bool includes(DWORD processId);

private:
    struct Caller {
        UniqueHandle process;
        DWORD id = 0;
        FILETIME created = {};
    };
    static std::vector<Caller> CallersOfThisProcess();
    const std::vector<Caller>& callers();

    bool ofThisProcess_ = false; // listed when first asked
    bool listed_ = false;
    std::vector<Caller> callers_;
};
