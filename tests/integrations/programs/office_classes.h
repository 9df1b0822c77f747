#pragma once
// The classes the Office stand-in serves, one per application, shared by the server and the
// tests that register it.
#include <windows.h>

struct OfficeClass {
    const wchar_t* appName;
    const wchar_t* progId;
    const wchar_t* classId; // registry form
    CLSID id;
};

inline const OfficeClass OfficeClasses[] = {
    {L"Word", L"Word.Application", L"{6F1C2A40-5B1E-4D7A-9C3E-0A1B2C3D4E01}",
     {0x6F1C2A40, 0x5B1E, 0x4D7A, {0x9C, 0x3E, 0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x01}}},
    {L"Excel", L"Excel.Application", L"{6F1C2A40-5B1E-4D7A-9C3E-0A1B2C3D4E02}",
     {0x6F1C2A40, 0x5B1E, 0x4D7A, {0x9C, 0x3E, 0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x02}}},
    {L"PowerPoint", L"PowerPoint.Application", L"{6F1C2A40-5B1E-4D7A-9C3E-0A1B2C3D4E03}",
     {0x6F1C2A40, 0x5B1E, 0x4D7A, {0x9C, 0x3E, 0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x03}}},
};

// The files in the folder named on the server's command line.
constexpr const wchar_t* OfficeStateFile = L"office-state.txt";   // the applications' objects, one path a line
constexpr const wchar_t* OfficeFaultsFile = L"office-faults.txt"; // calls to fail or to answer oddly
constexpr const wchar_t* OfficeCallsFile = L"office-calls.txt";   // every call, appended
