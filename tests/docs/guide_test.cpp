// Every scene example of the user's guide (docs/language.md) renders: no
// message, exit code 0, and a picture the example changes. Examples without
// a camera are rendered on the guide's stage, as the guide says.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "driver/run_tavix.h"

namespace {

struct Example {
    int Line;          // where the block starts in the guide, for messages
    std::string Info;  // the words after ```tavix
    std::string Text;
};

std::vector<Example> Guide_Examples()
{
    std::istringstream guide(Read_File(std::filesystem::path(TAVIX_SOURCE_DIR) / "docs" / "language.md"));
    std::vector<Example> examples;
    std::string line;
    int number = 0;
    Example *open = nullptr;
    while (std::getline(guide, line)) {
        number++;
        if (open == nullptr && line.rfind("```tavix", 0) == 0) {
            examples.push_back({number, line.substr(8), ""});
            open = &examples.back();
        } else if (open != nullptr && line.rfind("```", 0) == 0) {
            open = nullptr;
        } else if (open != nullptr) {
            open->Text += line + "\n";
        }
    }
    EXPECT_EQ(open, nullptr) << "a scene example is not closed";
    return examples;
}

std::string Picture_Name(const std::string &info)
{
    std::size_t at = info.find("picture=");
    if (at == std::string::npos)
        return "";
    std::string name = info.substr(at + 8);
    return name.substr(0, name.find(' '));
}

// The pixels of a small render of the scene, empty when it failed.
std::string Render(const std::string &scene, std::string &messages)
{
    Temp_Dir dir;
    Write_File(dir.Path / "example.dat", scene);
    const std::string scenes = std::string("+l") + TAVIX_SOURCE_DIR + "/scenes";
    Run_Result r = Run_Tavix(dir.Path, {"+iexample.dat", "+w64", "+h48", "+ft", "+oout.tga", scenes});
    // Everything after "Parsing..." is the scene's doing; what comes before
    // it (banner, options) is always printed.
    std::size_t parsing = r.Err.find("Parsing...");
    messages = parsing == std::string::npos ? r.Err : r.Err.substr(parsing + 10);
    std::string image = Read_File(dir.Path / "out.tga");
    if (r.Exit_Code != 0 || image.size() != 18u + 64u * 48u * 3u)
        return "";
    return image.substr(18);
}

TEST(Guide, EveryExampleRendersAndShowsSomething)
{
    std::vector<Example> examples = Guide_Examples();
    std::string stage;
    for (const Example &e : examples)
        if (e.Info == " stage")
            stage = e.Text;
    ASSERT_FALSE(stage.empty()) << "the guide names no stage";

    std::string messages;
    const std::string stage_alone = Render(stage, messages);
    ASSERT_FALSE(stage_alone.empty()) << messages;

    for (const Example &e : examples) {
        if (e.Info == " stage")
            continue;
        SCOPED_TRACE("the example at docs/language.md line " + std::to_string(e.Line));
        const bool complete = e.Text.find("VIEW_POINT") != std::string::npos;
        std::string pixels = Render(complete ? e.Text : stage + e.Text, messages);
        ASSERT_FALSE(pixels.empty()) << messages;
        // Only the line end the parser prints at the end of the scene.
        EXPECT_EQ(messages, "") << "the example prints messages";
        if (complete) {
            EXPECT_NE(pixels.find_first_not_of('\0'), std::string::npos) << "the picture is black";
        } else {
            EXPECT_NE(pixels, stage_alone) << "the example changes nothing on the stage";
        }
        std::string picture = Picture_Name(e.Info);
        if (!picture.empty()) {
            EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(TAVIX_SOURCE_DIR) / "docs" / "pictures" /
                                                (picture + ".png")))
                << "scripts/guide_pictures.sh has not made the picture " << picture;
        }
    }
}

} // namespace
