#include "draft/script_writer.h"

#include "base/text.h"
#include "commands/system/environment_list.h"
#include "commands/system/windows_own.h"
#include "registry/product_places.h"
#include "registry/registry_guard.h"
#include "draft/snapshot_places.h"
#include "draft/tree_ownership.h"
#include "files/path_placeholders.h"
#include "interpreter/command_table.h"
#include "registry/product_places.h"
#include "registry/registry_guard.h"
#include "registry/registry_path.h"

#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <cwctype>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>

namespace {

const std::wstring Uninstall = L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
const std::wstring UserUninstall = L"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
const std::wstring SharedDlls = L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";
const std::wstring Approved =
    L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved";
const std::wstring MachineClasses = L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes";
const std::wstring Services = L"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services";
const std::wstring TextConverters = L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Shared Tools\\Text Converters\\Import";
const std::wstring MenuExtensions = L"HKEY_CURRENT_USER\\Software\\Microsoft\\Internet Explorer\\MenuExt";
const std::wstring WordPerfect = L"HKEY_CURRENT_USER\\Software\\Corel\\WordPerfect";
const std::wstring InstallerUserData =
    L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer\\UserData";
const std::wstring InstallerUpgradeCodes =
    L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer\\UpgradeCodes";
const std::wstring InstallerLists[] = {L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\Installer",
                                       L"HKEY_CURRENT_USER\\Software\\Microsoft\\Installer"};
const std::wstring MachineEnvironment =
    L"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
const std::wstring UserEnvironment = L"HKEY_CURRENT_USER\\Environment";
const std::wstring FontList = L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";
const std::wstring OfficeRoots[] = {L"HKEY_CURRENT_USER\\Software\\Microsoft\\Office",
                                    L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Office"};

// The groups of a product's commands, in the order a removal needs them.
enum Group {
    SystemObjects, // services and tasks first: they may run the product's programs
    Unregistering,
    SharedFiles, // before the folders, so that a file others still count stays with its count
    Folders,
    Files,
    Keys,
    Values,
    InstallerRegistrations,
    ShellExtensions,
    DefaultPrograms,
    Integrations,
    UninstallEntries,
    EmptyParents, // the folders and keys others share, deleted only when nothing is left in them
    GroupCount
};

// The path components of a key or file path.
std::vector<std::wstring> Components(const std::wstring& path)
{
    std::vector<std::wstring> parts;
    std::size_t from = 0;
    while (from <= path.size()) {
        std::size_t to = path.find(L'\\', from);
        if (to == std::wstring::npos)
            to = path.size();
        parts.push_back(path.substr(from, to - from));
        from = to + 1;
    }
    return parts;
}

bool StartsWithFolded(const std::wstring& text, const std::wstring& prefix)
{
    return text.size() >= prefix.size() && EqualsIgnoreCase(std::wstring_view(text).substr(0, prefix.size()), prefix);
}

// The rest of a path below a parent ("" for the parent itself); nothing when it is not below it.
std::optional<std::wstring> Below(const std::wstring& path, const std::wstring& parent)
{
    if (EqualsIgnoreCase(path, parent))
        return std::wstring();
    if (path.size() > parent.size() && path[parent.size()] == L'\\' && StartsWithFolded(path, parent))
        return path.substr(parent.size() + 1);
    return std::nullopt;
}

// The child name of a path directly below a parent.
std::optional<std::wstring> ChildOf(const std::wstring& path, const std::wstring& parent)
{
    const std::optional<std::wstring> rest = Below(path, parent);
    if (!rest || rest->empty() || rest->find(L'\\') != std::wstring::npos)
        return std::nullopt;
    return rest;
}

bool IsDecimal(const std::wstring& text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; });
}

std::wstring ViewNote(const Record& record)
{
    if (record.section == Section::Registry32)
        return L" (32-bit view)";
    return record.view64Only ? L" (64-bit view)" : L"";
}

std::uint32_t DwordOf(const Record& value)
{
    if (value.data.size() < 4 || (value.type != REG_DWORD && value.type != REG_QWORD))
        return 0;
    return value.data[0] | (value.data[1] << 8) | (value.data[2] << 16) | (static_cast<std::uint32_t>(value.data[3]) << 24);
}

std::wstring ExpandedText(const Record& value)
{
    std::wstring text = value.text();
    if (value.type == REG_EXPAND_SZ) {
        wchar_t expanded[1024] = {};
        const DWORD length = ExpandEnvironmentStringsW(text.c_str(), expanded, 1024);
        if (length > 0 && length <= 1024)
            text = expanded;
    }
    if (text.size() >= 2 && text.front() == L'"' && text.back() == L'"')
        text = text.substr(1, text.size() - 2);
    return text;
}

// Why no command may delete a value, by its path and name alone (a draft reads nothing); nothing
// when one may: an entry of a product place (a Run value, a variable of the environment) unless
// the system defines its name there, any other value as the key it lies in.
std::optional<std::wstring> RefusedValue(const Record& value)
{
    if (const ProductPlace* place = ValuePlaceOf(value.path, value.valueName))
        return SystemNameReason(place->names, value.valueName);
    RegistryVerdict verdict = JudgeRegistryKeyPath(value.path);
    if (!verdict.refused)
        return std::nullopt;
    return verdict.rule;
}

struct Item {
    std::wstring element; // empty for a comment
    std::vector<std::pair<std::wstring, std::wstring>> attributes;
    std::wstring comment;
};

struct ProductDraft {
    std::wstring name;
    std::wstring installPath; // ends with a backslash; empty when the entry names none
    const Record* entry = nullptr;
    bool userEntry = false;                // the entry is the user's (HKEY_CURRENT_USER)
    bool entryNamesFolder = false;         // the entry's InstallLocation names the install folder
    const Record* installValue = nullptr;  // a value of the product's own that holds its install folder
    bool noted64BitFolder = false;
    std::vector<Item> groups[GroupCount];
};

class Draft {
public:
    explicit Draft(const SnapshotChanges& changes) : changes_(changes)
    {
        for (const std::wstring_view token : PlaceholderTokens()) {
            if (token == L"?INSTALLPATH?" || token == L"?TEMP?")
                continue;
            const std::wstring folder = PlaceholderFolder(std::wstring(token).c_str());
            if (!folder.empty())
                folders_.push_back({std::wstring(token), folder});
        }
        windows_ = PlaceholderFolder(L"?WINDOWS?");
        if (const std::optional<std::wstring> systemX86 = MachineShellFolders().folder(CSIDL_SYSTEMX86))
            systemX86_ = *systemX86;
    }

