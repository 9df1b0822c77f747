// The floor of an empty run, as the tool is built: a Windows GUI program that makes the calls every
// run must make before its first command and nothing else. It restricts the library search to the
// system folder, takes a machine-wide run lock (a name of its own), asks the token whether the user
// is an administrator (a limited user is warned), asks whether it runs under WOW64 and looks up the
// view-aware key deletion, creates the log (UTF-16 with its byte-order mark), loads the parser the
// tool uses by its full path, reads the script with it (root, main product name, each product's
// name and commands) and writes the log an empty run writes.
//
//   startup_floor SCRIPT LOG
#include "floor_script.h"

#include <windows.h>
#include <cstdlib>
#include <string>

namespace {

void WriteText(HANDLE file, const std::wstring& text)
{
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size() * sizeof(wchar_t)), &written, nullptr);
}

bool IsUserAnAdmin()
{
    BYTE administrators[SECURITY_MAX_SID_SIZE] = {};
    DWORD size = sizeof(administrators);
    BOOL member = FALSE;
    return CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &size) &&
           CheckTokenMembership(nullptr, administrators, &member) && member;
}

bool IsRunningUnderWow64()
{
    using IsWow64ProcessFunction = BOOL(WINAPI*)(HANDLE, PBOOL);
    const auto isWow64Process = reinterpret_cast<IsWow64ProcessFunction>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "IsWow64Process")));
    BOOL wow64 = FALSE;
    return isWow64Process != nullptr && isWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

std::wstring Attribute(IXMLDOMNode* node, const wchar_t* name)
{
    std::wstring text;
    IXMLDOMElement* element = nullptr;
    if (FAILED(node->QueryInterface(IID_IXMLDOMElement, reinterpret_cast<void**>(&element))))
        return text;
    BSTR attribute = SysAllocString(name);
    VARIANT value;
    VariantInit(&value);
    if (element->getAttribute(attribute, &value) == S_OK && value.vt == VT_BSTR)
        text = value.bstrVal;
    VariantClear(&value);
    SysFreeString(attribute);
    element->Release();
    return text;
}

// Calls each child of the node with its name.
template <typename Visit>
void ForEachChild(IXMLDOMNode* node, Visit visit)
{
    IXMLDOMNodeList* children = nullptr;
    if (node->get_childNodes(&children) != S_OK || children == nullptr)
        return;
    IXMLDOMNode* child = nullptr;
    while (children->nextNode(&child) == S_OK && child != nullptr) {
        BSTR name = nullptr;
        if (child->get_nodeName(&name) == S_OK)
            visit(child, std::wstring(name));
        SysFreeString(name);
        child->Release();
    }
    children->Release();
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
    // The runtime's split of the command line: the floor binds no library the tool does not.
    if (__argc != 3 || __wargv == nullptr)
        return 2;
    const std::wstring script = __wargv[1];
    const std::wstring log = __wargv[2];
    wchar_t modulePath[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, modulePath, MAX_PATH);

    const HANDLE lock = CreateMutexW(nullptr, FALSE, L"Global\\QuorvexBenchStartupFloor.Run");
    if (lock == nullptr || GetLastError() == ERROR_ALREADY_EXISTS)
        return 1;
    if (!IsUserAnAdmin())
        MessageBoxW(nullptr, L"A limited user can remove only the user's own data.", L"startup_floor", MB_OK);
    const bool wow64 = IsRunningUnderWow64();
    wchar_t system[MAX_PATH] = {};
    GetSystemDirectoryW(system, MAX_PATH);
    const HMODULE advapi32 = GetModuleHandleW(L"advapi32.dll");
    if (wow64 && (advapi32 == nullptr || GetProcAddress(advapi32, "RegDeleteKeyExW") == nullptr))
        return 1;

    const HANDLE file = CreateFileW(log.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    WriteText(file, L"\xFEFFStarting log...\r\n");
    // The parser's library, then the apartment, in the tool's order.
    const HMODULE parser = LoadLibraryExW((std::wstring(system) + L"\\msxml3.dll").c_str(), nullptr, 0);
    CoInitialize(nullptr);

    if (IXMLDOMDocument* document = LoadScriptDocument(script)) {
        WriteText(file, L"Config file loaded\r\n");
        IXMLDOMElement* root = nullptr;
        if (document->get_documentElement(&root) == S_OK && root != nullptr) {
            IXMLDOMNode* rootNode = nullptr;
            BSTR rootName = nullptr;
            if (SUCCEEDED(root->QueryInterface(IID_IXMLDOMNode, reinterpret_cast<void**>(&rootNode))) &&
                rootNode->get_nodeName(&rootName) == S_OK &&
                CompareStringOrdinal(rootName, -1, L"QuorvexTool", -1, TRUE) == CSTR_EQUAL) {
                const std::wstring caption = Attribute(rootNode, L"MainProductName") + L" Quorvex Tool";
                ForEachChild(rootNode, [&](IXMLDOMNode* product, const std::wstring& name) {
                    if (CompareStringOrdinal(name.c_str(), -1, L"Product", -1, TRUE) != CSTR_EQUAL)
                        return;
                    WriteText(file, L"Product: \"" + Attribute(product, L"ProductName") + L"\"\r\n");
                    ForEachChild(product, [](IXMLDOMNode*, const std::wstring&) {});
                });
            }
            SysFreeString(rootName);
            if (rootNode != nullptr)
                rootNode->Release();
            root->Release();
        }
        document->Release();
    }
    WriteText(file, L"End of log\r\n");
    CloseHandle(file);
    if (parser != nullptr)
        FreeLibrary(parser);
    CoUninitialize();
    CloseHandle(lock);
    return 0;
}
