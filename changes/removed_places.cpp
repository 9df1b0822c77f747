#include "changes/removed_places.h"

#include <iterator>

namespace {

constexpr wchar_t Separator = L'\x01';
constexpr wchar_t Escape = L'\x02';

} // namespace

std::wstring RemovedPlaces::PlaceOf(std::wstring_view foldedPath)
{
    std::wstring place;
    place.reserve(foldedPath.size());
    Append(place, foldedPath);
    return place;
}

void RemovedPlaces::AppendName(std::wstring& place, std::wstring_view foldedName)
{
    place.push_back(Separator);
    Append(place, foldedName);
}

void RemovedPlaces::Append(std::wstring& place, std::wstring_view foldedPath)
{
    for (wchar_t c : foldedPath) {
        if (c == L'\\') {
            place.push_back(Separator);
            continue;
        }
        if (c == Separator || c == Escape)
            place.push_back(Escape);
        place.push_back(c);
    }
}

bool RemovedPlaces::IsBelow(std::wstring_view place, std::wstring_view above)
{
    return place.size() > above.size() && place[above.size()] == Separator && place.substr(0, above.size()) == above;
}

bool RemovedPlaces::contains(const std::wstring& place) const
{
    // Whatever lies between a removed place above this one and this one in the order would lie
    // below that removed place, and nothing noted does: the nearest place at or before this one is
    // the only one that can be it or above it.
    auto nearest = removed_.upper_bound(place);
    if (nearest == removed_.begin())
        return false;
    --nearest;
    return *nearest == place || IsBelow(place, *nearest);
}

void RemovedPlaces::add(std::wstring place)
{
    if (contains(place))
        return;
    // What lies below it sorts right after it.
    const auto added = removed_.insert(std::move(place)).first;
    for (auto below = std::next(added); below != removed_.end() && IsBelow(*below, *added);)
        below = removed_.erase(below);
}
