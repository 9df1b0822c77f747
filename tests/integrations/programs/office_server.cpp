// A stand-in for Word, Excel and PowerPoint as out-of-process automation servers, late-bound
// only: office_server.exe <folder> [-Embedding], started by COM from its LocalServer32 value.
//
// <folder>office-state.txt holds the applications' objects, one a line, as paths:
//   Word/AddIns/<name>                          an add-in (Count, Item(i), Name, Delete)
//   Word/CommandBars/<bar>                      a command bar (Controls, Delete)
//   Word/CommandBars/<bar>/<caption>[/...]      a control; a menu holds controls of its own
// The server reads it when it starts and writes it back after every change, so what a run
// deleted is what is missing from it afterwards. <folder>office-faults.txt may list calls to
// fail ("fail <call>") or to answer with a null object ("nullobject <call>") or a number
// ("nonobject <call>"), where <call> is a recorded call without its flags, or only "<object>:
// <member>" for every call of that member. <folder>office-calls.txt receives one line for every
// call: "Word/AddIns: Item(VT_I4 2) method", and "Word: created" and "Word: ended".
//
// Each process serves one application object and ends when it is told to Quit, or after 30 s
// whatever happens, so it never outlives a test.
#include "base/com.h"
#include "base/handles.h"
#include "tests/integrations/programs/office_classes.h"
#include "tests/integrations/programs/text_lines.h"

#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

namespace {

constexpr DWORD SafetyTimeoutMs = 30000;
// After Quit the server still answers for a moment: the client releases what it holds.
constexpr DWORD QuitGraceMs = 300;
constexpr UINT RevokeClassesMessage = WM_APP + 1;
constexpr UINT QuitMessage = WM_APP + 2;

std::string Utf8(const std::wstring& text)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                         nullptr);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size, nullptr, nullptr);
    return bytes;
}

std::vector<std::wstring> ReadLines(const std::wstring& path)
{
    const UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        OPEN_EXISTING, 0, nullptr));
    std::string bytes;
    char buffer[4096];
    DWORD read = 0;
    while (file && ReadFile(file.get(), buffer, sizeof(buffer), &read, nullptr) && read > 0)
        bytes.append(buffer, read);
    std::wstring text(bytes.size(), L'\0');
    text.resize(static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()),
                                                             text.data(), static_cast<int>(text.size()))));
    return SplitLines(text);
}

