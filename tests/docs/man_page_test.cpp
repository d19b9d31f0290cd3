// The manual page renders without a warning and names every option that
// --help lists.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>

#include "driver/run_tavix.h"

namespace {

// What a shell command prints on its standard output and error.
std::string Command_Output(const std::string &command, int &status)
{
    std::string text;
    std::FILE *pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr)
        return text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        text.append(buffer, n);
    status = pclose(pipe);
    return text;
}

const std::string Man_Page = std::string(TAVIX_SOURCE_DIR) + "/docs/tavix.1";

TEST(Man_Page, RendersWithoutWarnings)
{
    int status = -1;
    std::string warnings = Command_Output("groff -man -ww -z " + Shell_Quote(Man_Page), status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(warnings, "");
}

TEST(Man_Page, NamesEveryOptionOfTheHelp)
{
    Temp_Dir dir;
    Run_Result help = Run_Tavix(dir.Path, {"--help"});
    ASSERT_EQ(help.Exit_Code, 0);
    int status = -1;
    // The page as text, without the bold and underlining of a terminal.
    std::string page = Command_Output("groff -man -Tascii -P-cbou " + Shell_Quote(Man_Page), status);
    ASSERT_EQ(status, 0) << page;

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
