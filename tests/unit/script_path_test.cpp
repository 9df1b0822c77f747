#include "app/run_sequence.h"

#include <gtest/gtest.h>

TEST(ScriptPathFor, ReplacesFromTheLastDot)
{
    EXPECT_EQ(ScriptPathFor(L"C:\\x\\Clean.exe"), L"C:\\x\\Clean.xml");
    EXPECT_EQ(ScriptPathFor(L"C:\\x\\Clean.v2.exe"), L"C:\\x\\Clean.v2.xml");
    EXPECT_EQ(ScriptPathFor(L"C:\\x\\Clean.e"), L"C:\\x\\Clean.xml");
    EXPECT_EQ(ScriptPathFor(L"C:\\x\\Clean"), L"C:\\x\\Clean");
    EXPECT_EQ(ScriptPathFor(L"C:\\x.y\\Clean"), L"C:\\x.xml");
}

TEST(ScriptPathFor, RefusesAPathThatOutgrowsMaxPath)
{
    const std::wstring longName = L"C:\\" + std::wstring(MAX_PATH - 7, L'a') + L".e"; // 258 characters
    EXPECT_EQ(ScriptPathFor(longName).size(), 0u);
}