    DraftScript write(const std::wstring& describedAs)
    {
        findProducts();
        services();
        scheduledTasks();
        environment();
        fonts();
        comServers();
        sharedFiles();
        installerProducts();
        shellExtensions();
        defaultPrograms();
        officeAddins();
        listEntries();
        printerDrivers();
        files();
        keys();
        values();
        changedAndDeleted();
        return render(describedAs);
    }

private:
    // --- products ------------------------------------------------------------------------------

    // The folder a program path is in, when the installation made that folder.
    std::optional<std::wstring> newFolderOf(const std::wstring& program) const
    {
        std::wstring path = program;
        if (!path.empty() && path.front() == L'"')
            path = path.substr(1, path.find(L'"', 1) - 1);
        const std::size_t comma = path.find(L',');
        if (comma != std::wstring::npos)
            path = path.substr(0, comma);
        const std::size_t split = path.rfind(L'\\');
        if (split == std::wstring::npos)
            return std::nullopt;
        const std::wstring folder = path.substr(0, split);
        for (const Record& record : changes_.newFolders)
            if (EqualsIgnoreCase(record.path, folder))
                return folder;
        for (const Record& record : changes_.treeEntries)
            if (record.section == Section::Files && EqualsIgnoreCase(record.path, folder))
                return folder;
        return std::nullopt;
    }

