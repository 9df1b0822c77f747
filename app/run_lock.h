#pragma once
// One run at a time on the machine, whichever user or logon starts it: a mutex in the Global
// namespace, held for the whole run and gone with the process.
#include "base/handles.h"

#include <string>

class RunLock {
public:
    // Runs exclude each other only within one scope; the empty scope is the machine-wide one, and
    // the only one the program itself uses (other scopes serve runs inside test programs).
    explicit RunLock(const std::wstring& scope);

    // Another run holds the lock. A mutex of another user that this one may not open counts too.
    bool anotherRunInProgress() const { return anotherRun_; }

private:
    UniqueHandle mutex_;
    bool anotherRun_ = false;
};

// The lock's object name: "Global\QuorvexTool.Run", or with ".<scope>" appended.
std::wstring RunLockName(const std::wstring& scope);