void WriteText(const std::wstring& path, const std::wstring& text, bool append)
{
    const UniqueHandle file(CreateFileW(path.c_str(), append ? FILE_APPEND_DATA : GENERIC_WRITE, FILE_SHARE_READ,
                                        nullptr, append ? OPEN_ALWAYS : CREATE_ALWAYS, 0, nullptr));
    const std::string bytes = Utf8(text);
    DWORD written = 0;
    if (file)
        WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

enum class Answer { Normal, Fail, NullObject, NonObject };

// The applications' objects and the record of calls, kept in the files of one folder.
class Store {
public:
    explicit Store(std::wstring folder) : folder_(std::move(folder))
    {
        objects_ = ReadLines(folder_ + OfficeStateFile);
        faults_ = ReadLines(folder_ + OfficeFaultsFile);
    }

    void record(const std::wstring& line) const { WriteText(folder_ + OfficeCallsFile, line + L"\n", true); }

    bool exists(const std::wstring& path) const
    {
        for (const std::wstring& object : objects_)
            if (object == path)
                return true;
        return false;
    }

    // The direct children of path, in file order.
    std::vector<std::wstring> children(const std::wstring& path) const
    {
        std::vector<std::wstring> found;
        const std::wstring prefix = path + L"/";
        for (const std::wstring& object : objects_)
            if (object.compare(0, prefix.size(), prefix) == 0 && object.find(L'/', prefix.size()) == std::wstring::npos)
                found.push_back(object);
        return found;
    }

    // Removes the object with everything below it, and writes the state back.
    void remove(const std::wstring& path)
    {
        std::vector<std::wstring> kept;
        for (const std::wstring& object : objects_)
            if (object != path && object.compare(0, path.size() + 1, path + L"/") != 0)
                kept.push_back(object);
        objects_ = std::move(kept);
        std::wstring text;
        for (const std::wstring& object : objects_)
            text += object + L"\n";
        WriteText(folder_ + OfficeStateFile, text, false);
    }

    Answer answerFor(const std::wstring& call) const
    {
        const std::wstring member = call.substr(0, call.find(L'('));
        for (const std::wstring& fault : faults_) {
            const std::size_t space = fault.find(L' ');
            if (space == std::wstring::npos)
                continue;
            const std::wstring target = fault.substr(space + 1);
            if (target != call && target != member)
                continue;
            const std::wstring kind = fault.substr(0, space);
            if (kind == L"fail")
                return Answer::Fail;
            if (kind == L"nullobject")
                return Answer::NullObject;
            if (kind == L"nonobject")
                return Answer::NonObject;
        }
        return Answer::Normal;
    }

private:
    std::wstring folder_;
    std::vector<std::wstring> objects_;
    std::vector<std::wstring> faults_;
};

enum class Kind { Application, AddInList, AddIn, BarList, Control, ControlList };

enum Member : DISPID { AddIns = 1, CommandBars, Quit, Count, Item, Name, Delete, Controls };

struct MemberName {
    const wchar_t* name;
    Member id;
};

const MemberName MemberNames[] = {
    {L"AddIns", AddIns}, {L"CommandBars", CommandBars}, {L"Quit", Quit},   {L"Count", Count},
    {L"Item", Item},     {L"Name", Name},               {L"Delete", Delete}, {L"Controls", Controls},
};

std::wstring MemberText(DISPID id)
{
    for (const MemberName& member : MemberNames)
        if (member.id == id)
            return member.name;
    return L"#" + std::to_wstring(id);
}

std::wstring ArgumentText(const VARIANT& argument)
{
    switch (argument.vt) {
    case VT_I4:
        return L"VT_I4 " + std::to_wstring(argument.lVal);
    case VT_BSTR:
        return L"VT_BSTR \"" + std::wstring(argument.bstrVal ? argument.bstrVal : L"") + L"\"";
    default:
        return L"VT " + std::to_wstring(argument.vt);
    }
}

std::wstring FlagsText(WORD flags)
{
    switch (flags) {
    case DISPATCH_METHOD:
        return L"method";
    case DISPATCH_PROPERTYGET:
        return L"get";
    case DISPATCH_METHOD | DISPATCH_PROPERTYGET:
        return L"method|get";
    default:
        return L"flags " + std::to_wstring(flags);
    }
}

// One object of an application: which kind it is and the path of the state it stands for.
class AutomationObject final : public IDispatch {
public:
    AutomationObject(Store& store, Kind kind, std::wstring path) : store_(store), kind_(kind), path_(std::move(path)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (iid != IID_IUnknown && iid != IID_IDispatch) {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        *out = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = --references_;
        if (left == 0)
            delete this;
        return left;
    }

    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override
    {
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }

    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override
    {
        if (count != 1)
            return DISP_E_UNKNOWNNAME;
        for (const MemberName& member : MemberNames)
            if (CompareStringOrdinal(names[0], -1, member.name, -1, TRUE) == CSTR_EQUAL) {
                ids[0] = member.id;
                return S_OK;
            }
        ids[0] = DISPID_UNKNOWN;
        return DISP_E_UNKNOWNNAME;
    }

    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* parameters, VARIANT* result,
                                     EXCEPINFO*, UINT*) override
    {
        // Arguments arrive last first.
        std::vector<VARIANT> arguments;
        for (UINT i = parameters ? parameters->cArgs : 0; i > 0; --i)
            arguments.push_back(parameters->rgvarg[i - 1]);
        std::wstring argumentList;
        for (const VARIANT& argument : arguments)
            argumentList += (argumentList.empty() ? L"" : L", ") + ArgumentText(argument);
        const std::wstring call = displayPath() + L": " + MemberText(id) + L"(" + argumentList + L")";
        store_.record(call + L" " + FlagsText(flags));

        switch (store_.answerFor(call)) {
        case Answer::Fail:
            return E_FAIL;
        case Answer::NullObject:
            if (result != nullptr) {
                result->vt = VT_DISPATCH;
                result->pdispVal = nullptr;
            }
            return S_OK;
        case Answer::NonObject:
            if (result != nullptr) {
                result->vt = VT_I4;
                result->lVal = 42;
            }
            return S_OK;
        case Answer::Normal:
            break;
        }
        // An add-in or control deleted before is gone, as are the controls it held.
        if ((kind_ == Kind::AddIn || kind_ == Kind::Control || kind_ == Kind::ControlList) && !store_.exists(path_))
            return E_FAIL;
        return carryOut(static_cast<Member>(id), flags, arguments, result);
    }

private:
    // Properties answer only a property get, methods only a method call, as the type library of
    // the real applications makes them.
    static bool IsProperty(Member member) { return member != Quit && member != Delete && member != Item; }

    HRESULT carryOut(Member member, WORD flags, const std::vector<VARIANT>& arguments, VARIANT* result)
    {
        const bool itemIsProperty = kind_ == Kind::BarList || kind_ == Kind::ControlList;
        const bool property = member == Item ? itemIsProperty : IsProperty(member);
        if (!(flags & (property ? DISPATCH_PROPERTYGET : DISPATCH_METHOD)))
            return DISP_E_MEMBERNOTFOUND;
        const std::size_t wanted = member == Item ? 1 : 0;
        if (arguments.size() != wanted)
            return DISP_E_BADPARAMCOUNT;

        switch (kind_) {
        case Kind::Application:
            if (member == AddIns)
                return answerObject(result, Kind::AddInList, path_ + L"/AddIns");
            if (member == CommandBars)
                return answerObject(result, Kind::BarList, path_ + L"/CommandBars");
            if (member == Quit) {
                PostThreadMessageW(GetCurrentThreadId(), QuitMessage, 0, 0);
                return S_OK;
            }
            break;
        case Kind::AddInList:
            if (member == Count)
                return answerNumber(result, static_cast<long>(store_.children(path_).size()));
            if (member == Item) {
                if (arguments[0].vt != VT_I4)
                    return DISP_E_TYPEMISMATCH;
                const std::vector<std::wstring> addIns = store_.children(path_);
                const long index = arguments[0].lVal;
                if (index < 1 || static_cast<std::size_t>(index) > addIns.size())
                    return DISP_E_BADINDEX;
                return answerObject(result, Kind::AddIn, addIns[static_cast<std::size_t>(index - 1)]);
            }
            break;
        case Kind::AddIn:
            if (member == Name) {
                if (result == nullptr)
                    return E_POINTER;
                result->vt = VT_BSTR;
                result->bstrVal = SysAllocString(path_.substr(path_.rfind(L'/') + 1).c_str());
                return S_OK;
            }
            if (member == Delete)
                return removeSelf();
            break;
        case Kind::BarList:
        case Kind::ControlList:
            if (member == Item) {
                if (arguments[0].vt != VT_BSTR)
                    return DISP_E_TYPEMISMATCH;
                const std::wstring child = path_ + L"/" + (arguments[0].bstrVal ? arguments[0].bstrVal : L"");
                if (!store_.exists(child))
                    return DISP_E_BADINDEX;
                return answerObject(result, Kind::Control, child);
            }
            break;
        case Kind::Control:
            if (member == Controls)
                return answerObject(result, Kind::ControlList, path_);
            if (member == Delete)
                return removeSelf();
            break;
        }
        return DISP_E_MEMBERNOTFOUND;
    }

    // A control list stands for the controls below its owner's path.
    std::wstring displayPath() const { return kind_ == Kind::ControlList ? path_ + L"/Controls" : path_; }

    HRESULT answerObject(VARIANT* result, Kind kind, const std::wstring& path)
    {
        if (result == nullptr)
            return E_POINTER;
        result->vt = VT_DISPATCH;
        result->pdispVal = new AutomationObject(store_, kind, path);
        return S_OK;
    }

    static HRESULT answerNumber(VARIANT* result, long number)
    {
        if (result == nullptr)
            return E_POINTER;
        result->vt = VT_I4;
        result->lVal = number;
        return S_OK;
    }

    HRESULT removeSelf()
    {
        store_.remove(path_);
        return S_OK;
    }

    Store& store_;
    Kind kind_;
    std::wstring path_;
    ULONG references_ = 1;
};

class ApplicationFactory final : public IClassFactory {
public:
    ApplicationFactory(Store& store, const OfficeClass& officeClass, std::wstring& createdApp)
        : store_(store), class_(officeClass), createdApp_(createdApp)
    {
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (iid != IID_IUnknown && iid != IID_IClassFactory) {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        *out = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    // The factories live as long as the process.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override
    {
        *out = nullptr;
        if (outer != nullptr)
            return CLASS_E_NOAGGREGATION;
        if (!createdApp_.empty())
            return CO_E_SERVER_STOPPING; // one application object a process
        createdApp_ = class_.appName;
        store_.record(createdApp_ + L": created");
        // Every later start is a process of its own, reading the state this one leaves.
        PostThreadMessageW(GetCurrentThreadId(), RevokeClassesMessage, 0, 0);
        ComPtr<IDispatch> application;
        *application.put() = new AutomationObject(store_, Kind::Application, class_.appName);
        return application->QueryInterface(iid, out);
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

private:
    Store& store_;
    const OfficeClass& class_;
    std::wstring& createdApp_;
};

// The class objects registered for as long as the owner lives, or until revoke().
class RegisteredClasses {
public:
    RegisteredClasses(Store& store, std::wstring& createdApp)
    {
        for (const OfficeClass& officeClass : OfficeClasses) {
            factories_.emplace_back(new ApplicationFactory(store, officeClass, createdApp));
            DWORD cookie = 0;
            if (SUCCEEDED(CoRegisterClassObject(officeClass.id, factories_.back(), CLSCTX_LOCAL_SERVER,
                                                REGCLS_SINGLEUSE, &cookie)))
                cookies_.push_back(cookie);
        }
    }
    ~RegisteredClasses()
    {
        revoke();
        for (ApplicationFactory* factory : factories_)
            delete factory;
    }
    RegisteredClasses(const RegisteredClasses&) = delete;
    RegisteredClasses& operator=(const RegisteredClasses&) = delete;

    void revoke()
    {
        for (DWORD cookie : cookies_)
            CoRevokeClassObject(cookie);
        cookies_.clear();
    }

private:
    std::vector<ApplicationFactory*> factories_;
    std::vector<DWORD> cookies_;
};

std::wstring FolderArgument()
{
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    std::wstring folder = arguments != nullptr && count > 1 ? arguments[1] : L"";
    LocalFree(arguments);
    if (!folder.empty() && folder.back() != L'\\')
        folder += L'\\';
    return folder;
}

// Ends the process whatever the main thread is doing, so that a server stuck in a call never
// outlives its test (nor holds the test runner's output open).
DWORD WINAPI SafetyTimer(LPVOID store)
{
    Sleep(SafetyTimeoutMs);
    static_cast<Store*>(store)->record(L"server: ended by its safety timer");
    TerminateProcess(GetCurrentProcess(), 1);
    return 0;
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    // The apartment is never torn down: a call arriving while it is would wait for ever, so the
    // process ends without it.
    CoInitialize(nullptr);
    Store store(FolderArgument());
    std::wstring createdApp;
    const UniqueHandle timer(CreateThread(nullptr, 0, SafetyTimer, &store, 0, nullptr));
    {
        RegisteredClasses classes(store, createdApp);
        DWORD quitAt = 0;
        bool quitting = false;
        while (!quitting || GetTickCount() - quitAt < QuitGraceMs) {
            const DWORD wait = quitting ? QuitGraceMs - (GetTickCount() - quitAt) : INFINITE;
            MsgWaitForMultipleObjects(0, nullptr, FALSE, wait, QS_ALLINPUT);
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                if (message.hwnd == nullptr && message.message == RevokeClassesMessage) {
                    classes.revoke();
                } else if (message.hwnd == nullptr && message.message == QuitMessage) {
                    quitting = true;
                    quitAt = GetTickCount();
                } else {
                    DispatchMessageW(&message);
                }
            }
        }
    }
    store.record((createdApp.empty() ? std::wstring(L"server") : createdApp) + L": ended");
    TerminateProcess(GetCurrentProcess(), 0);
    return 0;
}
