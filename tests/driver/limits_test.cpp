// Runs that ask for more than the program can hold: each ends with its
// message and exit code 1, never with an abort or a file that contradicts
// itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/run_tavix.h"

#if defined(__SANITIZE_ADDRESS__)
#define TAVIX_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAVIX_UNDER_ASAN 1
#endif
#endif

namespace {

const char Ball[] = "OBJECT SPHERE <0 0 0> 1 END_SPHERE COLOUR RED 1 END_OBJECT\n";

// Line buffers, the render threads' lines and the output file's line are
// allocated once, at sizes the width sets; under a limit on the address
// space each that cannot be had gives its message.
TEST(Limits, MemoryForLinesThatCannotBeHad)
{
#ifdef TAVIX_UNDER_ASAN
    GTEST_SKIP() << "the address sanitizer needs more address space than the limit";
#endif
    const struct {
        std::vector<std::string> Args;
        const char *Limit, *Message;
    } cases[] = {
        {{"+w2147483647", "+h1"}, "4294967296", "Cannot allocate memory for line buffers\n"},
        {{"+w2147483647", "+h1", "+a"}, "4294967296", "Cannot allocate memory for line buffers\n"},
        // Twenty lines of 10,000,000 colours for eight threads: 6.4 GB.
        {{"+w10000000", "+h2", "+j8"}, "4294967296", "Cannot allocate memory for line buffers\n"},
        {{"+w10000000", "+h2", "+j8", "+a"}, "4294967296", "Cannot allocate memory for line buffers\n"},
        // The raw file's line of 2 GB, under a limit of 1 GiB.
        {{"+w2147483647", "+h1", "+fr", "+oout"}, "1073741824", "Error opening output file\n"},
    };
    for (const auto &c : cases) {
        std::string words;
        for (const std::string &a : c.Args)
            words += a + " ";
        SCOPED_TRACE(words);
        Temp_Dir dir;
        Write_File(dir.Path / "ball.dat", Ball);
        std::vector<std::string> args = {"+iball.dat"};
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        Run_Result r = Run_Tavix(dir.Path, args, {}, "", std::string("prlimit --as=") + c.Limit + " ");
        EXPECT_EQ(r.Exit_Code, 1);
        EXPECT_TRUE(r.Err.ends_with(c.Message)) << r.Err.substr(r.Err.size() > 200 ? r.Err.size() - 200 : 0);
    }
}

} // namespace
