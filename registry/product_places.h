#pragma once
// Where in the registry a command may delete. The system's places (the system hive, Microsoft's
// software keys, the classes, the user's settings of the system, the environment, the system
// accounts' hives) are closed: no key and no value inside them goes, except in a product place, a
// list where products register, whose entries are the products' own. One table lists the system's
// places and one the product places, each entry with its reason; everything outside the system's
// places (a vendor's own keys) stays open. Both views count alike, and every spelling of a place
// (key_spelling.h) counts as the place.
#include "registry/key_spelling.h"

#include <optional>
#include <string>
#include <string_view>

// How an entry of a product place is told to be the system's by what it runs or loads: each is
// one small rule of the guard (registry_guard.h).
enum class EntryRule {
    Any,             // whatever it holds, an entry here is a product's
    ClassServer,     // a COM class: its in-process and local servers
    FileType,        // a ProgID, file extension or application: the class it names, its verbs' programs
    Verb,            // a verb of a shared type: the program its command starts
    Handler,         // a handler key: the class its default value names
    ClassNamedByKey, // a key named by a class identifier: that class
    Interface,       // a COM interface: its type library and its proxy class
    TypeLibrary,     // a type library: the files of its versions
    AppId,           // a COM application: the service it runs in
    Service,         // a service or driver: its image
    ProgramValue,    // its value named by the place (the default value: empty) is a program's path
    CommandValue,    // a value whose data is a command line: the program it starts
    FileNameValue,   // a value whose name is a file's path: that file
    ClassNameValue,  // a value whose name is a class identifier: that class
    TypeNameValue,   // a value whose name is a ProgID: that type
    ValueDataClass,  // a value whose data is a class identifier: that class
};

// What of a product place is its entries: its subkeys, its values, or both.
enum class PlaceHolds { Keys, Values, KeysAndValues };

// The lists of names the system defines in a place, each refused whole whatever it holds.
enum class SystemNames {
    None,
    ClassesAndTypes, // the classes and file types of the system (txtfile, .txt, http, Directory, ...)
    Variables,       // the environment variables every program relies on (Path, TEMP, windir, ...)
    WindowsPrograms, // Windows' own programs, wherever they lie (wordpad.exe, iexplore.exe, ...)
    OdbcLists,       // the driver manager's own lists among the drivers and data sources
};

struct ProductPlace {
    const wchar_t* root;      // a CanonicalRoot; HKEY_CURRENT_USER places hold for the system accounts too
    const wchar_t* path;      // "<any>" stands for one key of any name
    PlaceHolds holds;
    EntryRule rule;
    const wchar_t* valueName; // ProgramValue, ValueDataClass: the value read; a place of values: its only value
    SystemNames names;
    const wchar_t* what;      // why products write here
};

// What a key's path says of it.
struct RegistryPlace {
    enum class Kind {
        Open,         // outside the system's places: a vendor's own key
        AboveSystem,  // a hive root, or a key that holds places of the system
        Closed,       // inside a place of the system and in no product entry (a product place's list itself included)
        SystemName,   // an entry of a product place that the system defines by name
        ProductEntry, // an entry of a product place, or a key inside one: judged by what the entry runs or loads
    };
    Kind kind = Kind::Closed;
    const ProductPlace* place = nullptr; // SystemName and ProductEntry: the place of the entry
    std::wstring entryName;              // SystemName and ProductEntry
    std::size_t belowEntry = 0;          // ProductEntry: how many keys the key lies below its entry (0: the entry)
    std::wstring reason;                 // AboveSystem, Closed, SystemName: why it is the system's
};

// Where a key path lies. An unknown root is AboveSystem.
RegistryPlace LocateRegistryKey(std::wstring_view keyPath);

// The product place whose entries are the values of this key (the environment, Run, SharedDLLs,
// an OpenWithProgids list, ...), or whose one entry is this value of it (a file type's PrevApp);
// null when the value is no product's entry.
const ProductPlace* ValuePlaceOf(std::wstring_view keyPath, std::wstring_view valueName = {});

// Why a value name is one the system defines in the place (an environment variable of its own,
// a type of its own in an OpenWithProgids list); empty when it is not.
std::optional<std::wstring> SystemNameReason(SystemNames names, std::wstring_view name);

// The class a system file type is given back to ("txtfile" for ".txt"); empty for a type that is
// no extension of the system's.
std::optional<std::wstring> SystemClassOfType(std::wstring_view extension);

// The system's places and the product places, each by its path under the root it is named with
// ("HKEY_LOCAL_MACHINE\SYSTEM"), with its reason: for tests that go through every entry.
struct PlaceEntry {
    std::wstring path;
    std::wstring reason;
    bool keys = false; // a product place whose entries are keys
};
std::vector<PlaceEntry> SystemPlaceTable();
std::vector<PlaceEntry> ProductPlaceTable(); // "<any>" steps as written