    void findProducts()
    {
        std::vector<std::wstring> publishers;
        // A list may be new itself (the user's uninstall list), its entries then inside the new tree.
        for (const std::vector<Record>* list : {&changes_.newKeys, &changes_.treeEntries})
            for (const Record& key : *list)
                if (key.kind == RecordKind::Key)
                    everyNewKey_.push_back(&key);
        for (const Record* entryKey : everyNewKey_) {
            const Record& key = *entryKey;
            const bool user = ChildOf(key.path, UserUninstall).has_value();
            if ((!ChildOf(key.path, Uninstall) && !user) || key.section == Section::Files)
                continue;
            const Record* displayName = changes_.newValue(key.path, L"DisplayName", key.section);
            if (displayName == nullptr || displayName->text().empty())
                continue;
            ProductDraft product;
            product.name = displayName->text();
            product.entry = &key;
            product.userEntry = user;
            const Record* location = changes_.newValue(key.path, L"InstallLocation", key.section);
            if (location != nullptr && !location->text().empty()) {
                product.installPath = WithTrailingBackslash(location->text());
                product.entryNamesFolder = true;
                // The user's entries are no list the install-path lookup reads: the value is read.
                if (user)
                    product.installValue = location;
            } else
                for (const wchar_t* program : {L"UninstallString", L"DisplayIcon"})
                    if (const Record* value = changes_.newValue(key.path, program, key.section))
                        if (const std::optional<std::wstring> folder = newFolderOf(value->text());
                            folder && product.installPath.empty())
                            product.installPath = WithTrailingBackslash(*folder);
            const Record* publisher = changes_.newValue(key.path, L"Publisher", key.section);
            publishers.push_back(publisher != nullptr ? publisher->text() : std::wstring());
            products_.push_back(std::move(product));
            claimTree(key);
        }
        // The machine's products first: what no install folder places goes to the first.
        std::vector<std::size_t> order(products_.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_partition(order.begin(), order.end(), [this](std::size_t i) { return !products_[i].userEntry; });
        std::vector<ProductDraft> ordered;
        std::vector<std::wstring> orderedPublishers;
        for (const std::size_t i : order) {
            ordered.push_back(std::move(products_[i]));
            orderedPublishers.push_back(publishers[i]);
        }
        products_ = std::move(ordered);
        publishers = std::move(orderedPublishers);
        for (ProductDraft& product : products_)
            if (!product.installPath.empty()) {
                names_.addInstallFolder(product.installPath);
                if (product.installValue == nullptr)
                    product.installValue = installValueOf(product);
            }
        // The folders between a new folder and the install folder below it are the vendor's.
        for (const Record& folder : changes_.newFolders)
            for (const std::wstring& install : names_.installFolders())
                if (const std::optional<std::wstring> rest = Below(install, folder.path); rest && !rest->empty()) {
                    names_.addVendor(LeafName(folder.path));
                    const std::vector<std::wstring> parts = Components(*rest);
                    for (std::size_t i = 0; i + 1 < parts.size(); ++i)
                        names_.addVendor(parts[i]);
                }
        for (std::size_t i = 0; i < products_.size(); ++i)
            names_.addProduct(products_[i].name, publishers[i]);
        indexTrees();
        // A new folder or key that holds one named for the product is the vendor's, by that name
        // also elsewhere ("Acme" in Program Files, Common Files and the registry).
        for (const std::vector<Record>* tops : {&changes_.newFolders, &changes_.newKeys})
            for (const Record& top : *tops) {
                if (names_.namesProduct(LeafName(top.path)))
                    continue;
                const auto children = childTrees_.find(TreeIndex(top.section, top.path));
                if (children != childTrees_.end())
                    for (const Record* child : children->second)
                        if (names_.namesProduct(LeafName(child->path)))
                            names_.addVendor(LeafName(top.path));
            }
        ownership_ = std::make_unique<TreeOwnership>(names_, [this](const Record& extension) {
            const Record* type = changes_.newValue(extension.path, L"", extension.section);
            return type != nullptr && !type->text().empty() &&
                   isNewKey(extension.path.substr(0, extension.path.rfind(L'\\')) + L"\\" + type->text(),
                            extension.section);
        });
        if (products_.empty()) {
            ProductDraft product;
            product.name = L"Product";
            // The first new folder that is no shared parent names the product, and is its own.
            if (const Record* folder = firstOwnedFolder()) {
                product.name = LeafName(folder->path);
                names_.addProduct(product.name, L"");
            }
            products_.push_back(std::move(product));
        }
    }

    // A new value of a new key (not its uninstall entry) that holds the product's install folder.
    const Record* installValueOf(const ProductDraft& product) const
    {
        for (const Record& value : changes_.newValues) {
            if (value.valueName.empty() || value.valueName.find(L'\\') != std::wstring::npos ||
                (value.type != REG_SZ && value.type != REG_EXPAND_SZ) || ChildOf(value.path, Uninstall) ||
                ChildOf(value.path, UserUninstall) || ChildOf(value.path, SharedDlls))
                continue;
            // A key the installation made: a value it added to a list or the environment is no
            // place of the product's own.
            if (EqualsIgnoreCase(WithTrailingBackslash(ExpandedText(value)), product.installPath) &&
                value.path.size() + value.valueName.size() + 1 < RegistryPathBufferChars &&
                isNewKey(value.path, value.section))
                return &value;
        }
        return nullptr;
    }

    bool isNewKey(const std::wstring& path, Section section) const
    {
        for (const std::vector<Record>* list : {&changes_.newKeys, &changes_.treeEntries})
            for (const Record& key : *list)
                if (key.section == section && key.kind == RecordKind::Key && EqualsIgnoreCase(key.path, path))
                    return true;
        return false;
    }

    // --- trees: the product's own deleted whole, the parents it shares broken down ----------------

    static std::wstring TreeIndex(Section section, const std::wstring& path)
    {
        return std::wstring(1, static_cast<wchar_t>(L'0' + static_cast<int>(section))) + FoldedCase(path);
    }
    static std::wstring ParentPath(const std::wstring& path) { return path.substr(0, path.rfind(L'\\')); }

    void indexTrees()
    {
        for (const Record& entry : changes_.treeEntries)
            childTrees_[TreeIndex(entry.section, ParentPath(entry.path))].push_back(&entry);
        for (const std::wstring& file : changes_.filesInNewTrees)
            childFiles_[TreeIndex(Section::Files, ParentPath(file))].push_back(&file);
        for (const Record& value : changes_.newValues)
            childValues_[TreeIndex(value.section, value.path)].push_back(&value);
    }

    const Record* firstOwnedFolder() const
    {
        std::vector<const Record*> pending;
        for (const Record& folder : changes_.newFolders)
            pending.push_back(&folder);
        for (std::size_t i = 0; i < pending.size(); ++i) {
            if (ownership_->roleOf(*pending[i], false) == TreeRole::Owned)
                return pending[i];
            const auto children = childTrees_.find(TreeIndex(Section::Files, pending[i]->path));
            if (children != childTrees_.end())
                pending.insert(pending.end(), children->second.begin(), children->second.end());
        }
        return nullptr;
    }

    void draftTree(const Record& tree, bool belowParent)
    {
        if (claimed(tree))
            return;
        const bool folder = tree.section == Section::Files;
        if (tree.kind == RecordKind::Link || ownership_->roleOf(tree, belowParent) == TreeRole::Owned) {
            if (folder)
                fileCommand(Folders, L"DeleteFolder", L"Path", tree.path, productOf(tree.path));
            else
                draftKey(tree);
            return;
        }
        const std::wstring index = TreeIndex(tree.section, tree.path);
        if (const auto children = childTrees_.find(index); children != childTrees_.end())
            for (const Record* child : children->second)
                draftTree(*child, true);
        if (folder) {
            if (const auto files = childFiles_.find(index); files != childFiles_.end())
                for (const std::wstring* file : files->second)
                    if (!claimedFiles_.count(FoldedCase(*file)))
                        fileCommand(Files, L"DeleteFile", L"Path", *file, productOf(*file));
            fileCommand(EmptyParents, L"DeleteFolder", L"Path", tree.path, products_.back(), {{L"OnlyIfEmpty", L"yes"}});
            return;
        }
        if (const auto values = childValues_.find(index); values != childValues_.end())
            for (const Record* value : values->second)
                draftValue(*value);
        if (!Below(tree.path, Services))
            command(products_.back(), EmptyParents, L"DeleteRegKey",
                    View(tree, {{L"KeyPath", tree.path}, {L"OnlyIfEmpty", L"yes"}}));
    }

    // The product whose install folder holds the path, else the first.
    ProductDraft& productOf(const std::wstring& path)
    {
        for (ProductDraft& product : products_)
            if (!product.installPath.empty() && Below(path, WithoutTrailing(product.installPath)))
                return product;
        return products_.front();
    }
    ProductDraft& productNamed(const std::wstring& name)
    {
        for (ProductDraft& product : products_)
            if (product.name == name)
                return product;
        return products_.front();
    }

    static std::wstring WithoutTrailing(std::wstring path)
    {
        while (!path.empty() && path.back() == L'\\')
            path.pop_back();
        return path;
    }

    // --- claims: what a command removes is not also written as a key or value -------------------

    void claimTree(const Record& key) { claimTree(key.path, key.section); }
    void claimTree(const std::wstring& path, Section section) { claimedTrees_.insert({section, FoldedCase(path)}); }
    void claimValue(const Record& value)
    {
        claimedValues_.insert({value.section, FoldedCase(value.path) + L"\n" + FoldedCase(value.valueName)});
    }
    bool claimed(const Record& record) const
    {
        if (record.kind == RecordKind::Value &&
            claimedValues_.count({record.section, FoldedCase(record.path) + L"\n" + FoldedCase(record.valueName)}))
            return true;
        const std::wstring folded = FoldedCase(record.path);
        for (const auto& [section, tree] : claimedTrees_)
            if (section == record.section && (folded == tree || (folded.size() > tree.size() &&
                                                                 folded.compare(0, tree.size(), tree) == 0 &&
                                                                 folded[tree.size()] == L'\\')))
                return true;
        return false;
    }

    // A record that a command removes: inside a claimed tree, a claimed value, or a claimed file or
    // folder.
    bool claimedEntry(const Record& record) const
    {
        return claimed(record) || (record.section == Section::Files && claimedFiles_.count(FoldedCase(record.path)));
    }

    // --- files -----------------------------------------------------------------------------------

    bool isNewFile(const std::wstring& path) const
    {
        for (const Record& file : changes_.newFiles)
            if (EqualsIgnoreCase(file.path, path))
                return true;
        for (const std::wstring& file : changes_.filesInNewTrees)
            if (EqualsIgnoreCase(file, path))
                return true;
        return false;
    }

    // The path with the placeholder of the innermost folder that holds it.
    std::wstring withPlaceholder(const std::wstring& path, const ProductDraft& product) const
    {
        std::wstring best = path;
        std::size_t bestLength = 0;
        auto consider = [&](const std::wstring& token, const std::wstring& folder) {
            const std::optional<std::wstring> rest = Below(path, WithoutTrailing(folder));
            if (rest && folder.size() > bestLength) {
                best = token + *rest;
                bestLength = folder.size();
            }
        };
        for (const auto& [token, folder] : folders_)
            if (!changes_.wow64 || token != L"?SYSTEM?")
                consider(token, folder);
        // Under WOW64 the 32-bit tool reaches the 32-bit system folder as "?SYSTEM?" (its own
        // system folder, redirected) and the real one only as "Sysnative".
        if (changes_.wow64 && !windows_.empty()) {
            consider(L"?SYSTEM?", systemX86_);
            if (const std::optional<std::wstring> rest = Below(path, windows_ + L"system32")) {
                best = L"?WINDOWS?Sysnative" + (rest->empty() ? std::wstring() : L"\\" + *rest);
                bestLength = windows_.size() + 9;
            }
        }
        if (!product.installPath.empty())
            consider(L"?INSTALLPATH?", product.installPath);
        return best;
    }

    void fileCommand(Group group, const wchar_t* element, const wchar_t* attribute, const std::wstring& path,
                     ProductDraft& product, std::vector<std::pair<std::wstring, std::wstring>> more = {})
    {
        const std::wstring written = withPlaceholder(path, product);
        const std::optional<std::wstring> expanded = ExpandPathPlaceholders(written, PathFolders(MachineShellFolders(), product.installPath));
        if (!expanded) {
            comment(product, group, std::wstring(element) + L" would not reach \"" + path +
                                        L"\": its path is longer than a script command takes");
            return;
        }
        if (written == path)
            note64BitFolder(path, product, group);
        more.insert(more.begin(), {attribute, written});
        command(product, group, element, more);
        // The install folder at the place it was installed to as well, so that it goes also when
        // neither the uninstall entry nor the product's value is left to name it.
        if (group == Folders && written.compare(0, 13, L"?INSTALLPATH?") == 0) {
            ProductDraft unnamed;
            const std::wstring atItsPlace = withPlaceholder(path, unnamed);
            if (atItsPlace != path)
                note64BitFolder(path, product, group);
            more.front().second = atItsPlace;
            command(product, group, element, std::move(more));
        }
    }

    // No placeholder names the 64-bit Program Files folders: a path in them is written as this
    // machine spells it, once noted.
    void note64BitFolder(const std::wstring& path, ProductDraft& product, Group group)
    {
        if (product.noted64BitFolder)
            return;
        for (const wchar_t* variable : {L"ProgramW6432", L"CommonProgramW6432"}) {
            wchar_t folder[MAX_PATH] = {};
            const DWORD length = GetEnvironmentVariableW(variable, folder, MAX_PATH);
            if (length == 0 || length >= MAX_PATH || !Below(path, WithoutTrailing(folder)))
                continue;
            comment(product, group,
                    std::wstring(L"No placeholder names the 64-bit folder ") + folder +
                        L": paths in it are written as this machine spells them; change them where that folder "
                        L"is elsewhere");
            product.noted64BitFolder = true;
            return;
        }
    }

    void files()
    {
        for (const Record& folder : changes_.newFolders)
            if (!claimedFiles_.count(FoldedCase(folder.path)))
                draftTree(folder, false);
        for (const Record& file : changes_.newFiles)
            if (!claimedFiles_.count(FoldedCase(file.path)))
                fileCommand(Files, L"DeleteFile", L"Path", file.path, productOf(file.path));
    }

    void comServers()
    {
        std::set<std::wstring> written;
        for (const Record& value : changes_.newValues) {
            if (!value.valueName.empty() || (value.type != REG_SZ && value.type != REG_EXPAND_SZ))
                continue;
            const std::vector<std::wstring> parts = Components(value.path);
            // ...\Classes\CLSID\{class}\InprocServer32
            if (parts.size() < 4 || !EqualsIgnoreCase(parts.back(), L"InprocServer32") ||
                !EqualsIgnoreCase(parts[parts.size() - 3], L"CLSID"))
                continue;
            const std::wstring dll = ExpandedText(value);
            if (dll.empty() || !isNewFile(dll))
                continue;
            const std::wstring classKey = value.path.substr(0, value.path.rfind(L'\\'));
            if (isNewKey(classKey, value.section))
                claimTree(classKey, value.section);
            if (!written.insert(FoldedCase(dll)).second)
                continue;
            fileCommand(Unregistering, L"UnregisterDll", L"DllPath", dll, productOf(dll));
        }
    }

    void sharedFiles()
    {
        auto raise = [this](const Record& value, std::uint32_t by) {
            claimValue(value);
            claimedFiles_.insert(FoldedCase(value.valueName));
            ProductDraft& product = productOf(value.valueName);
            std::vector<std::pair<std::wstring, std::wstring>> view;
            if (value.view64Only)
                view.push_back({L"RegView64", L"yes"});
            for (std::uint32_t i = 0; i < by && i < 16; ++i)
                fileCommand(SharedFiles, L"RemoveSharedFile", L"Path", value.valueName, product, view);
        };
        for (const Record& value : changes_.newValues)
            if (EqualsIgnoreCase(value.path, SharedDlls))
                raise(value, std::max<std::uint32_t>(1, DwordOf(value)));
        for (const ChangedRecord& change : changes_.changed)
            if (change.after.kind == RecordKind::Value && EqualsIgnoreCase(change.after.path, SharedDlls) &&
                DwordOf(change.after) > DwordOf(change.before))
                raise(change.after, DwordOf(change.after) - DwordOf(change.before));
    }

    // --- registrations ---------------------------------------------------------------------------

    void installerProducts()
    {
        for (const std::wstring& list : InstallerLists) {
            for (const Record& name : changes_.newValues) {
                const std::optional<std::wstring> packed = ChildOf(name.path, list + L"\\Products");
                if (!packed || !EqualsIgnoreCase(name.valueName, L"ProductName") || name.text().empty())
                    continue;
                claimTree(name.path, name.section);
                claimTree(list + L"\\Features\\" + *packed, name.section);
                for (const Record& value : changes_.newValues)
                    if (EqualsIgnoreCase(value.valueName, *packed) && ChildOf(value.path, list + L"\\UpgradeCodes")) {
                        claimValue(value);
                        for (const Record& upgrade : changes_.newKeys)
                            if (upgrade.section == value.section && EqualsIgnoreCase(upgrade.path, value.path))
                                claimTree(upgrade);
                    }
                claimInstallerBookkeeping(*packed);
                if (writtenMsi_.insert(name.text()).second)
                    command(productNamed(name.text()), InstallerRegistrations, L"RemoveMsiReg",
                            {{L"ProductName", name.text()}});
            }
        }
    }

    // What RemoveMsiReg removes of msiexec's own bookkeeping of a product (its packed code):
    // its UserData registration with its cached package, and its values in the component and
    // upgrade-code registrations, with each such key that is new and holds its value (the run
    // deletes the key only when no other product's value is left in it).
    void claimInstallerBookkeeping(const std::wstring& packed)
    {
        // A list entry whose values name products: a component, an upgrade code.
        auto isListEntry = [](const Record& record) {
            if (const std::optional<std::wstring> rest = Below(record.path, InstallerUserData)) {
                const std::vector<std::wstring> parts = Components(*rest);
                return parts.size() == 3 && EqualsIgnoreCase(parts[1], L"Components");
            }
            return ChildOf(record.path, InstallerUpgradeCodes).has_value();
        };
        auto isRegistration = [&packed](const Record& record) {
            const std::optional<std::wstring> rest = Below(record.path, InstallerUserData);
            const std::vector<std::wstring> parts = rest ? Components(*rest) : std::vector<std::wstring>();
            return parts.size() >= 3 && EqualsIgnoreCase(parts[1], L"Products") && EqualsIgnoreCase(parts[2], packed);
        };
        for (const Record& value : changes_.newValues) {
            if (isRegistration(value)) {
                claimValue(value);
                if (EqualsIgnoreCase(value.valueName, L"LocalPackage"))
                    claimedFiles_.insert(FoldedCase(value.text()));
            } else if (isListEntry(value) && EqualsIgnoreCase(value.valueName, packed))
                claimValue(value);
        }
        // The keys are new entries of their product places, or inside a new container the tool
        // protects (the UserData of the machine's first product).
        for (const std::vector<Record>* list : {&changes_.newKeys, &changes_.treeEntries, &changes_.newProtected})
            for (const Record& key : *list)
                if (key.kind == RecordKind::Key &&
                    (isRegistration(key) || (isListEntry(key) && changes_.newValue(key.path, packed, key.section))))
                    claimTree(key);
    }

    // The type key a class path belongs to: "DemoWriter.Document" for
    // HKEY_LOCAL_MACHINE\SOFTWARE\Classes\DemoWriter.Document\shellex\ContextMenuHandlers\X.
    void shellExtensions()
    {
        for (const Record& approval : changes_.newValues) {
            if (!EqualsIgnoreCase(approval.path, Approved) || approval.valueName.empty())
                continue;
            const std::wstring& classId = approval.valueName;
            claimValue(approval);
            std::optional<std::wstring> extension;
            for (const Record& value : changes_.newValues) {
                if (!value.valueName.empty() || !EqualsIgnoreCase(value.text(), classId))
                    continue;
                const std::optional<std::wstring> rest = Below(value.path, MachineClasses);
                const std::vector<std::wstring> parts = rest ? Components(*rest) : std::vector<std::wstring>();
                if (parts.size() != 4 || !EqualsIgnoreCase(parts[1], L"shellex") ||
                    !EqualsIgnoreCase(parts[2], L"ContextMenuHandlers"))
                    continue;
                claimTree(value.path, value.section);
                if (parts[0].size() > 1 && parts[0][0] == L'.')
                    extension = parts[0];
                else
                    for (const auto& [ext, type] : changes_.extensionTypes)
                        if (EqualsIgnoreCase(type, parts[0]))
                            extension = extensionNamed(ext);
            }
            for (const Record& other : changes_.newValues)
                if (EqualsIgnoreCase(other.path, Approved) && EqualsIgnoreCase(other.valueName, classId))
                    claimValue(other);
            for (const Section section : {Section::Registry, Section::Registry32})
                claimTree(MachineClasses + L"\\CLSID\\" + classId, section);
            if (!extension) {
                comment(products_.front(), ShellExtensions,
                        L"The shell extension " + classId +
                            L" was approved, but no file extension's type names it: remove it by hand");
                continue;
            }
            if (writtenShell_.insert(FoldedCase(classId)).second)
                command(products_.front(), ShellExtensions, L"UnregisterShellExtension",
                        {{L"Extension", *extension}, {L"ShellExtCLSID", classId}});
        }
    }

    // The extension as the later snapshot spells its key.
    std::wstring extensionNamed(const std::wstring& folded) const
    {
        for (const Record& key : changes_.newKeys)
            if (const std::optional<std::wstring> child = ChildOf(key.path, MachineClasses))
                if (FoldedCase(*child) == folded)
                    return *child;
        std::wstring lower = folded;
        CharLowerBuffW(&lower[0], static_cast<DWORD>(lower.size()));
        return lower;
    }

    void defaultPrograms()
    {
        auto takeOver = [this](const Record& value, const std::wstring& previous) {
            const std::optional<std::wstring> extension = ChildOf(value.path, MachineClasses);
            if (value.section != Section::Registry || !value.valueName.empty() || !extension || extension->size() < 2 ||
                (*extension)[0] != L'.' || value.text().empty())
                return;
            const std::wstring document = value.text();
            claimValue(value);
            claimTree(MachineClasses + L"\\" + document, Section::Registry);
            const Record* prevApp = changes_.newValue(value.path, L"PrevApp", value.section);
            if (prevApp != nullptr)
                claimValue(*prevApp);
            std::vector<std::pair<std::wstring, std::wstring>> attributes = {{L"Extension", *extension},
                                                                              {L"DocumentName", document}};
            // The type it had before, for when no PrevApp value says so.
            if (!previous.empty() && (prevApp == nullptr || !EqualsIgnoreCase(prevApp->text(), previous)))
                attributes.push_back({L"PreviousDocumentName", previous});
            command(products_.front(), DefaultPrograms, L"UnregisterDefaultProgram", std::move(attributes));
        };
        for (const ChangedRecord& change : changes_.changed)
            if (change.after.kind == RecordKind::Value)
                takeOver(change.after, change.before.text());
        for (const Record& value : changes_.newValues)
            if (!inNewKey(value))
                takeOver(value, L"");
    }

    void officeAddins()
    {
        std::set<std::wstring> written;
        for (const Record& value : changes_.newValues) {
            for (const std::wstring& root : OfficeRoots) {
                const std::optional<std::wstring> rest = Below(value.path, root);
                const std::vector<std::wstring> parts = rest ? Components(*rest) : std::vector<std::wstring>();
                if (parts.size() != 3 || !EqualsIgnoreCase(parts[1], L"Addins") || parts[2].empty())
                    continue;
                const std::wstring& application = parts[0];
                const std::wstring& progId = parts[2];
                claimTree(value.path, value.section);
                if (!written.insert(FoldedCase(application + L"\n" + progId)).second)
                    continue;
                claimTree(MachineClasses + L"\\" + progId, Section::Registry);
                if (const Record* classId = changes_.newValue(MachineClasses + L"\\" + progId + L"\\CLSID", L"",
                                                              Section::Registry))
                    for (const Section section : {Section::Registry, Section::Registry32})
                        claimTree(MachineClasses + L"\\CLSID\\" + classId->text(), section);
                command(products_.front(), Integrations, L"UninstallOfficeAddin",
                        {{L"AppName", application}, {L"ProgID", progId}});
            }
        }
    }

    void listEntries()
    {
        for (const Record* entry : everyNewKey_) {
            const Record& key = *entry;
            if (const std::optional<std::wstring> name = ChildOf(key.path, TextConverters);
                name && key.section == (changes_.wow64 ? Section::Registry32 : Section::Registry)) {
                claimTree(key);
                command(products_.front(), Integrations, L"DeleteTextConverter", {{L"ProductName", *name}});
            }
            if (const std::optional<std::wstring> name = ChildOf(key.path, MenuExtensions)) {
                claimTree(key);
                command(products_.front(), Integrations, L"UninstallIEIntegration", {{L"MenuExtName", *name}});
            }
        }
        std::set<std::wstring> written;
        for (const Record& value : changes_.newValues) {
            const std::optional<std::wstring> rest = Below(value.path, WordPerfect);
            const std::vector<std::wstring> parts = rest ? Components(*rest) : std::vector<std::wstring>();
            if (parts.size() != 2 || !IsDecimal(parts[0]) || !EqualsIgnoreCase(parts[1], L"Third Party") ||
                !StartsWithFolded(value.valueName, L"DLL") || value.text().empty())
                continue;
            claimValue(value);
            if (written.insert(FoldedCase(value.text())).second)
                fileCommand(Integrations, L"UninstallWordPerfectAddin", L"AddinPath", value.text(),
                            productOf(value.text()));
        }
    }

    void printerDrivers()
    {
        const std::wstring environment = changes_.wow64 ? L"Windows x64" : L"Windows NT x86";
        std::set<std::wstring> removedDrivers;
        for (const Record& entry : changes_.newEntries) {
            if (entry.section != Section::Drivers)
                continue;
            const std::size_t split = entry.path.find(L'\\');
            const std::wstring driverEnvironment = entry.path.substr(0, split);
            const std::wstring name = entry.path.substr(split + 1);
            if (!EqualsIgnoreCase(driverEnvironment, environment)) {
                comment(products_.front(), Integrations,
                        L"A printer driver was added for \"" + driverEnvironment + L"\": \"" + name +
                            L"\"; the tool deletes drivers of \"" + environment + L"\" only");
                continue;
            }
            std::vector<std::pair<std::wstring, std::wstring>> attributes = {{L"PrinterDriverName", name}};
            const std::wstring driverFile = entry.text();
            if (!driverFile.empty())
                attributes.push_back({L"DriverFileName", driverFile.substr(driverFile.find_last_of(L"\\/") + 1)});
            if (removedDrivers.insert(FoldedCase(name)).second)
                command(products_.front(), Integrations, L"DeletePrinterDriver", std::move(attributes));
        }
        for (const Record& entry : changes_.newEntries)
            if (entry.section == Section::Printers && !removedDrivers.count(FoldedCase(entry.text())))
                comment(products_.front(), Integrations,
                        L"A printer was added on a driver that was there before: \"" + entry.path + L"\" on \"" +
                            entry.text() + L"\"; no command deletes a printer on its own");
    }

    // --- what installations leave in the system ------------------------------------------------

    // A new key directly below Services that names an image is a service.
    void services()
    {
        for (const Record& key : changes_.newKeys) {
            const std::optional<std::wstring> name = ChildOf(key.path, Services);
            const Record* image = name ? changes_.newValue(key.path, L"ImagePath", key.section) : nullptr;
            if (image == nullptr)
                continue;
            claimTree(key);
            if (RunsFromWindowsFolder(image->text()))
                comment(products_.front(), SystemObjects,
                        L"A service was added whose program lies in the Windows folder: " + *name +
                            L"; the tool deletes no such service: stop and delete it with the system's tools");
            else
                command(productOf(ExpandedText(*image)), SystemObjects, L"DeleteService", {{L"ServiceName", *name}});
        }
    }

    // The files of the Task Scheduler's store are its tasks, its folders the tasks' folders.
    void scheduledTasks()
    {
        if (windows_.empty())
            return;
        const std::wstring store = windows_ + L"system32\\Tasks";
        const auto task = [&](const std::wstring& path) {
            const std::optional<std::wstring> rest = Below(path, store);
            if (!rest || rest->empty())
                return;
            claimedFiles_.insert(FoldedCase(path));
            const std::wstring name = L"\\" + *rest;
            if (IsWindowsTaskFolder(name.substr(0, name.rfind(L'\\'))))
                comment(products_.front(), SystemObjects,
                        L"A task was added to Windows' own folders: " + name + L"; the tool deletes no such task");
            else
                command(products_.front(), SystemObjects, L"DeleteScheduledTask", {{L"TaskName", name}});
        };
        for (const Record& file : changes_.newFiles)
            task(file.path);
        for (const std::wstring& file : changes_.filesInNewTrees)
            task(file);
        // The store lies in the Windows folder: its new folders are noted as protected.
        for (const std::vector<Record>* folders : {&changes_.newFolders, &changes_.newProtected})
            for (const Record& folder : *folders)
                if (folder.section == Section::Files && Below(folder.path, store))
                    claimedFiles_.insert(FoldedCase(folder.path));
    }

    // A new variable of the product's goes whole; the entries added to a list go one by one.
    void environment()
    {
        const auto scopeOf = [](const Record& value) -> const wchar_t* {
            if (value.section != Section::Registry)
                return nullptr;
            if (EqualsIgnoreCase(value.path, MachineEnvironment))
                return L"machine";
            return EqualsIgnoreCase(value.path, UserEnvironment) ? L"user" : nullptr;
        };
        const auto entries = [&](const Record& value, const std::wstring& before, const wchar_t* scope) {
            claimValue(value);
            for (const std::wstring& entry : NewListEntries(before, value.text())) {
                ProductDraft& product = productOf(entry);
                const bool qualified = entry.size() > 2 && ((entry[1] == L':' && entry[2] == L'\\') || entry.compare(0, 2, L"\\\\") == 0);
                if (!qualified) {
                    comment(product, SystemObjects,
                            L"The entry \"" + entry + L"\" was added to the variable " + value.valueName + L" (" + scope +
                                L"), but it is no full path a script command takes: remove it by hand");
                    continue;
                }
                command(product, SystemObjects, L"RemoveEnvironmentEntry",
                        {{L"Name", value.valueName}, {L"Entry", withPlaceholder(entry, product)}, {L"Scope", scope}});
            }
        };
        for (const ChangedRecord& change : changes_.changed)
            if (const wchar_t* scope = change.after.kind == RecordKind::Value ? scopeOf(change.after) : nullptr)
                entries(change.after, change.before.text(), scope);
        for (const Record& value : changes_.newValues) {
            const wchar_t* scope = scopeOf(value);
            if (scope == nullptr)
                continue;
            if (SystemNameReason(SystemNames::Variables, value.valueName)) {
                entries(value, L"", scope);
                continue;
            }
            claimValue(value);
            command(productOf(ExpandedText(value)), SystemObjects, L"RemoveEnvironmentEntry",
                    {{L"Name", value.valueName}, {L"Scope", scope}});
        }
    }

    // The entries of a list that the earlier text did not hold, compared as the tool compares them.
    static std::vector<std::wstring> NewListEntries(const std::wstring& before, const std::wstring& after)
    {
        const std::vector<std::wstring> old = EnvironmentListEntries(before);
        std::vector<std::wstring> added;
        const auto among = [](const std::vector<std::wstring>& list, const std::wstring& entry) {
            return std::any_of(list.begin(), list.end(), [&](const std::wstring& e) { return SameEnvironmentEntry(e, entry); });
        };
        for (const std::wstring& entry : EnvironmentListEntries(after))
            if (!entry.empty() && !among(old, entry) && !among(added, entry))
                added.push_back(entry);
        return added;
    }

    // A new registration in the machine's font list names a file of the Fonts folder.
    void fonts()
    {
        const std::wstring fontsFolder = PlaceholderFolder(L"?FONTS?");
        for (const Record& value : changes_.newValues) {
            if (value.section != Section::Registry || !EqualsIgnoreCase(value.path, FontList) || value.text().empty())
                continue;
            std::wstring file = value.text();
            if (const std::optional<std::wstring> inFolder = Below(file, WithoutTrailing(fontsFolder)))
                file = *inFolder;
            if (file.find_first_of(L"\\/:") != std::wstring::npos)
                continue; // a font elsewhere: its value is written as a value
            claimValue(value);
            if (!claimedFiles_.insert(FoldedCase(fontsFolder + file)).second)
                continue;
            command(products_.front(), SystemObjects, L"DeleteFont", {{L"FileName", file}});
        }
    }

    // --- keys and values -------------------------------------------------------------------------

    bool inNewKey(const Record& value) const
    {
        for (const Record& key : changes_.newKeys)
            if (key.section == value.section && (EqualsIgnoreCase(key.path, value.path) || Below(value.path, key.path)))
                return true;
        return false;
    }

    static std::vector<std::pair<std::wstring, std::wstring>> View(const Record& record,
                                                                   std::vector<std::pair<std::wstring, std::wstring>> a)
    {
        if (record.view64Only)
            a.push_back({L"RegView64", L"yes"});
        return a;
    }

    void keys()
    {
        for (const Record& key : changes_.newKeys)
            draftTree(key, false);
    }

    // A key the product owns, deleted whole.
    void draftKey(const Record& key)
    {
        if (Below(key.path, Services)) {
            comment(products_.front(), Keys,
                    L"A key was added below the services that names no service's program: " + key.path +
                        ViewNote(key) + L"; remove it with the system's tools");
            return;
        }
        if (key.path.size() >= RegistryPathBufferChars) {
            comment(products_.front(), Keys, L"A key was added whose path is longer than a script command takes: " +
                                                 key.path + ViewNote(key));
            return;
        }
        command(products_.front(), Keys, L"DeleteRegKey", View(key, {{L"KeyPath", key.path}}));
    }

    void values()
    {
        for (const Record& value : changes_.newValues)
            if (!inNewKey(value))
                draftValue(value);
    }

    // A value the product added to a key it does not own.
    void draftValue(const Record& value)
    {
        if (claimed(value))
            return;
        if (value.valueName.find(L'\\') != std::wstring::npos ||
            value.path.size() + value.valueName.size() + 1 >= RegistryPathBufferChars) {
            comment(products_.front(), Values,
                    L"A value was added that a value path cannot name: \"" + value.valueName + L"\" in " + value.path +
                        ViewNote(value));
            return;
        }
        if (const std::optional<std::wstring> why = RefusedValue(value)) {
            comment(products_.front(), Values,
                    L"A value was added that the tool protects, which no command deletes: \"" + value.valueName +
                        L"\" in " + value.path + ViewNote(value) + L" (" + *why + L")");
            return;
        }
        command(products_.front(), Values, L"DeleteRegValue",
                View(value, {{L"ValuePath", value.path + L"\\" + value.valueName}}));
    }

    void changedAndDeleted()
    {
        for (const ChangedRecord& change : changes_.changed) {
            const Record& record = change.after;
            if (claimedEntry(record))
                continue;
            switch (record.kind) {
            case RecordKind::Value:
                comment(products_.front(), Values,
                        L"Changed in place, no command undoes it: value \"" + record.valueName + L"\" of " +
                            record.path + ViewNote(record));
                break;
            case RecordKind::Entry:
                if (record.section == Section::RestartQueue)
                    comment(products_.front(), Files,
                            L"The installation changed the restart queue (PendingFileRenameOperations): a restart "
                            L"carries it out");
                else
                    comment(products_.front(), Integrations, L"Changed in place: \"" + record.path + L"\"");
                break;
            default:
                comment(productOf(record.path), Files, L"Changed in place, no command undoes it: " + record.path);
                break;
            }
        }
        for (const Record& record : changes_.newEntries)
            if (record.section == Section::RestartQueue)
                comment(products_.front(), Files,
                        L"The installation left files to be replaced or deleted at the next restart "
                        L"(PendingFileRenameOperations)");
        for (const Record& record : changes_.deleted) {
            const bool registry = record.section == Section::Registry || record.section == Section::Registry32;
            if (record.section == Section::Files)
                comment(productOf(record.path), Files, L"Deleted by the installation, no command brings it back: " +
                                                           record.path);
            else if (registry)
                comment(products_.front(), record.kind == RecordKind::Value ? Values : Keys,
                        L"Deleted by the installation, no command brings it back: " +
                            (record.kind == RecordKind::Value ? L"value \"" + record.valueName + L"\" of " : L"") +
                            record.path + ViewNote(record));
            else
                comment(products_.front(), Integrations,
                        L"Deleted by the installation, no command brings it back: \"" + record.path + L"\"");
        }
        for (ProductDraft& product : products_) {
            if (product.entry == nullptr)
                continue;
            // RemoveUninstallReg reads the machine's list; the user's entry is a key of its own.
            if (product.userEntry)
                command(product, UninstallEntries, L"DeleteRegKey", View(*product.entry, {{L"KeyPath", product.entry->path}}));
            else
                command(product, UninstallEntries, L"RemoveUninstallReg",
                        View(*product.entry, {{L"DisplayName", product.name}}));
        }
        for (const Record& record : changes_.newProtected)
            if (!claimedEntry(record))
                comment(products_.back(), EmptyParents,
                        L"New, and a container the tool protects, so a run leaves it (empty): " + record.path +
                            ViewNote(record));
    }

    // --- writing ---------------------------------------------------------------------------------

    void command(ProductDraft& product, Group group, const wchar_t* element,
                 std::vector<std::pair<std::wstring, std::wstring>> attributes)
    {
        // Every command and attribute is one the tool reads: the command table decides.
        const CommandEntry* entry = FindCommandEntry(element);
        if (entry == nullptr)
            throw std::logic_error("a drafted command is not in the command table");
        for (const auto& attribute : attributes)
            if (FindAttribute(entry->attributes, attribute.first) == nullptr)
                throw std::logic_error("a drafted attribute is not in the command table");
        for (const auto& attribute : attributes) {
            const std::wstring& text = attribute.second;
            // The script check takes white space at either end for a slip of the author's.
            if (!text.empty() && (std::iswspace(text.front()) || std::iswspace(text.back()))) {
                comment(product, group, std::wstring(element) + L" left out: \"" + text +
                                            L"\" begins or ends with white space, which a script check reports");
                return;
            }
            if (!XmlAttributeText(text)) {
                comment(product, group, std::wstring(element) + L" cannot be written: \"" + attribute.second +
                                            L"\" holds characters a script cannot carry");
                return;
            }
        }
        product.groups[group].push_back({element, std::move(attributes), {}});
    }

    void comment(ProductDraft& product, Group group, const std::wstring& text)
    {
        product.groups[group].push_back({{}, {}, text});
    }

    DraftScript render(const std::wstring& describedAs)
    {
        DraftScript script;
        std::wstring xml = L"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
        xml += L"<!-- " + XmlCommentText(L"A draft made by QuorvexDraft " + describedAs +
                                          L". Read every command before you ship it.") +
               L" -->\n";
        xml += L"<QuorvexTool MainProductName=\"" + XmlAttributeText(products_.front().name).value_or(L"Product") +
               L"\">\n";
        for (const ProductDraft& product : products_) {
            xml += L"  <Product ProductName=\"" + XmlAttributeText(product.name).value_or(L"Product") + L"\"";
            // The entry is named also where it holds no install folder: whether it is left tells a run
            // whether the product's own uninstaller has already released its shared files.
            if (product.entry != nullptr && !product.userEntry && !product.installPath.empty()) {
                xml += L" InstallPathInstallerDisplayName=\"" + *XmlAttributeText(product.name) + L"\"";
                if (product.entry->view64Only)
                    xml += L" InstallPathInstallerDisplayNameRegView64=\"yes\"";
            }
            // The product's own value names the folder too, when an uninstaller took the entry.
            if (product.installValue != nullptr)
                if (const std::optional<std::wstring> valuePath =
                        XmlAttributeText(product.installValue->path + L"\\" + product.installValue->valueName)) {
                    xml += L" InstallPathProductRegValue=\"" + *valuePath + L"\"";
                    if (product.installValue->view64Only)
                        xml += L" InstallPathProductRegValueRegView64=\"yes\"";
                }
            xml += L">\n";
            for (const std::vector<Item>& group : product.groups)
                for (const Item& item : group) {
                    if (item.element.empty()) {
                        xml += L"    <!-- " + XmlCommentText(item.comment) + L" -->\n";
                        ++script.comments;
                        continue;
                    }
                    xml += L"    <" + item.element;
                    for (const auto& [name, value] : item.attributes)
                        xml += L" " + name + L"=\"" + *XmlAttributeText(value) + L"\"";
                    xml += L"/>\n";
                    ++script.commands;
                }
            xml += L"  </Product>\n";
        }
        xml += L"</QuorvexTool>\n";
        const int bytes = WideCharToMultiByte(CP_UTF8, 0, xml.data(), static_cast<int>(xml.size()), nullptr, 0,
                                              nullptr, nullptr);
        script.utf8.resize(static_cast<std::size_t>(bytes));
        WideCharToMultiByte(CP_UTF8, 0, xml.data(), static_cast<int>(xml.size()), &script.utf8[0], bytes, nullptr,
                            nullptr);
        return script;
    }

    const SnapshotChanges& changes_;
    std::vector<std::pair<std::wstring, std::wstring>> folders_; // placeholder token, its folder
    std::wstring windows_;
    std::wstring systemX86_; // the 32-bit system folder, under WOW64
    std::vector<ProductDraft> products_;
    std::set<std::pair<Section, std::wstring>> claimedTrees_;
    std::set<std::pair<Section, std::wstring>> claimedValues_;
    std::set<std::wstring> claimedFiles_;
    std::set<std::wstring> writtenMsi_;
    std::set<std::wstring> writtenShell_;
    std::vector<const Record*> everyNewKey_; // the topmost new keys and the keys inside them
    ProductNames names_;
    std::unique_ptr<TreeOwnership> ownership_;
    // What the new trees hold, by their parent's index (section and folded path).
    std::map<std::wstring, std::vector<const Record*>> childTrees_;
    std::map<std::wstring, std::vector<const std::wstring*>> childFiles_;
    std::map<std::wstring, std::vector<const Record*>> childValues_;
};

// A character XML 1.0 carries: tab, line feed, carriage return, and from space up, surrogates
// only in pairs, without U+FFFE and U+FFFF. Tells how many units it takes (0: none it carries).
std::size_t XmlCharacterAt(std::wstring_view text, std::size_t i)
{
    const wchar_t c = text[i];
    if (c == L'\t' || c == L'\n' || c == L'\r')
        return 1;
    if (c < 0x20 || c == 0xFFFE || c == 0xFFFF)
        return 0;
    if (c >= 0xD800 && c <= 0xDBFF)
        return i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF ? 2 : 0;
    if (c >= 0xDC00 && c <= 0xDFFF)
        return 0;
    return 1;
}

} // namespace

