// Picture files larger than any real picture: an endless device, or data
// that keeps a reader reading (chunks, records or blocks without pixels),
// is an error with the reader's kind and the file's name, not a read that
// never ends. The limit is lowered here.
#include <gtest/gtest.h>

#include <string>

#include "driver/input_limit.h"
#include "imagefiles/dump.h"
#include "imagefiles/gif.h"
#include "imagefiles/iff.h"
#include "picture_fixtures.h"

namespace {

using namespace picture_fixtures;

TEST(Picture_Readers, EndlessFilesAreErrors)
{
    Lower_Input_Limit limit(1 << 16);
    // A GIF whose picture never comes: comment extensions, block after block.
    Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255};
    while (gif.size() < (1u << 17)) {
        gif.insert(gif.end(), {'!', 0xfe, 255});
        gif.insert(gif.end(), 255, 'x');
        gif.push_back(0);
    }
    const std::string gif_name = Scratch_Path("comments.gif");
    Write_File(gif_name, gif);
    const std::string end = " is too large: more than 65536 bytes read without an end\n";
    const struct {
        void (*Reader)(Image *, const char *);
        std::string Name, Message;
    } cases[] = {
        {Read_Iff_Image, "/dev/zero", "IFF file /dev/zero" + end},
        {Read_Dump_Image, "/dev/zero", "Dump file /dev/zero" + end},
        {Read_Gif_Image, gif_name, "GIF file " + gif_name + end},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Message);
        Image image;
        Outcome outcome = Run_Reader(c.Reader, image, c.Name);
        EXPECT_EQ(outcome.Exit_Code, 1);
        EXPECT_EQ(outcome.Message, c.Message);
    }
}

} // namespace
