#pragma once
// The Office stand-in (office_server.exe) registered as Word, Excel and PowerPoint for as long
// as the owner lives: its classes' LocalServer32 in both views and the three ProgIDs. These
// names are global to the machine, so the tests that use it run alone.
#include <string>
#include <vector>

class OfficeStandIn {
public:
    // Serves from folder (ending with "\"): its state, faults and record of calls are kept there.
    explicit OfficeStandIn(const std::wstring& folder);
    ~OfficeStandIn();
    OfficeStandIn(const OfficeStandIn&) = delete;
    OfficeStandIn& operator=(const OfficeStandIn&) = delete;

    // The applications' objects as paths ("Word/AddIns/Demo.dot", "Excel/CommandBars/Standard").
    void setState(const std::vector<std::wstring>& objects) const;
    // Calls to fail or answer oddly ("fail Word: CommandBars", "nullobject Word/AddIns: Item(VT_I4 1)").
    void setFaults(const std::vector<std::wstring>& faults) const;

    std::vector<std::wstring> state() const;
    // Every call the servers received, once every server that was created has ended.
    std::vector<std::wstring> calls() const;

private:
    std::wstring folder_;
};

// True while some program is registered as "Word.Application".
bool WordIsRegistered();
