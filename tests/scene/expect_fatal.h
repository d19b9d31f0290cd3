// Runs body, which must end the program through Fatal: checks the exit
// code, whether close_all is asked for, and the exact text on stderr.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "driver/error.h"

template <class Body>
void Expect_Fatal(Body body, const std::string &message, int exit_code, bool close_all)
{
    testing::internal::CaptureStderr();
    bool thrown = false;
    try {
        body();
    } catch (const Fatal_Error &e) {
        thrown = true;
        EXPECT_EQ(e.Exit_Code, exit_code);
        EXPECT_EQ(e.Run_Close_All, close_all);
    }
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(thrown) << "no fatal error";
    EXPECT_EQ(err, message);
}
