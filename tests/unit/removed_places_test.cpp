// What a preview remembers as removed: a removed folder or key stands for all below it.
#include "changes/removed_places.h"

#include <gtest/gtest.h>

namespace {

std::wstring Place(const wchar_t* foldedPath)
{
    return RemovedPlaces::PlaceOf(foldedPath);
}

} // namespace

TEST(RemovedPlaces, APlaceIsRemovedWithEveryPlaceAboveIt)
{
    RemovedPlaces removed;
    removed.add(Place(L"C:\\A\\FILE.TXT"));
    removed.add(Place(L"C:\\B"));
    struct Case {
        const wchar_t* path;
        bool removed;
    } cases[] = {
        {L"C:\\A\\FILE.TXT", true},
        {L"C:\\A", false},
        {L"C:\\A\\FILE.TXT2", false},
        {L"C:\\A\\FILE", false},
        {L"C:\\B", true},
        {L"C:\\B\\DEEP\\ER\\X", true},
        {L"C:\\B2", false},          // sorts between "C:\B" and what lies below it by plain text
        {L"C:\\B.OLD\\X", false},
        {L"C:\\B!", false},
        {L"C:\\", false},
        {L"C:", false},
        // Key names may hold any character but "\": none passes for a separator.
        {L"C:\\B\x01X", false},
        {L"C:\\B\x02X", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(removed.contains(Place(c.path)), c.removed) << testing::PrintToString(std::wstring(c.path));
}

TEST(RemovedPlaces, AFolderRemovedLetsGoOfWhatWasNotedBelowIt)
{
    RemovedPlaces removed;
    removed.add(Place(L"C:\\T\\S\\F1"));
    removed.add(Place(L"C:\\T\\S\\F2"));
    removed.add(Place(L"C:\\T\\S2\\F"));
    removed.add(Place(L"C:\\T\\S"));
    EXPECT_EQ(removed.size(), 2u); // C:\T\S and C:\T\S2\F
    removed.add(Place(L"C:\\T\\S\\F3")); // below a removed folder: noted already
    EXPECT_EQ(removed.size(), 2u);
    removed.add(Place(L"C:\\T"));
    EXPECT_EQ(removed.size(), 1u);
    EXPECT_TRUE(removed.contains(Place(L"C:\\T\\S2\\F")));
    EXPECT_FALSE(removed.contains(Place(L"C:\\T2")));

    // A name holding the escaped characters is one name, below its own folder only.
    std::wstring withControls = Place(L"C:\\U");
    RemovedPlaces::AppendName(withControls, L"A\x01\x02" L"B");
    removed.add(withControls);
    EXPECT_TRUE(removed.contains(withControls));
    EXPECT_FALSE(removed.contains(Place(L"C:\\U\\A")));
    EXPECT_FALSE(removed.contains(Place(L"C:\\U")));
}
