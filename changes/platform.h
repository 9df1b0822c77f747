#pragma once
// What the start-up sequence asks of the machine. Production fills it from the platform; tests
// replace it where Wine cannot produce a case (a user who is no administrator, WOW64 without
// RegDeleteKeyExW) and so that no test restarts the machine.
#include "registry/registry_key.h"

class Platform {
public:
    virtual ~Platform() = default;
    virtual bool isUserAnAdmin() = 0;
    virtual bool isRunningUnderWow64() = 0;
    // Looked up at run time; null when the system lacks it.
    virtual RegDeleteKeyExFunction findRegDeleteKeyEx() = 0;
    // True when the restart has been started.
    virtual bool restartSystem() = 0;
};

// The system calls a restart ends in. Tests put recorders here, so that nothing restarts.
struct RestartCalls {
    decltype(&InitiateSystemShutdownW) initiateSystemShutdown = &InitiateSystemShutdownW;
    decltype(&ExitWindowsEx) exitWindowsEx = &ExitWindowsEx;
};

class SystemPlatform : public Platform {
public:
    SystemPlatform() = default;
    explicit SystemPlatform(RestartCalls restartCalls) : restartCalls_(restartCalls) {}

    bool isUserAnAdmin() override;
    bool isRunningUnderWow64() override;
    RegDeleteKeyExFunction findRegDeleteKeyEx() override;
    bool restartSystem() override;

private:
    RestartCalls restartCalls_;
    UniqueLibrary advapi32_; // keeps the looked-up function valid for the whole run
};
