#include "registry/product_places.h"

#include "base/text.h"

#include <vector>

namespace {

using CanonicalRoot::ClassesRoot;
using CanonicalRoot::CurrentUser;
using CanonicalRoot::LocalMachine;
using CanonicalRoot::SystemUser;

constexpr const wchar_t* AnyKey = L"<any>";

struct SystemPlace {
    const wchar_t* root;
    const wchar_t* path; // empty: the whole root
    const wchar_t* what;
};

// The places of the system: closed, with everything below them, except the product places inside.
const SystemPlace SystemPlaces[] = {
    {LocalMachine, L"SYSTEM", L"the services, drivers and settings the system starts with"},
    {LocalMachine, L"SAM", L"the user accounts"},
    {LocalMachine, L"SECURITY", L"the security policy and its secrets"},
    {LocalMachine, L"HARDWARE", L"the hardware found at start-up"},
    {LocalMachine, L"BCD00000000", L"the boot configuration"},
    {LocalMachine, L"SOFTWARE\\Microsoft", L"the settings of Windows and of its maker's programs"},
    {LocalMachine, L"SOFTWARE\\Policies", L"the policies administrators set"},
    {LocalMachine, L"SOFTWARE\\Clients", L"the programs registered for the system's tasks (browser, mail, media)"},
    {LocalMachine, L"SOFTWARE\\RegisteredApplications", L"the programs the default-programs list shows"},
    {LocalMachine, L"SOFTWARE\\ODBC", L"the database drivers and data sources the system's driver manager lists"},
    {LocalMachine, L"SOFTWARE\\Wine", L"Wine's own settings"},
    {ClassesRoot, L"", L"the classes and file types every program is started and loaded by"},
    {CurrentUser, L"Software\\Microsoft", L"the user's settings of Windows and of its maker's programs"},
    {CurrentUser, L"Software\\Policies", L"the policies administrators set for the user"},
    {CurrentUser, L"Software\\ODBC", L"the user's data sources"},
    {CurrentUser, L"Software\\Wine", L"Wine's own settings for the user"},
    {CurrentUser, L"Control Panel", L"the user's desktop, input and regional settings"},
    {CurrentUser, L"Keyboard Layout", L"the user's keyboard layouts"},
    {CurrentUser, L"Environment", L"the environment every program of the user starts with"},
    {CurrentUser, L"Volatile Environment", L"the environment of the user's logon session"},
    {CurrentUser, L"AppEvents", L"the system's sounds"},
    {CurrentUser, L"Console", L"the console windows' settings"},
    {CurrentUser, L"Printers", L"the user's printer connections"},
    {CurrentUser, L"Network", L"the user's network drives"},
    {CurrentUser, L"System", L"the system's per-user state"},
    {CurrentUser, L"EUDC", L"the user's own characters"},
    {SystemUser, L"", L"the settings of the logon screen and of the system's service accounts"},
};

// The lists inside the system's places where products register: below each, an entry of a product
// goes, unless what it runs or loads, or its name, is the system's.
const ProductPlace ProductPlaces[] = {
    // The machine's lists of installed products and of what starts and loads them.
    {LocalMachine, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall", PlaceHolds::Keys, EntryRule::Any, nullptr, SystemNames::None, L"every product's uninstall entry"},
    {LocalMachine, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths", PlaceHolds::Keys, EntryRule::ProgramValue, L"", SystemNames::WindowsPrograms, L"where programs named by file name are"},
    {LocalMachine, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", PlaceHolds::Values, EntryRule::CommandValue, nullptr, SystemNames::None, L"programs started at logon"},
    {LocalMachine, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce", PlaceHolds::Values, EntryRule::CommandValue, nullptr, SystemNames::None, L"programs started once at the next logon"},
    {LocalMachine, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs", PlaceHolds::Values, EntryRule::FileNameValue, nullptr, SystemNames::None, L"the counts of files that products share"},
    {LocalMachine, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved", PlaceHolds::Values, EntryRule::ClassNameValue, nullptr, SystemNames::None, L"the shell extensions the shell loads"},
    {LocalMachine, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects", PlaceHolds::Keys, EntryRule::ClassNamedByKey, nullptr, SystemNames::None, L"the browser's helper objects"},
    {LocalMachine, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\ShellIconOverlayIdentifiers", PlaceHolds::Keys, EntryRule::ValueDataClass, L"", SystemNames::None, L"the shell's icon overlays"},
    {LocalMachine, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\ShellExecuteHooks", PlaceHolds::Values, EntryRule::ClassNameValue, nullptr, SystemNames::None, L"the shell's start hooks"},
    {LocalMachine, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Desktop\\NameSpace", PlaceHolds::Keys, EntryRule::ClassNamedByKey, nullptr, SystemNames::None, L"the desktop's virtual folders"},
    {LocalMachine, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\MyComputer\\NameSpace", PlaceHolds::Keys, EntryRule::ClassNamedByKey, nullptr, SystemNames::None, L"the computer folder's virtual folders"},
    {LocalMachine, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\PreviewHandlers", PlaceHolds::Values, EntryRule::ClassNameValue, nullptr, SystemNames::None, L"the shell's preview handlers"},
    {LocalMachine, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer\\UserData\\<any>\\Products", PlaceHolds::Keys, EntryRule::Any, nullptr, SystemNames::None, L"the installer's products of each user"},
    {LocalMachine, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer\\UserData\\<any>\\Patches", PlaceHolds::Keys, EntryRule::Any, nullptr, SystemNames::None, L"the installer's patches of each user"},
    {LocalMachine, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer\\UserData\\<any>\\Components", PlaceHolds::Keys, EntryRule::Any, nullptr, SystemNames::None, L"the installer's components of each user, each with a value for every product that uses it"},
    {LocalMachine, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer\\UpgradeCodes", PlaceHolds::Keys, EntryRule::Any, nullptr, SystemNames::None, L"the installer's upgrade codes of the machine"},
    {LocalMachine, L"SOFTWARE\\Microsoft\\Active Setup\\Installed Components", PlaceHolds::Keys, EntryRule::ProgramValue, L"StubPath", SystemNames::None, L"what runs once for every new user"},
    // Other programs' lists of add-ins and extensions.
    {LocalMachine, L"SOFTWARE\\Microsoft\\Office\\<any>\\Addins", PlaceHolds::Keys, EntryRule::Any, nullptr, SystemNames::None, L"the add-ins of each Office application"},
    {LocalMachine, L"SOFTWARE\\Microsoft\\Office\\<any>\\<any>\\Addins", PlaceHolds::Keys, EntryRule::Any, nullptr, SystemNames::None, L"the add-ins of each Office application, by version"},
    {LocalMachine, L"SOFTWARE\\Microsoft\\Shared Tools\\Text Converters\\Import", PlaceHolds::Keys, EntryRule::Any, nullptr, SystemNames::None, L"the text converters Office imports with"},
    {LocalMachine, L"SOFTWARE\\Microsoft\\Shared Tools\\Text Converters\\Export", PlaceHolds::Keys, EntryRule::Any, nullptr, SystemNames::None, L"the text converters Office exports with"},
    {LocalMachine, L"SOFTWARE\\Microsoft\\Internet Explorer\\Extensions", PlaceHolds::Keys, EntryRule::Any, nullptr, SystemNames::None, L"the browser's toolbar buttons and menu items"},
    {LocalMachine, L"SOFTWARE\\Microsoft\\Internet Explorer\\Toolbar", PlaceHolds::Values, EntryRule::ClassNameValue, nullptr, SystemNames::None, L"the browser's toolbars"},
    {LocalMachine, L"SOFTWARE\\Microsoft\\Internet Explorer\\MenuExt", PlaceHolds::Keys, EntryRule::Any, nullptr, SystemNames::None, L"the browser's context-menu extensions"},
    {LocalMachine, L"SOFTWARE\\Clients\\<any>", PlaceHolds::Keys, EntryRule::FileType, nullptr, SystemNames::WindowsPrograms, L"the programs registered for one of the system's tasks"},
    {LocalMachine, L"SOFTWARE\\ODBC\\ODBCINST.INI", PlaceHolds::Keys, EntryRule::ProgramValue, L"Driver", SystemNames::OdbcLists, L"the database drivers"},
    {LocalMachine, L"SOFTWARE\\ODBC\\ODBCINST.INI\\ODBC Drivers", PlaceHolds::Values, EntryRule::Any, nullptr, SystemNames::None, L"the names of the database drivers"},
    {LocalMachine, L"SOFTWARE\\ODBC\\ODBC.INI", PlaceHolds::Keys, EntryRule::Any, nullptr, SystemNames::OdbcLists, L"the machine's data sources"},
    {LocalMachine, L"SOFTWARE\\ODBC\\ODBC.INI\\ODBC Data Sources", PlaceHolds::Values, EntryRule::Any, nullptr, SystemNames::None, L"the names of the machine's data sources"},
    {LocalMachine, L"SOFTWARE\\RegisteredApplications", PlaceHolds::Values, EntryRule::Any, nullptr, SystemNames::None, L"the programs the default-programs list shows"},
    // The services, and the machine's environment.
    {LocalMachine, L"SYSTEM\\CurrentControlSet\\Services", PlaceHolds::Keys, EntryRule::Service, nullptr, SystemNames::None, L"every service and driver"},
    {LocalMachine, L"SYSTEM\\CurrentControlSet\\Services\\EventLog\\<any>", PlaceHolds::Keys, EntryRule::ProgramValue, L"EventMessageFile", SystemNames::None, L"the sources of each event log"},
    {LocalMachine, L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment", PlaceHolds::Values, EntryRule::Any, nullptr, SystemNames::Variables, L"the machine's environment variables"},
    // The user's lists; the same in the system accounts' hives.
    {CurrentUser, L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall", PlaceHolds::Keys, EntryRule::Any, nullptr, SystemNames::None, L"every per-user product's uninstall entry"},
    {CurrentUser, L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths", PlaceHolds::Keys, EntryRule::ProgramValue, L"", SystemNames::WindowsPrograms, L"where the user's programs named by file name are"},
    {CurrentUser, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", PlaceHolds::Values, EntryRule::CommandValue, nullptr, SystemNames::None, L"programs started at the user's logon"},
    {CurrentUser, L"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce", PlaceHolds::Values, EntryRule::CommandValue, nullptr, SystemNames::None, L"programs started once at the user's next logon"},
    {CurrentUser, L"Software\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved", PlaceHolds::Values, EntryRule::ClassNameValue, nullptr, SystemNames::None, L"the shell extensions approved for the user"},
    {CurrentUser, L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts", PlaceHolds::Keys, EntryRule::Any, nullptr, SystemNames::ClassesAndTypes, L"the user's choices for each file extension"},
    {CurrentUser, L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\<any>\\OpenWithProgids", PlaceHolds::Values, EntryRule::TypeNameValue, nullptr, SystemNames::ClassesAndTypes, L"the types a file extension can be opened as, for the user"},
    {CurrentUser, L"Software\\Microsoft\\Office\\<any>\\Addins", PlaceHolds::Keys, EntryRule::Any, nullptr, SystemNames::None, L"the user's add-ins of each Office application"},
    {CurrentUser, L"Software\\Microsoft\\Office\\<any>\\<any>\\Addins", PlaceHolds::Keys, EntryRule::Any, nullptr, SystemNames::None, L"the user's add-ins of each Office application, by version"},
    {CurrentUser, L"Software\\Microsoft\\Internet Explorer\\MenuExt", PlaceHolds::Keys, EntryRule::Any, nullptr, SystemNames::None, L"the browser's context-menu extensions"},
    {CurrentUser, L"Software\\Microsoft\\Internet Explorer\\Extensions", PlaceHolds::Keys, EntryRule::Any, nullptr, SystemNames::None, L"the browser's toolbar buttons and menu items"},
    {CurrentUser, L"Software\\Microsoft\\Internet Explorer\\Toolbar\\<any>", PlaceHolds::Values, EntryRule::ClassNameValue, nullptr, SystemNames::None, L"the browser's toolbars"},
    {CurrentUser, L"Software\\Microsoft\\Installer\\Products", PlaceHolds::Keys, EntryRule::Any, nullptr, SystemNames::None, L"the installer's per-user products"},
    {CurrentUser, L"Software\\Microsoft\\Installer\\Features", PlaceHolds::Keys, EntryRule::Any, nullptr, SystemNames::None, L"their features"},
    {CurrentUser, L"Software\\Microsoft\\Installer\\UpgradeCodes", PlaceHolds::Keys, EntryRule::Any, nullptr, SystemNames::None, L"their upgrade codes"},
    {CurrentUser, L"Software\\ODBC\\ODBC.INI", PlaceHolds::Keys, EntryRule::Any, nullptr, SystemNames::OdbcLists, L"the user's data sources"},
    {CurrentUser, L"Software\\ODBC\\ODBC.INI\\ODBC Data Sources", PlaceHolds::Values, EntryRule::Any, nullptr, SystemNames::None, L"the names of the user's data sources"},
    {CurrentUser, L"Environment", PlaceHolds::Values, EntryRule::Any, nullptr, SystemNames::Variables, L"the user's environment variables"},
    // The classes: every ProgID and file type, and the lists of classes, interfaces and libraries.
    {ClassesRoot, L"", PlaceHolds::Keys, EntryRule::FileType, nullptr, SystemNames::ClassesAndTypes, L"every ProgID, file type and protocol"},
    {ClassesRoot, L"CLSID", PlaceHolds::Keys, EntryRule::ClassServer, nullptr, SystemNames::None, L"every COM class"},
    {ClassesRoot, L"Interface", PlaceHolds::Keys, EntryRule::Interface, nullptr, SystemNames::None, L"every COM interface"},
    {ClassesRoot, L"TypeLib", PlaceHolds::Keys, EntryRule::TypeLibrary, nullptr, SystemNames::None, L"every type library"},
    {ClassesRoot, L"AppID", PlaceHolds::Keys, EntryRule::AppId, nullptr, SystemNames::None, L"every COM application"},
    {ClassesRoot, L"Applications", PlaceHolds::Keys, EntryRule::FileType, nullptr, SystemNames::WindowsPrograms, L"the programs files can be opened with"},
    {ClassesRoot, L"Installer\\Products", PlaceHolds::Keys, EntryRule::Any, nullptr, SystemNames::None, L"the installer's products"},
    {ClassesRoot, L"Installer\\Features", PlaceHolds::Keys, EntryRule::Any, nullptr, SystemNames::None, L"their features"},
    {ClassesRoot, L"Installer\\UpgradeCodes", PlaceHolds::Keys, EntryRule::Any, nullptr, SystemNames::None, L"their upgrade codes"},
    {ClassesRoot, L"Installer\\Patches", PlaceHolds::Keys, EntryRule::Any, nullptr, SystemNames::None, L"their patches"},
    {ClassesRoot, L"Installer\\Dependencies", PlaceHolds::Keys, EntryRule::Any, nullptr, SystemNames::None, L"the products that depend on a package"},
    {ClassesRoot, L"Installer\\Components\\<any>", PlaceHolds::Values, EntryRule::Any, nullptr, SystemNames::None, L"the products an advertised component serves"},
    {ClassesRoot, L"PROTOCOLS\\Handler", PlaceHolds::Keys, EntryRule::ValueDataClass, L"CLSID", SystemNames::None, L"the browser's protocol handlers"},
    {ClassesRoot, L"PROTOCOLS\\Filter", PlaceHolds::Keys, EntryRule::ValueDataClass, L"CLSID", SystemNames::None, L"the browser's content filters"},
    // What products add to the system's own types: a type to open a file as, a handler, a verb.
    {ClassesRoot, L"<any>", PlaceHolds::Values, EntryRule::Any, L"PrevApp", SystemNames::None, L"the type a file extension had before a product took it over"},
    {ClassesRoot, L"<any>\\OpenWithProgids", PlaceHolds::Values, EntryRule::TypeNameValue, nullptr, SystemNames::ClassesAndTypes, L"the types a file extension can be opened as"},
    {ClassesRoot, L"<any>\\OpenWithList", PlaceHolds::Keys, EntryRule::Any, nullptr, SystemNames::WindowsPrograms, L"the programs a file extension can be opened with"},
    {ClassesRoot, L"<any>\\shellex\\ContextMenuHandlers", PlaceHolds::Keys, EntryRule::ValueDataClass, L"", SystemNames::None, L"the context-menu handlers of a type"},
    {ClassesRoot, L"<any>\\shellex\\PropertySheetHandlers", PlaceHolds::Keys, EntryRule::ValueDataClass, L"", SystemNames::None, L"the property pages of a type"},
    {ClassesRoot, L"<any>\\shellex\\DragDropHandlers", PlaceHolds::Keys, EntryRule::ValueDataClass, L"", SystemNames::None, L"the drag-and-drop handlers of a type"},
    {ClassesRoot, L"<any>\\shellex\\CopyHookHandlers", PlaceHolds::Keys, EntryRule::ValueDataClass, L"", SystemNames::None, L"the copy hooks of a type"},
    {ClassesRoot, L"<any>\\shellex\\ColumnHandlers", PlaceHolds::Keys, EntryRule::ClassNamedByKey, nullptr, SystemNames::None, L"the column handlers of a type"},
    {ClassesRoot, L"Directory\\Background\\shellex\\ContextMenuHandlers", PlaceHolds::Keys, EntryRule::ValueDataClass, L"", SystemNames::None, L"the context-menu handlers of a folder's background"},
    {ClassesRoot, L"*\\shell", PlaceHolds::Keys, EntryRule::Verb, nullptr, SystemNames::None, L"the commands on every file"},
    {ClassesRoot, L"AllFilesystemObjects\\shell", PlaceHolds::Keys, EntryRule::Verb, nullptr, SystemNames::None, L"the commands on files and folders"},
    {ClassesRoot, L"Directory\\shell", PlaceHolds::Keys, EntryRule::Verb, nullptr, SystemNames::None, L"the commands on folders"},
    {ClassesRoot, L"Directory\\Background\\shell", PlaceHolds::Keys, EntryRule::Verb, nullptr, SystemNames::None, L"the commands on a folder's background"},
    {ClassesRoot, L"Folder\\shell", PlaceHolds::Keys, EntryRule::Verb, nullptr, SystemNames::None, L"the commands on shell folders"},
    {ClassesRoot, L"Drive\\shell", PlaceHolds::Keys, EntryRule::Verb, nullptr, SystemNames::None, L"the commands on drives"},
    {ClassesRoot, L"SystemFileAssociations\\<any>\\shell", PlaceHolds::Keys, EntryRule::Verb, nullptr, SystemNames::None, L"the commands on a kind of file"},
    {ClassesRoot, L"SystemFileAssociations\\<any>\\shellex\\ContextMenuHandlers", PlaceHolds::Keys, EntryRule::ValueDataClass, L"", SystemNames::None, L"the context-menu handlers of a kind of file"},
};

struct SystemName {
    SystemNames list;
    const wchar_t* name;
    const wchar_t* systemClass; // a file type's own class, given back to it
};

// The names the system defines in its places, refused whole whatever they hold.
const SystemName SystemNameTable[] = {
    // File types: the extension, and the class it belongs to.
    {SystemNames::ClassesAndTypes, L".txt", L"txtfile"}, {SystemNames::ClassesAndTypes, L"txtfile", nullptr},
    {SystemNames::ClassesAndTypes, L".exe", L"exefile"}, {SystemNames::ClassesAndTypes, L"exefile", nullptr},
    {SystemNames::ClassesAndTypes, L".lnk", L"lnkfile"}, {SystemNames::ClassesAndTypes, L"lnkfile", nullptr},
    {SystemNames::ClassesAndTypes, L".bat", L"batfile"}, {SystemNames::ClassesAndTypes, L"batfile", nullptr},
    {SystemNames::ClassesAndTypes, L".cmd", L"cmdfile"}, {SystemNames::ClassesAndTypes, L"cmdfile", nullptr},
    {SystemNames::ClassesAndTypes, L".com", L"comfile"}, {SystemNames::ClassesAndTypes, L"comfile", nullptr},
    {SystemNames::ClassesAndTypes, L".dll", L"dllfile"}, {SystemNames::ClassesAndTypes, L"dllfile", nullptr},
    {SystemNames::ClassesAndTypes, L".sys", L"sysfile"}, {SystemNames::ClassesAndTypes, L"sysfile", nullptr},
    {SystemNames::ClassesAndTypes, L".reg", L"regfile"}, {SystemNames::ClassesAndTypes, L"regfile", nullptr},
    {SystemNames::ClassesAndTypes, L".ini", L"inifile"}, {SystemNames::ClassesAndTypes, L"inifile", nullptr},
    {SystemNames::ClassesAndTypes, L".inf", L"inffile"}, {SystemNames::ClassesAndTypes, L"inffile", nullptr},
    {SystemNames::ClassesAndTypes, L".vbs", L"VBSFile"}, {SystemNames::ClassesAndTypes, L"VBSFile", nullptr},
    {SystemNames::ClassesAndTypes, L".js", L"JSFile"}, {SystemNames::ClassesAndTypes, L"JSFile", nullptr},
    {SystemNames::ClassesAndTypes, L".wsf", L"WSFFile"}, {SystemNames::ClassesAndTypes, L"WSFFile", nullptr},
    {SystemNames::ClassesAndTypes, L".msi", L"Msi.Package"}, {SystemNames::ClassesAndTypes, L"Msi.Package", nullptr},
    {SystemNames::ClassesAndTypes, L".msp", L"Msi.Patch"}, {SystemNames::ClassesAndTypes, L"Msi.Patch", nullptr},
    {SystemNames::ClassesAndTypes, L".cpl", L"cplfile"}, {SystemNames::ClassesAndTypes, L"cplfile", nullptr},
    {SystemNames::ClassesAndTypes, L".scr", L"scrfile"}, {SystemNames::ClassesAndTypes, L"scrfile", nullptr},
    {SystemNames::ClassesAndTypes, L".pif", L"piffile"}, {SystemNames::ClassesAndTypes, L"piffile", nullptr},
    {SystemNames::ClassesAndTypes, L".url", L"InternetShortcut"}, {SystemNames::ClassesAndTypes, L"InternetShortcut", nullptr},
    {SystemNames::ClassesAndTypes, L".htm", L"htmlfile"}, {SystemNames::ClassesAndTypes, L".html", L"htmlfile"},
    {SystemNames::ClassesAndTypes, L"htmlfile", nullptr},
    {SystemNames::ClassesAndTypes, L".xml", L"xmlfile"}, {SystemNames::ClassesAndTypes, L"xmlfile", nullptr},
    {SystemNames::ClassesAndTypes, L".hta", L"htafile"}, {SystemNames::ClassesAndTypes, L"htafile", nullptr},
    {SystemNames::ClassesAndTypes, L".chm", L"chm.file"}, {SystemNames::ClassesAndTypes, L"chm.file", nullptr},
    {SystemNames::ClassesAndTypes, L".hlp", L"hlpfile"}, {SystemNames::ClassesAndTypes, L"hlpfile", nullptr},
    {SystemNames::ClassesAndTypes, L".zip", L"CompressedFolder"}, {SystemNames::ClassesAndTypes, L"CompressedFolder", nullptr},
    {SystemNames::ClassesAndTypes, L".cab", L"CABFolder"}, {SystemNames::ClassesAndTypes, L"CABFolder", nullptr},
    {SystemNames::ClassesAndTypes, L".ps1", L"Microsoft.PowerShellScript.1"},
    {SystemNames::ClassesAndTypes, L"Microsoft.PowerShellScript.1", nullptr},
    // Protocols the system answers.
    {SystemNames::ClassesAndTypes, L"http", nullptr}, {SystemNames::ClassesAndTypes, L"https", nullptr},
    {SystemNames::ClassesAndTypes, L"ftp", nullptr}, {SystemNames::ClassesAndTypes, L"file", nullptr},
    {SystemNames::ClassesAndTypes, L"mailto", nullptr}, {SystemNames::ClassesAndTypes, L"ms-settings", nullptr},
    // The shell's own kinds of object, and the class lists themselves.
    {SystemNames::ClassesAndTypes, L"*", nullptr}, {SystemNames::ClassesAndTypes, L"Unknown", nullptr},
    {SystemNames::ClassesAndTypes, L"Directory", nullptr}, {SystemNames::ClassesAndTypes, L"Drive", nullptr},
    {SystemNames::ClassesAndTypes, L"Folder", nullptr}, {SystemNames::ClassesAndTypes, L"AllFilesystemObjects", nullptr},
    {SystemNames::ClassesAndTypes, L"DesktopBackground", nullptr}, {SystemNames::ClassesAndTypes, L"Network", nullptr},
    {SystemNames::ClassesAndTypes, L"NetShare", nullptr}, {SystemNames::ClassesAndTypes, L"NetServer", nullptr},
    {SystemNames::ClassesAndTypes, L"Printers", nullptr}, {SystemNames::ClassesAndTypes, L"LibraryFolder", nullptr},
    {SystemNames::ClassesAndTypes, L"SystemFileAssociations", nullptr}, {SystemNames::ClassesAndTypes, L"CLSID", nullptr},
    {SystemNames::ClassesAndTypes, L"Interface", nullptr}, {SystemNames::ClassesAndTypes, L"TypeLib", nullptr},
    {SystemNames::ClassesAndTypes, L"AppID", nullptr}, {SystemNames::ClassesAndTypes, L"Installer", nullptr},
    {SystemNames::ClassesAndTypes, L"Applications", nullptr}, {SystemNames::ClassesAndTypes, L"MIME", nullptr},
    {SystemNames::ClassesAndTypes, L"PROTOCOLS", nullptr}, {SystemNames::ClassesAndTypes, L"Component Categories", nullptr},
    {SystemNames::ClassesAndTypes, L"FileType", nullptr}, {SystemNames::ClassesAndTypes, L"Media Type", nullptr},
    {SystemNames::ClassesAndTypes, L"Record", nullptr}, {SystemNames::ClassesAndTypes, L"Local Settings", nullptr},
    {SystemNames::ClassesAndTypes, L"ActivatableClasses", nullptr}, {SystemNames::ClassesAndTypes, L"Extensions", nullptr},
    {SystemNames::ClassesAndTypes, L"PackagedCom", nullptr}, {SystemNames::ClassesAndTypes, L"DirectShow", nullptr},
    {SystemNames::ClassesAndTypes, L"MediaFoundation", nullptr}, {SystemNames::ClassesAndTypes, L"AudioCD", nullptr},
    {SystemNames::ClassesAndTypes, L"DVD", nullptr},
    // The environment every program relies on.
    {SystemNames::Variables, L"Path", nullptr}, {SystemNames::Variables, L"PATHEXT", nullptr},
    {SystemNames::Variables, L"TEMP", nullptr}, {SystemNames::Variables, L"TMP", nullptr},
    {SystemNames::Variables, L"windir", nullptr}, {SystemNames::Variables, L"SystemRoot", nullptr},
    {SystemNames::Variables, L"SystemDrive", nullptr}, {SystemNames::Variables, L"ComSpec", nullptr},
    {SystemNames::Variables, L"OS", nullptr}, {SystemNames::Variables, L"PSModulePath", nullptr},
    {SystemNames::Variables, L"DriverData", nullptr}, {SystemNames::Variables, L"NUMBER_OF_PROCESSORS", nullptr},
    {SystemNames::Variables, L"PROCESSOR_ARCHITECTURE", nullptr}, {SystemNames::Variables, L"PROCESSOR_IDENTIFIER", nullptr},
    {SystemNames::Variables, L"PROCESSOR_LEVEL", nullptr}, {SystemNames::Variables, L"PROCESSOR_REVISION", nullptr},
    {SystemNames::Variables, L"USERNAME", nullptr}, {SystemNames::Variables, L"USERPROFILE", nullptr},
    {SystemNames::Variables, L"APPDATA", nullptr}, {SystemNames::Variables, L"LOCALAPPDATA", nullptr},
    {SystemNames::Variables, L"HOMEDRIVE", nullptr}, {SystemNames::Variables, L"HOMEPATH", nullptr},
    {SystemNames::Variables, L"ALLUSERSPROFILE", nullptr}, {SystemNames::Variables, L"ProgramData", nullptr},
    {SystemNames::Variables, L"ProgramFiles", nullptr}, {SystemNames::Variables, L"PUBLIC", nullptr},
    // Windows' own programs, wherever they are installed.
    {SystemNames::WindowsPrograms, L"wordpad.exe", nullptr}, {SystemNames::WindowsPrograms, L"write.exe", nullptr},
    {SystemNames::WindowsPrograms, L"notepad.exe", nullptr}, {SystemNames::WindowsPrograms, L"mspaint.exe", nullptr},
    {SystemNames::WindowsPrograms, L"pbrush.exe", nullptr}, {SystemNames::WindowsPrograms, L"iexplore.exe", nullptr},
    {SystemNames::WindowsPrograms, L"msedge.exe", nullptr}, {SystemNames::WindowsPrograms, L"explorer.exe", nullptr},
    {SystemNames::WindowsPrograms, L"cmd.exe", nullptr}, {SystemNames::WindowsPrograms, L"powershell.exe", nullptr},
    {SystemNames::WindowsPrograms, L"wmplayer.exe", nullptr}, {SystemNames::WindowsPrograms, L"mplayer2.exe", nullptr},
    {SystemNames::WindowsPrograms, L"msinfo32.exe", nullptr}, {SystemNames::WindowsPrograms, L"calc.exe", nullptr},
    {SystemNames::WindowsPrograms, L"charmap.exe", nullptr}, {SystemNames::WindowsPrograms, L"hh.exe", nullptr},
    {SystemNames::WindowsPrograms, L"regedit.exe", nullptr}, {SystemNames::WindowsPrograms, L"mmc.exe", nullptr},
    {SystemNames::WindowsPrograms, L"wab.exe", nullptr}, {SystemNames::WindowsPrograms, L"wabmig.exe", nullptr},
    {SystemNames::WindowsPrograms, L"winmail.exe", nullptr}, {SystemNames::WindowsPrograms, L"dialer.exe", nullptr},
    {SystemNames::WindowsPrograms, L"SnippingTool.exe", nullptr}, {SystemNames::WindowsPrograms, L"PowerShell_ISE.exe", nullptr},
    {SystemNames::WindowsPrograms, L"msconfig.exe", nullptr}, {SystemNames::WindowsPrograms, L"rundll32.exe", nullptr},
    // The driver manager's own lists.
    {SystemNames::OdbcLists, L"ODBC Drivers", nullptr}, {SystemNames::OdbcLists, L"ODBC Translators", nullptr},
    {SystemNames::OdbcLists, L"ODBC Core", nullptr}, {SystemNames::OdbcLists, L"ODBC Connection Pooling", nullptr},
    {SystemNames::OdbcLists, L"ODBC Data Sources", nullptr}, {SystemNames::OdbcLists, L"ODBC File DSN", nullptr},
    {SystemNames::OdbcLists, L"ODBC", nullptr}, {SystemNames::OdbcLists, L"Default", nullptr},
};

using Components = KeyComponents;

Components Split(std::wstring_view path)
{
    return SplitKeyPath(path);
}

bool RootHolds(const wchar_t* placeRoot, const std::wstring& keyRoot, bool userPlacesForSystem)
{
    if (EqualsIgnoreCase(keyRoot, placeRoot))
        return true;
    // The user's lists are in the system accounts' hives as in every other user's.
    return userPlacesForSystem && EqualsIgnoreCase(keyRoot, SystemUser) && EqualsIgnoreCase(placeRoot, CurrentUser);
}

// How many of the key's components below its root the pattern matches from the start ("<any>"
// matching any one), or nothing when it does not match all of them that both have.
std::optional<std::size_t> Matched(const Components& key, const Components& pattern)
{
    const std::size_t shared = std::min(key.size() - 1, pattern.size());
    for (std::size_t i = 0; i < shared; ++i)
        if (pattern[i] != AnyKey && !EqualsIgnoreCase(key[i + 1], pattern[i]))
            return std::nullopt;
    return shared;
}

std::wstring SystemPlaceReason(const SystemPlace& place)
{
    return std::wstring(L"a key of the system's (") + place.what + L"), in no product's list";
}

} // namespace

RegistryPlace LocateRegistryKey(std::wstring_view keyPath)
{
    RegistryPlace located;
    const std::optional<Components> key = CanonicalKey(keyPath);
    if (!key) {
        located.kind = RegistryPlace::Kind::AboveSystem;
        located.reason = L"not below a root key this tool knows";
        return located;
    }
    if (key->size() == 1) {
        located.kind = RegistryPlace::Kind::AboveSystem;
        located.reason = L"a hive root";
        return located;
    }
    const SystemPlace* inside = nullptr;
    for (const SystemPlace& place : SystemPlaces) {
        if (!RootHolds(place.root, (*key)[0], false))
            continue;
        const Components path = Split(place.path);
        const std::optional<std::size_t> matched = Matched(*key, path);
        if (!matched)
            continue;
        if (key->size() - 1 < path.size()) {
            located.kind = RegistryPlace::Kind::AboveSystem;
            located.reason = L"it holds keys of the system's";
            return located;
        }
        if (inside == nullptr)
            inside = &place;
    }
    if (inside == nullptr) {
        located.kind = RegistryPlace::Kind::Open;
        return located;
    }
    // The deepest product place the key lies below.
    const ProductPlace* best = nullptr;
    std::size_t bestLength = 0;
    for (const ProductPlace& place : ProductPlaces) {
        if (place.holds == PlaceHolds::Values || !RootHolds(place.root, (*key)[0], true))
            continue;
        const Components path = Split(place.path);
        const std::optional<std::size_t> matched = Matched(*key, path);
        if (matched && *matched == path.size() && key->size() - 1 > path.size() &&
            (best == nullptr || path.size() > bestLength)) {
            best = &place;
            bestLength = path.size();
        }
    }
    if (best == nullptr) {
        located.kind = RegistryPlace::Kind::Closed;
        located.reason = SystemPlaceReason(*inside);
        return located;
    }
    located.place = best;
    located.entryName = (*key)[bestLength + 1];
    located.belowEntry = key->size() - bestLength - 2;
    if (const std::optional<std::wstring> reason = SystemNameReason(best->names, located.entryName)) {
        located.kind = RegistryPlace::Kind::SystemName;
        located.reason = *reason;
        return located;
    }
    located.kind = RegistryPlace::Kind::ProductEntry;
    return located;
}

const ProductPlace* ValuePlaceOf(std::wstring_view keyPath, std::wstring_view valueName)
{
    const std::optional<Components> key = CanonicalKey(keyPath);
    if (!key)
        return nullptr;
    for (const ProductPlace& place : ProductPlaces) {
        if (place.holds == PlaceHolds::Keys || !RootHolds(place.root, (*key)[0], true) ||
            (place.valueName != nullptr && !EqualsIgnoreCase(valueName, place.valueName)))
            continue;
        const Components path = Split(place.path);
        const std::optional<std::size_t> matched = Matched(*key, path);
        if (matched && *matched == path.size() && key->size() - 1 == path.size())
            return &place;
    }
    return nullptr;
}

std::optional<std::wstring> SystemNameReason(SystemNames names, std::wstring_view name)
{
    if (names == SystemNames::None)
        return std::nullopt;
    for (const SystemName& entry : SystemNameTable)
        if (entry.list == names && EqualsIgnoreCase(name, entry.name))
            switch (names) {
            case SystemNames::Variables:
                return L"an environment variable of the system's";
            case SystemNames::WindowsPrograms:
                return L"one of Windows' own programs";
            case SystemNames::OdbcLists:
                return L"a list of the system's driver manager";
            default:
                return L"a class or file type the system defines";
            }
    return std::nullopt;
}

std::optional<std::wstring> SystemClassOfType(std::wstring_view extension)
{
    for (const SystemName& entry : SystemNameTable)
        if (entry.list == SystemNames::ClassesAndTypes && entry.systemClass != nullptr &&
            EqualsIgnoreCase(extension, entry.name))
            return std::wstring(entry.systemClass);
    return std::nullopt;
}

std::vector<PlaceEntry> SystemPlaceTable()
{
    std::vector<PlaceEntry> places;
    for (const SystemPlace& place : SystemPlaces)
        places.push_back({std::wstring(place.root) + (*place.path != L'\0' ? L"\\" : L"") + place.path, place.what, false});
    return places;
}

std::vector<PlaceEntry> ProductPlaceTable()
{
    std::vector<PlaceEntry> places;
    for (const ProductPlace& place : ProductPlaces)
        places.push_back({std::wstring(place.root) + (*place.path != L'\0' ? L"\\" : L"") + place.path, place.what,
                          place.holds != PlaceHolds::Values});
    return places;
}
