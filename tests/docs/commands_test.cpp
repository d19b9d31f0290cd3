// The commands the README and the example scenes' comments give work as
// written on a fresh clone: run from a folder that holds only the scenes and
// the built tavix, in order, they exit with 0 and write their pictures.
// Picture sizes are made small to keep the run short.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "driver/run_tavix.h"

namespace {

const std::filesystem::path Source = TAVIX_SOURCE_DIR;

// The command lines of a text: lines that, after their indent (and a
// comment's opening), begin with "tavix ", "build/tavix " or "mkdir ".
std::vector<std::string> Commands_In(const std::string &text)
{
    static const std::regex command(R"(^\s*(?:/\*\s*)?((?:build/)?tavix \S.*?|mkdir -p \S+?)\s*\}?\s*(?:\*/)?\s*$)");
    std::vector<std::string> commands;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_match(line, m, command))
            commands.push_back(m[1]);
    }
    return commands;
}

// Runs the commands one after the other in a fresh folder; the pictures
// each tavix command names (+o) must exist afterwards.
void Run_As_On_A_Fresh_Clone(const std::vector<std::string> &commands)
{
    Temp_Dir clone;
    std::filesystem::copy(Source / "scenes", clone.Path / "scenes", std::filesystem::copy_options::recursive);
    std::filesystem::create_directory(clone.Path / "build");
    std::filesystem::create_symlink(TAVIX_BINARY, clone.Path / "build" / "tavix");
    std::filesystem::create_directory(clone.Path / "bin");
    std::filesystem::create_symlink(TAVIX_BINARY, clone.Path / "bin" / "tavix");
    for (std::string command : commands) {
        SCOPED_TRACE(command);
        command = std::regex_replace(command, std::regex(R"(\+w\d+)"), "+w40");
        command = std::regex_replace(command, std::regex(R"(\+h\d+)"), "+h30");
        std::string shell = "cd " + Shell_Quote(clone.Path.string()) + " && PATH=\"$PWD/bin:$PATH\" " + command +
                            " </dev/null >/dev/null 2>.err";
        int status = std::system(shell.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Read_File(clone.Path / ".err");
        std::smatch output;
        if (command.find("tavix ") != std::string::npos) {
            ASSERT_TRUE(std::regex_search(command, output, std::regex(R"(\+f\w?\b.*\+o(\S+))")))
                << "a command that writes no picture";
            EXPECT_TRUE(std::filesystem::exists(clone.Path / output[1].str())) << output[1];
        }
    }
}

TEST(Commands, ThoseOfTheReadmeWork)
{
    std::vector<std::string> commands = Commands_In(Read_File(Source / "README.md"));
    // Building is the test's own work: the binary is there already.
    std::erase_if(commands, [](const std::string &c) { return !c.starts_with("build/tavix") && !c.starts_with("mkdir"); });
    ASSERT_FALSE(commands.empty());
    Run_As_On_A_Fresh_Clone(commands);
}

TEST(Commands, ThoseInTheExampleScenesWork)
{
    for (const auto &entry : std::filesystem::directory_iterator(Source / "scenes")) {
        if (entry.path().extension() != ".dat")
            continue;
        SCOPED_TRACE(entry.path().filename().string());
        std::vector<std::string> commands = Commands_In(Read_File(entry.path()));
        EXPECT_FALSE(commands.empty()) << "the scene's comment gives no command";
        Run_As_On_A_Fresh_Clone(commands);
    }
}

} // namespace
