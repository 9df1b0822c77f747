#include "draft/tree_ownership.h"

#include "base/text.h"
#include "draft/snapshot_places.h"
#include "files/path_guard.h"
#include "files/path_placeholders.h"
#include "registry/product_places.h"

#include <cwctype>

namespace {

// How far a parent place reaches.
enum class Reach {
    Itself,  // the place is a parent; what is below it is judged on its own
    Subtree, // the place and everything below it are parents, but for a placeholder's folder inside
};

// ---------------------------------------------------------------------------------------------
// Folders that others share, named by a placeholder and the path below it.
struct ParentFolder {
    const wchar_t* placeholder;
    const wchar_t* below;
    Reach reach;
};
const ParentFolder ParentFolders[] = {
    {L"?LOCAL_APPDATA?", L"Programs", Reach::Itself},          // the root of every per-user program
    {L"?LOCAL_APPDATA?", L"Programs\\Common", Reach::Itself},  // per-user programs' shared files
    {L"?APPDATA?", L"Microsoft", Reach::Subtree},              // the system's and Office's per-user folders
    {L"?LOCAL_APPDATA?", L"Microsoft", Reach::Subtree},        // the same, not roaming
    {L"?COMMON_APPDATA?", L"Microsoft", Reach::Subtree},       // the same, for the machine
    {L"?PROGRAM_FILES?", L"Microsoft Office", Reach::Subtree}, // Office, which add-ins write into
    {L"?PROGRAM_FILES_COMMON?", L"Microsoft Shared", Reach::Subtree}, // Office's and the system's shared files
    {L"?PROGRAM_FILES_COMMON?", L"System", Reach::Subtree},    // the system's shared components
    {L"?WINDOWS?", L"Installer", Reach::Subtree},              // msiexec's cached packages of every product
};

// ---------------------------------------------------------------------------------------------

std::wstring WithoutTrailing(std::wstring path)
{
    while (!path.empty() && path.back() == L'\\')
        path.pop_back();
    return path;
}

// True when path is parent or lies below it (strictly, with `strictly`).
bool IsBelow(const std::wstring& path, const std::wstring& parent, bool strictly = false)
{
    if (EqualsIgnoreCase(path, parent))
        return !strictly;
    return path.size() > parent.size() && path[parent.size()] == L'\\' &&
           EqualsIgnoreCase(std::wstring_view(path).substr(0, parent.size()), parent);
}

// A word that is a version ("2.0", "v3", "x64"), left out when a folder is named for a product.
bool IsVersionWord(const std::wstring& word)
{
    if (word.empty())
        return false;
    if (std::iswdigit(word[0]))
        return true;
    return word.size() > 1 && (word[0] == L'v' || word[0] == L'V') && std::iswdigit(word[1]);
}

std::vector<std::wstring> Words(const std::wstring& text)
{
    std::vector<std::wstring> words;
    std::wstring word;
    for (const wchar_t c : text + L" ") {
        if (std::iswspace(c)) {
            if (!word.empty())
                words.push_back(word);
            word.clear();
        } else
            word += c;
    }
    return words;
}

std::wstring Joined(const std::vector<std::wstring>& words, std::size_t from, std::size_t to)
{
    std::wstring text;
    for (std::size_t i = from; i < to; ++i)
        text += (text.empty() ? L"" : L" ") + words[i];
    return text;
}

bool Contains(const std::vector<std::wstring>& folded, const std::wstring& name)
{
    const std::wstring key = FoldedCase(name);
    for (const std::wstring& entry : folded)
        if (entry == key)
            return true;
    return false;
}

void AddFolded(std::vector<std::wstring>& list, const std::wstring& name)
{
    if (!name.empty() && !Contains(list, name))
        list.push_back(FoldedCase(name));
}

} // namespace

std::wstring LeafName(const std::wstring& path)
{
    const std::wstring trimmed = WithoutTrailing(path);
    return trimmed.substr(trimmed.rfind(L'\\') + 1);
}

void ProductNames::addProduct(const std::wstring& displayName, const std::wstring& publisher)
{
    if (!publisher.empty()) {
        addVendor(publisher);
        // "Acme Software Ltd." also names its folders "Acme".
        const std::vector<std::wstring> words = Words(publisher);
        if (!words.empty() && words[0].size() > 2)
            addVendor(words[0]);
    }
    // "Acme Writer 2.0" names its folders and keys "Acme Writer 2.0", "Acme Writer" or "Writer".
    std::vector<std::wstring> words = Words(displayName);
    AddFolded(products_, displayName);
    std::size_t end = words.size();
    while (end > 1 && IsVersionWord(words[end - 1]))
        --end;
    AddFolded(products_, Joined(words, 0, end));
    if (end > 1 && namesVendor(words[0]))
        AddFolded(products_, Joined(words, 1, end));
}

