// The built executable as Windows reads it: the libraries it imports, no symbol tables, the
// manifest and the icon.
#include "base/com.h"
#include "tests/support/test_files.h"
#include "ui/resource_ids.h"

#include <gtest/gtest.h>
#include <msxml2.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

// IXMLDOMDocument2, named here: the cross toolchain's uuid library lacks it.
const IID XmlDocument2Id = {0x2933BF95, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};

std::wstring ToolPath()
{
    return BuildBinFolder() + L"QuorvexTool.exe";
}

// The headers and directories of a 32-bit PE file held in memory, every read bounds-checked.
class PeFile {
public:
    explicit PeFile(const std::string& bytes) : bytes_(bytes)
    {
        const auto* dos = at<IMAGE_DOS_HEADER>(0);
        if (dos == nullptr || dos->e_magic != IMAGE_DOS_SIGNATURE)
            return;
        nt_ = at<IMAGE_NT_HEADERS32>(static_cast<std::size_t>(dos->e_lfanew));
        if (nt_ == nullptr || nt_->Signature != IMAGE_NT_SIGNATURE ||
            nt_->OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR32_MAGIC) {
            nt_ = nullptr;
            return;
        }
        const std::size_t first = static_cast<std::size_t>(dos->e_lfanew) + offsetof(IMAGE_NT_HEADERS32, OptionalHeader) +
                                  nt_->FileHeader.SizeOfOptionalHeader;
        for (WORD i = 0; i < nt_->FileHeader.NumberOfSections; ++i) {
            const auto* section = at<IMAGE_SECTION_HEADER>(first + i * sizeof(IMAGE_SECTION_HEADER));
            if (section != nullptr)
                sections_.push_back(*section);
        }
    }

    bool valid() const { return nt_ != nullptr; }
    const IMAGE_FILE_HEADER& fileHeader() const { return nt_->FileHeader; }

    std::vector<std::string> sectionNames() const
    {
        std::vector<std::string> names;
        for (const IMAGE_SECTION_HEADER& section : sections_)
            names.emplace_back(reinterpret_cast<const char*>(section.Name), strnlen(reinterpret_cast<const char*>(section.Name), 8));
        return names;
    }

    // The library names of the import and the delay-load import tables, in lower case.
    std::vector<std::string> importedLibraries() const
    {
        std::vector<std::string> names;
        const IMAGE_DATA_DIRECTORY& imports = nt_->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
        for (DWORD offset = 0; imports.VirtualAddress != 0; offset += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
            const auto* descriptor = atRva<IMAGE_IMPORT_DESCRIPTOR>(imports.VirtualAddress + offset);
            if (descriptor == nullptr || descriptor->Name == 0)
                break;
            names.push_back(stringAtRva(descriptor->Name));
        }
        const IMAGE_DATA_DIRECTORY& delayed = nt_->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT];
        for (DWORD offset = 0; delayed.VirtualAddress != 0; offset += sizeof(IMAGE_DELAYLOAD_DESCRIPTOR)) {
            const auto* descriptor = atRva<IMAGE_DELAYLOAD_DESCRIPTOR>(delayed.VirtualAddress + offset);
            if (descriptor == nullptr || descriptor->DllNameRVA == 0)
                break;
            names.push_back(stringAtRva(descriptor->DllNameRVA));
        }
        return names;
    }

