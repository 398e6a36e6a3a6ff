// The zoom bar's columns of selected commands.

#include "TimelineFixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(ZoomBarMarks, ColumnsFollowTheProjectAndStopAtTheArrayEnd) {
    auto Columns = std::make_unique<TMehrSpurControl::TZoomBarColumns>();
    Columns->fill(0);
    // Project 0..1000 on a bar 12000 pixels wide: one command over the
    // whole project marks every column below 10000, none beyond.
    EXPECT_TRUE(TMehrSpurControl::MarkZoomBarColumns(*Columns, 0, 1000, 1000, 12000));
    EXPECT_EQ(std::count(Columns->begin(), Columns->end(), 1), TMehrSpurControl::ZoomBarColumns);

    // 100..200 of 1000 on 500 pixels: columns 50..100; before the start none.
    Columns->fill(0);
    EXPECT_TRUE(TMehrSpurControl::MarkZoomBarColumns(*Columns, 100, 200, 1000, 500));
    EXPECT_EQ((*Columns)[49], 0);
    EXPECT_EQ((*Columns)[50], 1);
    EXPECT_EQ((*Columns)[100], 1);
    EXPECT_EQ((*Columns)[101], 0);
    EXPECT_FALSE(TMehrSpurControl::MarkZoomBarColumns(*Columns, 0, 10, 0, 500));
}

}  // namespace
