// The manual page renders without a warning and names every option that
// --help lists.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "driver/run_tavix.h"

namespace {

const std::string Man_Page = std::string(TAVIX_SOURCE_DIR) + "/docs/tavix.1";

TEST(Man_Page, RendersWithoutWarnings)
{
    Temp_Dir dir;
    Run_Result r = Run_Program("groff", dir.Path, {"-man", "-ww", "-z", Man_Page});
    EXPECT_EQ(r.Exit_Code, 0);
    EXPECT_EQ(r.Out + r.Err, "");
}

TEST(Man_Page, NamesEveryOptionOfTheHelp)
{
    Temp_Dir dir;
    Run_Result help = Run_Tavix(dir.Path, {"--help"});
    ASSERT_EQ(help.Exit_Code, 0);
    // The page as text, without the bold and underlining of a terminal.
    Run_Result man = Run_Program("groff", dir.Path, {"-man", "-Tascii", "-P-cbou", Man_Page});
    ASSERT_EQ(man.Exit_Code, 0) << man.Err;
    const std::string &page = man.Out;

    // The help lists an option as a line "    x  = ...", "    xyz = ..." or
    // "    --word = ...".
    std::set<std::string> options;
    std::istringstream lines(help.Out);
    for (std::string line; std::getline(lines, line);) {
        std::size_t equals = line.find(" = ");
        if (!line.starts_with("    ") || line[4] == ' ' || equals == std::string::npos)
            continue;
        std::string word = line.substr(4, equals - 4);
        // "--band=k/n", "--help, -?": the long word alone.
        if (word.starts_with("--"))
            options.insert(word.substr(0, word.find_first_of("=, ")));
        else
            options.insert("+" + word.substr(0, 1));
    }
    ASSERT_FALSE(options.empty()) << help.Out;
    for (const std::string &option : options)
        EXPECT_NE(page.find(option), std::string::npos) << option;
}

} // namespace
