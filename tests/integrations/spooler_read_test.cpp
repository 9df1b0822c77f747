// The pure parts of printer driver removal: the driver-file test and the read that is asked
// again when the spooler's data grows between the size query and the read.
#include "commands/integrations/printer_commands.h"
#include "spooler/spooler_read.h"

#include <gtest/gtest.h>

#include <vector>

TEST(DriverFileMatches, TakesTheTextAfterTheLastBackslashInAnyLetterCase)
{
    const struct {
        const wchar_t* path;
        const wchar_t* fileName;
        bool matches;
    } cases[] = {
        {L"C:\\Windows\\system32\\spool\\drivers\\x64\\3\\demo.dll", L"demo.dll", true},
        {L"C:\\Windows\\system32\\spool\\drivers\\x64\\3\\DEMO.DLL", L"Demo.Dll", true},
        {L"C:\\drivers\\demo.dll", L"drivers\\demo.dll", false},
        {L"C:\\drivers\\demo.dll", L"demo", false},
        {L"C:\\drivers\\demo.dll.bak", L"demo.dll", false},
        {L"demo.dll", L"demo.dll", false}, // no backslash: never a match
        {L"", L"", false},
        {L"C:\\drivers\\", L"", true},
        {L"C:/drivers/demo.dll", L"demo.dll", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DriverFileMatches(c.path, c.fileName), c.matches) << c.path << " / " << c.fileName;
}

namespace {

// A spooler call whose data has the given sizes at successive calls; it fills the buffer with
// the size it needed.
struct GrowingData {
    std::vector<DWORD> sizes;
    DWORD failWith = ERROR_INSUFFICIENT_BUFFER;
    std::size_t calls = 0;

    BOOL operator()(BYTE* buffer, DWORD size, DWORD* needed)
    {
        const DWORD want = sizes[calls < sizes.size() ? calls : sizes.size() - 1];
        ++calls;
        *needed = want;
        if (want == 0)
            return TRUE;
        if (buffer == nullptr || size < want) {
            SetLastError(failWith);
            return FALSE;
        }
        for (DWORD i = 0; i < want; ++i)
            buffer[i] = static_cast<BYTE>(want);
        return TRUE;
    }
};

} // namespace

TEST(ReadSpoolerData, AsksAgainWhileTheDataGrowsBetweenQueryAndRead)
{
    const struct {
        std::vector<DWORD> sizes;
        bool read;
        DWORD size;
        std::size_t calls;
    } cases[] = {
        {{0}, true, 0, 1},                    // nothing to list: no read at all
        {{40, 40}, true, 40, 2},              // the plain query and read
        {{40, 64, 64}, true, 64, 3},          // a printer added in between
        {{40, 64, 90, 120, 120}, true, 120, 5}, // the last attempt still succeeds
        {{40, 64, 90, 120, 150, 180}, false, 0, 5}, // grows at every attempt: given up
    };
    for (const auto& c : cases) {
        GrowingData data{c.sizes};
        const std::optional<SpoolerBuffer> buffer = ReadSpoolerData([&](BYTE* b, DWORD s, DWORD* n) { return data(b, s, n); });
        SCOPED_TRACE(testing::Message() << "sizes " << testing::PrintToString(c.sizes));
        ASSERT_EQ(buffer.has_value(), c.read);
        EXPECT_EQ(data.calls, c.calls);
        if (buffer) {
            EXPECT_EQ(buffer->size, c.size);
        }
        if (buffer && c.size > 0) {
            EXPECT_EQ(buffer->data[c.size - 1], static_cast<BYTE>(c.size));
        }
    }
}

TEST(ReadSpoolerData, OtherErrorsEndTheRead)
{
    GrowingData data{{40, 40}, ERROR_INVALID_PARAMETER};
    EXPECT_FALSE(ReadSpoolerData([&](BYTE* b, DWORD s, DWORD* n) { return data(b, s, n); }));
    EXPECT_EQ(data.calls, 1u);
}

TEST(SpoolerBuffer, CountsOnlyTheRecordsThatFit)
{
    const SpoolerBuffer buffer{std::unique_ptr<BYTE[]>(new BYTE[10]), 10};
    EXPECT_EQ(buffer.recordsThatFit<DWORD>(2), 2u);
    EXPECT_EQ(buffer.recordsThatFit<DWORD>(5), 2u);
    EXPECT_EQ(SpoolerBuffer{}.recordsThatFit<DWORD>(3), 0u);
}
