// The commands the README and the example scenes' comments give work as
// written on a fresh clone: run from a folder that holds only the scenes and
// the built tavix, in order, they exit with 0 and write their pictures.
// Picture sizes are made small (+w40 +h30) to keep the run short.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "driver/animation.h"
#include "driver/run_tavix.h"

namespace {

const std::filesystem::path Source = TAVIX_SOURCE_DIR;

// The command lines of a text: lines that, after their indent (and a
// comment's opening), begin with "tavix ", "build/tavix " or "mkdir -p ".
std::vector<std::string> Commands_In(const std::string &text)
{
    std::vector<std::string> commands;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        auto strip_front = [&line](const std::string &what) {
            if (line.starts_with(what))
                line.erase(0, what.size());
        };
        auto strip_back = [&line](const std::string &what) {
            if (line.ends_with(what))
                line.erase(line.size() - what.size());
        };
        auto trim = [&line] {
            line.erase(0, line.find_first_not_of(" \t"));
            line.erase(line.find_last_not_of(" \t") + 1);
        };
        trim();
        strip_front("/*");
        strip_back("*/");
        trim();
        strip_back("}");
        trim();
        if (line.starts_with("tavix ") || line.starts_with("build/tavix ") || line.starts_with("mkdir -p "))
            commands.push_back(line);
    }
    return commands;
}

std::vector<std::string> Words(const std::string &command)
{
    std::vector<std::string> words;
    std::istringstream in(command);
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

// Runs the commands one after the other in a fresh folder; the picture each
// tavix command names (+o) must exist afterwards.
void Run_As_On_A_Fresh_Clone(const std::vector<std::string> &commands)
{
    Temp_Dir clone;
    std::filesystem::copy(Source / "scenes", clone.Path / "scenes", std::filesystem::copy_options::recursive);
    std::filesystem::create_directory(clone.Path / "build");
    std::filesystem::create_symlink(TAVIX_BINARY, clone.Path / "build" / "tavix");
    std::filesystem::create_directory(clone.Path / "bin");
    std::filesystem::create_symlink(TAVIX_BINARY, clone.Path / "bin" / "tavix");
    for (const std::string &command : commands) {
        SCOPED_TRACE(command);
        std::string shell = "cd " + Shell_Quote(clone.Path.string()) + " && PATH=\"$PWD/bin:$PATH\"";
        bool writes = false;
        std::string output, animation;
        for (const std::string &word : Words(command)) {
            const bool size = (word.starts_with("+w") || word.starts_with("+h")) && word.size() > 2 &&
                              word.find_first_not_of("0123456789", 2) == std::string::npos;
            shell += " " + (size ? word.substr(0, 2) + (word[1] == 'w' ? "40" : "30") : word);
            writes = writes || word.starts_with("+f");
            if (word.starts_with("+o"))
                output = word.substr(2);
            if (word.starts_with("+n"))
                animation = word.substr(2);
        }
        int status = std::system((shell + " </dev/null >/dev/null 2>.err").c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Read_File(clone.Path / ".err");
        if (command.find("tavix ") != std::string::npos) {
            // An animation ("N" or "N:A-B") writes its first frame, 0 or A,
            // under its numbered name.
            if (!animation.empty()) {
                const std::size_t colon = animation.find(':');
                const int first = colon == std::string::npos ? 0 : std::stoi(animation.substr(colon + 1));
                output = Frame_File_Name(output, first, std::stoi(animation));
            }
            EXPECT_TRUE(writes) << "a command that writes no picture";
            EXPECT_TRUE(!output.empty() && std::filesystem::exists(clone.Path / output)) << output;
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
