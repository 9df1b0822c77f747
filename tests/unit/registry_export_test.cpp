// Values in regedit's file format.
#include "registry/registry_export.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

std::vector<BYTE> Bytes(std::initializer_list<int> values)
{
    std::vector<BYTE> bytes;
    for (int value : values)
        bytes.push_back(static_cast<BYTE>(value));
    return bytes;
}

std::vector<BYTE> TextBytes(std::wstring_view text)
{
    const BYTE* data = reinterpret_cast<const BYTE*>(text.data());
    return std::vector<BYTE>(data, data + text.size() * sizeof(wchar_t));
}

} // namespace

TEST(RegFileValueLine, WritesEachTypeAsRegeditDoes)
{
    const struct {
        std::wstring name;
        DWORD type;
        std::vector<BYTE> data;
        std::wstring line;
    } cases[] = {
        {L"", REG_SZ, TextBytes(std::wstring(L"a \"q\" \\ b\0", 10)), L"@=\"a \\\"q\\\" \\\\ b\""},
        {L"say \"hi\"\\now", REG_SZ, TextBytes(std::wstring(L"\0", 1)), L"\"say \\\"hi\\\"\\\\now\"=\"\""},
        {L"\u041a\u043b\u044e\u0447", REG_SZ, TextBytes(std::wstring(L"\u540d\0", 2)), L"\"\u041a\u043b\u044e\u0447\"=\"\u540d\""},
        // Strings the quoted form would not give back exactly keep their bytes.
        {L"unterminated", REG_SZ, TextBytes(L"ab"), L"\"unterminated\"=hex(1):61,00,62,00"},
        {L"inner null", REG_SZ, TextBytes(std::wstring(L"a\0b\0", 4)), L"\"inner null\"=hex(1):61,00,00,00,62,00,00,00"},
        {L"line", REG_SZ, TextBytes(std::wstring(L"a\nb\0", 4)), L"\"line\"=hex(1):61,00,0a,00,62,00,00,00"},
        {L"odd", REG_SZ, Bytes({0x61, 0x00, 0x00}), L"\"odd\"=hex(1):61,00,00"},
        {L"n", REG_DWORD, Bytes({0x78, 0x56, 0x34, 0x12}), L"\"n\"=dword:12345678"},
        {L"short", REG_DWORD, Bytes({0x01, 0x02}), L"\"short\"=hex(4):01,02"},
        {L"q", REG_QWORD, Bytes({1, 2, 3, 4, 5, 6, 7, 8}), L"\"q\"=hex(b):01,02,03,04,05,06,07,08"},
        {L"e", REG_EXPAND_SZ, TextBytes(std::wstring(L"%T%\0", 4)), L"\"e\"=hex(2):25,00,54,00,25,00,00,00"},
        {L"m", REG_MULTI_SZ, TextBytes(std::wstring(L"a\0b\0\0", 5)), L"\"m\"=hex(7):61,00,00,00,62,00,00,00,00,00"},
        {L"b", REG_BINARY, Bytes({0xde, 0xad}), L"\"b\"=hex:de,ad"},
        {L"empty", REG_BINARY, {}, L"\"empty\"=hex:"},
        {L"none", REG_NONE, Bytes({0xff}), L"\"none\"=hex(0):ff"},
        {L"own", 0x20, Bytes({1}), L"\"own\"=hex(20):01"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RegFileValueLine(c.name, c.type, c.data.data(), static_cast<DWORD>(c.data.size())), c.line + L"\r\n")
            << c.line.c_str();
}

TEST(RegFileValueLine, LongHexDataIsContinuedOnIndentedLinesOfAtMostEightyCharacters)
{
    const std::vector<BYTE> data(100, 0xab);
    const std::wstring text = RegFileValueLine(L"long", REG_BINARY, data.data(), static_cast<DWORD>(data.size()));

    std::wstring joined;
    std::size_t from = 0;
    while (from < text.size()) {
        const std::size_t end = text.find(L"\r\n", from);
        ASSERT_NE(end, std::wstring::npos);
        const std::wstring line = text.substr(from, end - from);
        EXPECT_LE(line.size(), 80u) << line.c_str();
        if (from != 0) {
            ASSERT_EQ(line.compare(0, 2, L"  "), 0) << "continued lines are indented";
            joined += line.substr(2);
        } else {
            joined += line;
        }
        from = end + 2;
        if (!joined.empty() && joined.back() == L'\\')
            joined.pop_back();
    }
    std::wstring expected = L"\"long\"=hex:ab";
    for (int i = 1; i < 100; ++i)
        expected += L",ab";
    EXPECT_EQ(joined, expected);
}
