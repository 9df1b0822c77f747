#pragma once
// Which new folder or key tree a product owns, so that a draft deletes it whole, and which is a
// parent that others share (the vendor's folder or key, the shared folders of the system and of
// Office, a key the registry's table of places gives the system): a draft breaks a parent down
// into what the product added to it, and deletes the parent itself only when nothing is left in it.
#include "draft/snapshot_format.h"

#include <functional>
#include <string>
#include <vector>

// What the products of a draft are known by.
class ProductNames {
public:
    // A product's display name and its vendor (the entry's Publisher, may be empty).
    void addProduct(const std::wstring& displayName, const std::wstring& publisher);
    // A folder a product was installed to (fully qualified, with or without a trailing backslash).
    void addInstallFolder(const std::wstring& folder);
    void addVendor(const std::wstring& name);

    bool namesProduct(const std::wstring& name) const;
    bool namesVendor(const std::wstring& name) const;
    // True when the path is an install folder or lies in one.
    bool inInstallFolder(const std::wstring& path) const;
    // True when an install folder lies below the path.
    bool aboveInstallFolder(const std::wstring& path) const;
    const std::vector<std::wstring>& installFolders() const { return installFolders_; }

private:
    std::vector<std::wstring> products_; // folded
    std::vector<std::wstring> vendors_;  // folded
    std::vector<std::wstring> installFolders_;
};

enum class TreeRole {
    Owned,  // the product's own: deleted whole
    Parent, // shared with others: what is in it is judged on its own, and it goes only when empty
};

class TreeOwnership {
public:
    // isNewClass tells whether a class name (a ProgID) is a new key of the machine's or the user's
    // classes, so that an extension whose default names it is the product's.
    TreeOwnership(const ProductNames& names, std::function<bool(const Record& extensionKey)> namesNewClass);

    // The role of a new folder or key; belowParent when it lies in a tree judged a parent.
    TreeRole roleOf(const Record& tree, bool belowParent) const;

private:
    std::optional<TreeRole> roleOfKeyPlace(const Record& key) const;
    std::optional<TreeRole> roleOfFolderPlace(const std::wstring& path) const;

    const ProductNames& names_;
    std::function<bool(const Record&)> namesNewClass_;
    std::vector<std::pair<std::wstring, bool>> parentFolders_; // folder, with everything below it
    std::vector<std::wstring> placeholderFolders_;
};

// The last component of a path.
std::wstring LeafName(const std::wstring& path);