private:
    template <typename T>
    const T* at(std::size_t offset) const
    {
        if (offset > bytes_.size() || bytes_.size() - offset < sizeof(T))
            return nullptr;
        return reinterpret_cast<const T*>(bytes_.data() + offset);
    }

    std::size_t offsetOfRva(DWORD rva) const
    {
        for (const IMAGE_SECTION_HEADER& section : sections_)
            if (rva >= section.VirtualAddress && rva - section.VirtualAddress < section.SizeOfRawData)
                return section.PointerToRawData + (rva - section.VirtualAddress);
        return bytes_.size();
    }

    template <typename T>
    const T* atRva(DWORD rva) const
    {
        return at<T>(offsetOfRva(rva));
    }

    std::string stringAtRva(DWORD rva) const
    {
        const std::size_t offset = offsetOfRva(rva);
        if (offset >= bytes_.size())
            return {};
        std::string name(bytes_.c_str() + offset, strnlen(bytes_.c_str() + offset, bytes_.size() - offset));
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return name;
    }

    std::string bytes_;
    const IMAGE_NT_HEADERS32* nt_ = nullptr;
    std::vector<IMAGE_SECTION_HEADER> sections_;
};

// The tool's resources, read without running it.
class ToolResources {
public:
    ToolResources() : module_(LoadLibraryExW(ToolPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE)) {}
    ~ToolResources()
    {
        if (module_ != nullptr)
            FreeLibrary(module_);
    }
    ToolResources(const ToolResources&) = delete;
    ToolResources& operator=(const ToolResources&) = delete;

    std::string bytes(LPCWSTR type, LPCWSTR name) const
    {
        const HRSRC found = module_ != nullptr ? FindResourceW(module_, name, type) : nullptr;
        const HGLOBAL loaded = found != nullptr ? LoadResource(module_, found) : nullptr;
        const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
        return data != nullptr ? std::string(static_cast<const char*>(data), SizeofResource(module_, found)) : std::string();
    }

private:
    HMODULE module_;
};

// The text of the node an XPath expression selects in the manifest; "(none)" when none does.
std::wstring SelectedText(IXMLDOMDocument2* manifest, const wchar_t* path)
{
    ComPtr<IXMLDOMNode> node;
    Bstr text;
    if (manifest->selectSingleNode(Bstr(path).get(), node.put()) != S_OK || !node || FAILED(node->get_text(text.put())))
        return L"(none)";
    return text.str();
}

} // namespace

TEST(ExecutableImage, ImportsOnlyLibrariesWindowsNeverLooksForBesideIt)
{
    // The known DLLs of every Windows from 7 on: the loader maps them from its own section, never
    // from the program's folder. winspool.drv is not one: the spooler is loaded at run time.
    const std::set<std::string> knownDlls = {
        "advapi32.dll", "clbcatq.dll", "comdlg32.dll", "gdi32.dll",   "imagehlp.dll", "imm32.dll",  "kernel32.dll",
        "msctf.dll",    "msvcrt.dll",  "normaliz.dll", "nsi.dll",     "ntdll.dll",    "ole32.dll",  "oleaut32.dll",
        "psapi.dll",    "rpcrt4.dll",  "sechost.dll",  "setupapi.dll", "shell32.dll", "shlwapi.dll", "user32.dll",
        "wldap32.dll",  "ws2_32.dll",
    };
    const PeFile tool(ReadFileBytes(ToolPath()));
    ASSERT_TRUE(tool.valid());
    const std::vector<std::string> imports = tool.importedLibraries();
    EXPECT_FALSE(imports.empty());
    for (const std::string& library : imports)
        EXPECT_EQ(knownDlls.count(library), 1u) << library << " is looked for beside the program";
}

TEST(ExecutableImage, BindsNeitherTheShellNorTheCommonControls)
{
    // Both are loaded by full path when a run first needs them (a shell folder, the viewer, the
    // progress dialog), so that a run that needs neither does not pay for loading them.
    const PeFile tool(ReadFileBytes(ToolPath()));
    ASSERT_TRUE(tool.valid());
    for (const std::string& library : tool.importedLibraries()) {
        EXPECT_NE(library, "shell32.dll");
        EXPECT_NE(library, "comctl32.dll");
    }
    // The progress bar's class is the manifest's common controls, from the system's own store.
    const std::string manifest = ToolResources().bytes(RT_MANIFEST, MAKEINTRESOURCEW(1));
    EXPECT_NE(manifest.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""), std::string::npos);
}

