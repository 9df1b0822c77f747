#pragma once
// Another user of the machine, made for a test (Wine has only one): a profile folder with hive
// files saved from seeded keys (RegSaveKeyW), an entry in the ProfileList, and, for a user who
// is logged on, the hives loaded under HKEY_USERS\<SID> and <SID>_Classes.
#include "base/handles.h"

#include <windows.h>

#include <string>

class TestUser {
public:
    // User `number` of the test: a SID of its own, the folder C:\users\quorvex-<test>-u<n> (inside the
    // profiles folder, as a profile must be).
    TestUser(const std::wstring& testName, int number);
    // Unloads what it loaded and removes the ProfileList entry and the seeds; the folder stays
    // for the test to look into until the next run.
    ~TestUser();
    TestUser(const TestUser&) = delete;
    TestUser& operator=(const TestUser&) = delete;

    const std::wstring& sid() const { return sid_; }
    const std::wstring& folder() const { return folder_; } // without a trailing backslash
    std::wstring userFile() const { return folder_ + L"\\NTUSER.DAT"; }
    std::wstring classesFile() const { return folder_ + L"\\AppData\\Local\\Microsoft\\Windows\\UsrClass.dat"; }

    // The keys the hives are saved from, below HKEY_CURRENT_USER: seed them before saveHives.
    std::wstring userSeed() const { return seed_ + L"\\user"; }
    std::wstring classesSeed() const { return seed_ + L"\\classes"; }

    // Writes NTUSER.DAT and UsrClass.dat from the seeds.
    void saveHives() const;
    // Lists the profile under ProfileList with this SID (or another one) and the folder.
    void list(const std::wstring& sid = L"") ;
    // Loads the hives as a logged-on user's; the test reads them below HKEY_USERS\<SID>.
    void logOn();

private:
    std::wstring sid_;
    std::wstring folder_;
    std::wstring seed_;
    std::wstring listedSid_;
    bool loggedOn_ = false;
};

// Every key directly below HKEY_USERS whose name begins with the prefix.
std::wstring UsersKeysStartingWith(const std::wstring& prefix);

// Removes ProfileList entries that an earlier run of a test left, by their SID prefix.
void RemoveListedUsers(const std::wstring& sidPrefix);
