// The line a failed load adds to the log: what the parser reports, in the words it gives.
#include "script/script_document.h"

#include <gtest/gtest.h>

TEST(ParseError, SaysWhereWhenTheParserGivesALine)
{
    struct Case {
        ParseError error;
        const wchar_t* described;
    };
    const Case cases[] = {
        {{3, 14, L"End tag 'Product' does not match the start tag 'QuorvexTool'."},
         L"Line 3, column 14: End tag 'Product' does not match the start tag 'QuorvexTool'."},
        {{0, 0, L"The system cannot locate the object specified."},
         L"The system cannot locate the object specified. (the parser gives no line)"},
        {{7, 1, L""}, L"Line 7, column 1: the parser gives no reason"},
        {{0, 0, L""}, L"the parser gives no reason (the parser gives no line)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.error.describe(), c.described);
}
