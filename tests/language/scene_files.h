// Scene text written to a private temporary directory (found through the
// library path, so messages show the short names), and a runner that
// catches the fatal exit and collects what was printed.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "driver/error.h"
#include "driver/globals.h"
#include "language/parse.h"
#include "scene/arena.h"

struct Outcome {
    bool Fatal = false;
    int Exit_Code = 0;
    std::string Err;
    std::string Out;
};

template <class Body> Outcome Run_Capturing(Body body)
{
    Outcome o;
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    try {
        body();
    } catch (const Fatal_Error &e) {
        o.Fatal = true;
        o.Exit_Code = e.Exit_Code;
    }
    o.Out = testing::internal::GetCapturedStdout();
    o.Err = testing::internal::GetCapturedStderr();
    return o;
}

class Scene_Files : public testing::Test {
protected:
    std::filesystem::path Dir;

    void SetUp() override
    {
        Reset_Globals();
        static int counter = 0;
        Dir = std::filesystem::temp_directory_path() /
              ("tavix_language_" + std::to_string(getpid()) + "_" + std::to_string(counter++));
        std::filesystem::create_directories(Dir);
        Library_Paths = {Dir.string()};
    }

    void TearDown() override
    {
        Terminate_Tokenizer();
        Free_Scene();
        std::error_code ignored;
        std::filesystem::remove_all(Dir, ignored);
        Reset_Globals();
    }

    void Write(const std::string &name, const std::string &text)
    {
        std::ofstream(Dir / name, std::ios::binary) << text;
    }

    // Parses text as the scene "scene.dat" into Frame.
    Outcome Parse_Text(const std::string &text)
    {
        Write("scene.dat", text);
        return Run_Capturing([] {
            Initialize_Tokenizer("scene.dat");
            Parse(&Frame);
            Terminate_Tokenizer();
        });
    }

    // Parses text, which must not end the program.
    void Parse_Ok(const std::string &text)
    {
        Outcome o = Parse_Text(text);
        ASSERT_FALSE(o.Fatal) << o.Err;
    }

    // Each case's Text must end the program with exit code 1 and exactly
    // its Err on the error stream.
    template <class Cases> void Expect_Parse_Failures(const Cases &cases)
    {
        for (const auto &c : cases) {
            std::string text = c.Text;
            Outcome o = Parse_Text(text);
            std::string shown = text.substr(0, 80);
            EXPECT_TRUE(o.Fatal) << shown;
            EXPECT_EQ(o.Exit_Code, 1) << shown;
            EXPECT_EQ(o.Err, c.Err) << shown;
            Terminate_Tokenizer();
            Free_Scene();
        }
    }
};