void ProductNames::addInstallFolder(const std::wstring& folder)
{
    const std::wstring trimmed = WithoutTrailing(folder);
    if (trimmed.empty())
        return;
    for (const std::wstring& known : installFolders_)
        if (EqualsIgnoreCase(known, trimmed))
            return;
    installFolders_.push_back(trimmed);
    AddFolded(products_, LeafName(trimmed));
}

void ProductNames::addVendor(const std::wstring& name)
{
    // A vendor is never named like one of its products' own folders.
    if (!Contains(products_, name))
        AddFolded(vendors_, name);
}

bool ProductNames::namesProduct(const std::wstring& name) const { return Contains(products_, name); }
bool ProductNames::namesVendor(const std::wstring& name) const { return Contains(vendors_, name); }

bool ProductNames::inInstallFolder(const std::wstring& path) const
{
    for (const std::wstring& folder : installFolders_)
        if (IsBelow(path, folder))
            return true;
    return false;
}

bool ProductNames::aboveInstallFolder(const std::wstring& path) const
{
    for (const std::wstring& folder : installFolders_)
        if (IsBelow(folder, path, true))
            return true;
    return false;
}

TreeOwnership::TreeOwnership(const ProductNames& names, std::function<bool(const Record&)> namesNewClass)
    : names_(names), namesNewClass_(std::move(namesNewClass))
{
    for (const ParentFolder& place : ParentFolders) {
        const std::wstring folder = PlaceholderFolder(place.placeholder);
        if (!folder.empty())
            parentFolders_.push_back({WithoutTrailing(folder + place.below), place.reach == Reach::Subtree});
    }
    for (const std::wstring_view token : PlaceholderTokens())
        if (token != L"?INSTALLPATH?")
            if (const std::wstring folder = PlaceholderFolder(std::wstring(token).c_str()); !folder.empty())
                placeholderFolders_.push_back(WithoutTrailing(folder));
}

std::optional<TreeRole> TreeOwnership::roleOfKeyPlace(const Record& key) const
{
    // The registry's own table of places: the system's are never a product's, an entry of a
    // product place (an uninstall entry, a class, an add-in's key) is; a vendor's key is judged by
    // its name.
    const RegistryPlace place = LocateRegistryKey(key.path);
    if (place.kind == RegistryPlace::Kind::Open)
        return std::nullopt;
    if (place.kind != RegistryPlace::Kind::ProductEntry || place.belowEntry != 0)
        return TreeRole::Parent;
    // An extension is the product's when its file type is a class the product added.
    if (place.entryName.size() > 1 && place.entryName[0] == L'.')
        return namesNewClass_(key) ? TreeRole::Owned : TreeRole::Parent;
    return TreeRole::Owned;
}

std::optional<TreeRole> TreeOwnership::roleOfFolderPlace(const std::wstring& path) const
{
    for (const auto& [folder, subtree] : parentFolders_) {
        if (!(subtree ? IsBelow(path, folder) : EqualsIgnoreCase(path, folder)))
            continue;
        // A placeholder's folder inside the place (the Start menu in ProgramData\Microsoft) is
        // judged on its own.
        bool inOwnFolder = false;
        for (const std::wstring& own : placeholderFolders_)
            if (IsBelow(own, folder, true) && IsBelow(path, own, true))
                inOwnFolder = true;
        if (!inOwnFolder)
            return TreeRole::Parent;
    }
    return std::nullopt;
}

TreeRole TreeOwnership::roleOf(const Record& tree, bool belowParent) const
{
    const bool folder = tree.section == Section::Files;
    if (folder && names_.inInstallFolder(tree.path))
        return TreeRole::Owned;
    if (const std::optional<TreeRole> role = folder ? roleOfFolderPlace(tree.path) : roleOfKeyPlace(tree))
        return *role;
    if (folder && names_.aboveInstallFolder(tree.path))
        return TreeRole::Parent;
    const std::wstring name = LeafName(tree.path);
    if (names_.namesVendor(name))
        return TreeRole::Parent;
    // Below the vendor's folder or key, only what is named for the product is the product's.
    if (belowParent)
        return names_.namesProduct(name) ? TreeRole::Owned : TreeRole::Parent;
    return TreeRole::Owned;
}