std::optional<std::wstring> XmlAttributeText(std::wstring_view text)
{
    std::wstring out;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t units = XmlCharacterAt(text, i);
        if (units == 0)
            return std::nullopt;
        const wchar_t c = text[i];
        switch (c) {
        case L'&': out += L"&amp;"; break;
        case L'<': out += L"&lt;"; break;
        case L'>': out += L"&gt;"; break;
        case L'"': out += L"&quot;"; break;
        // An attribute's white space would be read as spaces: written as references it stays.
        case L'\t': out += L"&#9;"; break;
        case L'\n': out += L"&#10;"; break;
        case L'\r': out += L"&#13;"; break;
        default: out.append(text.substr(i, units)); break;
        }
        i += units;
    }
    return out;
}

std::wstring XmlCommentText(std::wstring_view text)
{
    std::wstring out;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t units = XmlCharacterAt(text, i);
        if (units == 0 || text[i] == L'\r' || text[i] == L'\n') {
            out += L'?';
            ++i;
            continue;
        }
        if (text[i] == L'-' && !out.empty() && out.back() == L'-')
            out += L' ';
        out.append(text.substr(i, units));
        i += units;
    }
    if (!out.empty() && out.back() == L'-')
        out += L' ';
    return out;
}

DraftScript WriteDraftScript(const SnapshotChanges& changes, const std::wstring& describedAs)
{
    return Draft(changes).write(describedAs);
}
