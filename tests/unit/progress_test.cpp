#include "ui/progress_dialog.h"

#include <gtest/gtest.h>

TEST(ProgressPosition, IntegerDivisionLeftToRight)
{
    // One product as the only child: the bar reaches 100 with its last command.
    EXPECT_EQ(ProgressPosition(0, 1, 0, 4), 25);
    EXPECT_EQ(ProgressPosition(0, 1, 3, 4), 100);
    // Two children of three commands each: ((j+1)*100/N)/M + i*100/N.
    EXPECT_EQ(ProgressPosition(0, 2, 0, 3), 16);
    EXPECT_EQ(ProgressPosition(0, 2, 2, 3), 50);
    EXPECT_EQ(ProgressPosition(1, 2, 2, 3), 100);
    // Three children: the truncation makes the last command land short of 100.
    EXPECT_EQ(ProgressPosition(2, 3, 0, 1), 99);
    EXPECT_EQ(ProgressPosition(0, 0, 0, 0), 0);
}
