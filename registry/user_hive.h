#pragma once
// Another user's registry for the time a run works in that user's profile: HKEY_USERS\<SID>
// while the user is logged on, otherwise the profile's NTUSER.DAT and UsrClass.dat loaded below
// HKEY_USERS under names of the tool's own, and unloaded again when the owner goes.
#include "base/handles.h"
#include "registry/registry_key.h"

#include <memory>
#include <string>
#include <vector>

// The two calls that load a hive file below HKEY_USERS and unload it again. Replaceable, so that
// the calls made can be checked where the platform does not write an unloaded hive back.
class HiveCalls {
public:
    virtual ~HiveCalls() = default;
    virtual LONG load(const std::wstring& name, const std::wstring& file) = 0; // RegLoadKeyW
    virtual LONG unload(const std::wstring& name) = 0;                         // RegUnLoadKeyW
};
// RegLoadKeyW and RegUnLoadKeyW on HKEY_USERS.
HiveCalls& SystemHiveCalls();

// A hive file loaded below HKEY_USERS, unloaded when the owner goes.
class LoadedHive {
public:
    LoadedHive() = default;
    // Empty, with the system's error in status, when the file cannot be loaded.
    static LoadedHive Load(HiveCalls& calls, const std::wstring& name, const std::wstring& file, LONG& status);
    ~LoadedHive() { unload(); }
    LoadedHive(LoadedHive&& other) noexcept;
    LoadedHive& operator=(LoadedHive&& other) noexcept;
    LoadedHive(const LoadedHive&) = delete;
    LoadedHive& operator=(const LoadedHive&) = delete;

    explicit operator bool() const { return calls_ != nullptr; }
    const std::wstring& name() const { return name_; }

private:
    void unload();

    HiveCalls* calls_ = nullptr;
    std::wstring name_;
};

// The backup and restore privileges, which loading and unloading a hive needs, enabled on the
// process token while the owner lives; each is put back as it was.
class HivePrivileges {
public:
    HivePrivileges();
    ~HivePrivileges();
    HivePrivileges(const HivePrivileges&) = delete;
    HivePrivileges& operator=(const HivePrivileges&) = delete;

private:
    UniqueHandle token_;
    std::vector<BYTE> previous_; // TOKEN_PRIVILEGES as they were; empty when nothing was changed
};

// The hive privileges for a run that loads the hives of one profile after another: enabled when a
// profile's hives are to be loaded and kept for the next profile that loads them too, let go of
// for a profile whose hives are there already (a logged-on user's), so that each profile's commands
// run with the privileges as they would with a HivePrivileges of their own, and the token is not
// asked and adjusted twice for every profile.
class HivePrivilegesHeld {
public:
    void enable()
    {
        if (!held_)
            held_ = std::make_unique<HivePrivileges>();
    }
    void release() { held_.reset(); }

private:
    std::unique_ptr<HivePrivileges> held_;
};

// Where the profile keeps its hive files: <profile>\NTUSER.DAT and
// <profile>\AppData\Local\Microsoft\Windows\UsrClass.dat.
std::wstring UserHiveFile(const std::wstring& profileFolder);
std::wstring ClassesHiveFile(const std::wstring& profileFolder);

// One user's hives, open. The keys are closed before any hive the tool loaded is unloaded.
class UserRegistry {
public:
    // The user's hives: HKEY_USERS\<SID> (and <SID>_Classes, else its Software\Classes) when loaded,
    // else the profile's files loaded with the backup and restore privileges. Null, with the
    // error in status, when the user's hive can be neither opened nor loaded. A classes hive file
    // that is missing leaves the user without classes; one that cannot be loaded does the same,
    // with its error in classesStatus.
    // The privileges are the registry's own, or those `held` gives (enabled for a load, let go
    // of for a logged-on user), which must then outlive the registry.
    static std::unique_ptr<UserRegistry> Open(const std::wstring& sid, const std::wstring& profileFolder,
                                              HiveCalls& calls, LONG& status, LONG& classesStatus,
                                              HivePrivilegesHeld* held = nullptr);

    const UserHiveRoots& roots() const { return roots_; }
    bool loadedByTool() const { return static_cast<bool>(userHive_); }

private:
    UserRegistry() = default;

    // Destroyed last to first: the keys, then the hives, then the privileges.
    std::unique_ptr<HivePrivileges> privileges_;
    LoadedHive userHive_;
    LoadedHive classesHive_;
    UniqueRegKey user_;
    UniqueRegKey classes_;
    UserHiveRoots roots_;
};

// The prefix of the names the tool loads hives under below HKEY_USERS.
constexpr const wchar_t* ToolHivePrefix = L"QuorvexTool_";