TEST(ExecutableImage, CarriesNoSymbolTables)
{
    const PeFile tool(ReadFileBytes(ToolPath()));
    ASSERT_TRUE(tool.valid());
    EXPECT_EQ(tool.fileHeader().PointerToSymbolTable, 0u);
    EXPECT_EQ(tool.fileHeader().NumberOfSymbols, 0u);
    // Long section names ("/4") live in the symbol table's strings; debug sections are ".debug_*".
    for (const std::string& name : tool.sectionNames()) {
        EXPECT_NE(name.rfind(".debug", 0), 0u) << name;
        EXPECT_NE(name.rfind("/", 0), 0u) << name;
    }
}

TEST(ExecutableImage, ManifestDeclaresPerMonitorDpiAwarenessWithSystemFallback)
{
    const std::string manifest = ToolResources().bytes(RT_MANIFEST, MAKEINTRESOURCEW(1));
    ASSERT_FALSE(manifest.empty());

    const ComApartment com;
    CLSID parser = {};
    ASSERT_EQ(CLSIDFromProgID(L"Msxml2.DOMDocument.3.0", &parser), S_OK);
    ComPtr<IXMLDOMDocument2> document;
    ASSERT_EQ(CoCreateInstance(parser, nullptr, CLSCTX_INPROC_SERVER, XmlDocument2Id, document.putVoid()), S_OK);
    VARIANT_BOOL parsed = VARIANT_FALSE;
    // Windows refuses to start a program whose manifest is not well-formed.
    ASSERT_EQ(document->loadXML(Bstr(FromUtf8(manifest)).get(), &parsed), S_OK);
    ASSERT_EQ(parsed, VARIANT_TRUE);
    document->setProperty(Bstr(L"SelectionLanguage").get(), Variant(L"XPath").get());
    document->setProperty(Bstr(L"SelectionNamespaces").get(),
                          Variant(L"xmlns:v1='urn:schemas-microsoft-com:asm.v1' xmlns:v3='urn:schemas-microsoft-com:asm.v3' "
                                  L"xmlns:s5='http://schemas.microsoft.com/SMI/2005/WindowsSettings' "
                                  L"xmlns:s16='http://schemas.microsoft.com/SMI/2016/WindowsSettings'")
                              .get());
    EXPECT_EQ(SelectedText(document.get(), L"/v1:assembly/v3:application/v3:windowsSettings/s16:dpiAwareness"),
              L"PerMonitorV2, System");
    EXPECT_EQ(SelectedText(document.get(), L"/v1:assembly/v3:application/v3:windowsSettings/s5:dpiAware"), L"true");
}

TEST(ExecutableImage, IconHas16To256PixelImages)
{
#pragma pack(push, 2)
    struct IconGroupEntry {
        BYTE width; // 0 stands for 256
        BYTE height;
        BYTE colorCount;
        BYTE reserved;
        WORD planes;
        WORD bitCount;
        DWORD bytesInResource;
        WORD id;
    };
#pragma pack(pop)
    const std::string group = ToolResources().bytes(RT_GROUP_ICON, MAKEINTRESOURCEW(IDI_APP));
    ASSERT_GE(group.size(), 6u);
    const WORD count = static_cast<WORD>(static_cast<unsigned char>(group[4]) | static_cast<unsigned char>(group[5]) << 8);
    ASSERT_EQ(group.size(), 6u + count * sizeof(IconGroupEntry));
    std::set<int> sizes;
    for (WORD i = 0; i < count; ++i) {
        IconGroupEntry entry;
        std::memcpy(&entry, group.data() + 6 + i * sizeof(IconGroupEntry), sizeof(entry));
        sizes.insert(entry.width == 0 ? 256 : entry.width);
        EXPECT_EQ(entry.width, entry.height);
    }
    EXPECT_EQ(sizes, (std::set<int>{16, 32, 48, 256}));
}
