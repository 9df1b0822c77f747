#pragma once
// The files and folders, or the registry keys, that a preview's run would have removed, held
// compactly: a removed folder or key stands for everything below it, so what was noted below it
// is let go of when it goes, and a place counts as removed when it or a place above it was. A walk
// of 100,000 files thus holds the entries of the folders it is in, not every file it has met.
#include <set>
#include <string>
#include <string_view>

class RemovedPlaces {
public:
    // A place as these are kept: the path in folded case with its separators ("\") made the one
    // character that sorts before every other, so that everything below a place sorts right after
    // it. The characters that stand for a separator are escaped, so no key name can pass for one.
    static std::wstring PlaceOf(std::wstring_view foldedPath);
    // Makes `place` the place of its child of this folded name.
    static void AppendName(std::wstring& place, std::wstring_view foldedName);
    // True when `place` lies below `above` (both made by PlaceOf).
    static bool IsBelow(std::wstring_view place, std::wstring_view above);

    // True when the place, or a place above it, was removed.
    bool contains(const std::wstring& place) const;
    // Notes the place removed, and lets go of what was noted below it.
    void add(std::wstring place);
    // How many places are noted: each removed place that lies below no other noted one.
    std::size_t size() const { return removed_.size(); }

private:
    static void Append(std::wstring& place, std::wstring_view foldedPath);

    std::set<std::wstring> removed_; // no place in it lies below another
};
