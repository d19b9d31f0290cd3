// Hints appear after the core's messages when the error stream is a
// terminal, and only then: without a terminal the output is the core's.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "driver/run_on_terminal.h"
#include "driver/run_tavix.h"

namespace {

// The scene names no other file, so a failure in a case that renders it comes from the words on
// the command line and not from the scene.
const char *Ball = "VIEW_POINT LOCATION <0 0 -3> END_VIEW_POINT\n"
                   "OBJECT SPHERE <0 0 0> 1 END_SPHERE TEXTURE COLOUR RED 1 END_TEXTURE END_OBJECT\n"
                   "OBJECT SPHERE <0 0 0> 0.1 END_SPHERE TRANSLATE <-3 4 -5> LIGHT_SOURCE END_OBJECT\n";

// Each case gives the words for one run in a folder that holds ball.dat, include.dat, mapped.dat,
// an empty empty.tga and an empty folder lib.
struct Hint_Case {
    const char *Name;
    std::vector<std::string> Args;
    const char *Hint; // the whole hint line
};

// The cases depend on what the test puts in the folder and on what it leaves out: missing.dat,
// nothere.inc, nothere.gif, new.tga and the folder out must stay absent, and lib must stay a
// folder. Adding a file under one of these names changes the hint that is expected.
const Hint_Case Hint_Cases[] = {
    {"no +f", {"+iball.dat", "+w4", "+h4"},
     "Hint: no picture was written: add +ft (Targa) or +fp (PNG) to write one, and +oname to name it.\n"},
    {"a value apart from its letter", {"+iball.dat", "+w", "320", "+h4", "+ft"},
     "Hint: \"320\" was taken as the name of an options file, which cannot be read (No such file or directory). "
     "Values go right after their letter: +w320, not +w 320.\n"},
    {"a word that is no option", {"+iball.dat", "w320", "+h4", "+ft"},
     "Hint: \"w320\" was taken as the name of an options file, which cannot be read (No such file or directory). "
     "Options begin with + or -.\n"},
    {"a scene found nowhere", {"+imissing.dat", "+llib"},
     "Hint: \"missing.dat\": No such file or directory (nor found in the library folders \"lib\").\n"},
    {"a folder as the scene", {"+ilib"}, "Hint: \"lib\": Is a directory.\n"},
    {"a missing include file", {"+iinclude.dat"}, "Hint: \"nothere.inc\": No such file or directory.\n"},
    {"a missing picture", {"+imapped.dat"}, "Hint: \"nothere.gif\": No such file or directory.\n"},
    {"an output folder that does not exist", {"+iball.dat", "+w4", "+h4", "+ft", "+oout/ball.tga"},
     "Hint: cannot write \"out/ball.tga\": the folder \"out\" does not exist (mkdir -p out makes it).\n"},
    {"raw files in a folder that does not exist", {"+iball.dat", "+w4", "+h4", "+fr", "+oout/ball"},
     "Hint: cannot write \"out/ball.r8\": the folder \"out\" does not exist (mkdir -p out makes it).\n"},
    {"an output name that is a folder", {"+iball.dat", "+w4", "+h4", "+ft", "+olib"},
     "Hint: cannot write \"lib\": Is a directory.\n"},
    {"continuing a picture never begun", {"+iball.dat", "+w4", "+h4", "+ft", "+c", "+onew.tga"},
     "Hint: \"new.tga\": No such file or directory; +c continues a picture already begun (leave it out to start "
     "one).\n"},
    {"continuing an empty file", {"+iball.dat", "+w4", "+h4", "+ft", "+c", "+oempty.tga"},
     "Hint: \"empty.tga\" holds no picture that can be continued; leave out +c to start it again.\n"},
};

TEST(Hints, OnATerminalOnlyAndAfterTheCoresMessages)
{
    // Each case gets its own folder, so pictures written by one case cannot turn up as input or
    // output of the next.
    for (const Hint_Case &c : Hint_Cases) {
        SCOPED_TRACE(c.Name);
        Temp_Dir dir;
        Write_File(dir.Path / "ball.dat", Ball);
        Write_File(dir.Path / "include.dat", "INCLUDE \"nothere.inc\"\n");
        Write_File(dir.Path / "mapped.dat", "OBJECT SPHERE <0 0 0> 1 END_SPHERE\n"
                                            "  TEXTURE IMAGEMAP GIF \"nothere.gif\" END_MAP END_TEXTURE END_OBJECT\n");
        Write_File(dir.Path / "empty.tga", "");
        std::filesystem::create_directory(dir.Path / "lib");

        // The run without a terminal supplies the expected exit code, output and messages for the
        // run on a terminal, so the table needs to hold only the hint.
        Run_Result plain = Run_Tavix(dir.Path, c.Args);
        // Both runs must start from the same empty file. The first may have written a picture into
        // it, and +c on the terminal would then find something to continue and give no hint.
        Write_File(dir.Path / "empty.tga", "");
        Run_Result terminal = Run_Tavix_On_Terminal(dir.Path, c.Args);
        EXPECT_EQ(plain.Err.find("Hint"), std::string::npos) << plain.Err;
        EXPECT_EQ(terminal.Exit_Code, plain.Exit_Code);
        EXPECT_EQ(terminal.Out, plain.Out);
        // The terminal's stream is the plain one with the hint added.
        std::size_t hint = terminal.Err.find(c.Hint);
        // This has to be an assertion that leaves the test: with hint at npos the erase below
        // would throw std::out_of_range. It also means that the cases after a failed one do not
        // run.
        ASSERT_NE(hint, std::string::npos) << terminal.Err;
        std::string without = terminal.Err;
        // Only the first occurrence is taken out, so a hint printed twice leaves a copy behind and
        // fails the comparison.
        without.erase(hint, std::string(c.Hint).size());
        EXPECT_EQ(without, plain.Err);
    }
}

// The word opts has no sign, like w320 in the table above, but here it names a file that can be
// read, so it must pass without a hint.
TEST(Hints, NoHintWhereNothingWentAmiss)
{
    Temp_Dir dir;
    Write_File(dir.Path / "ball.dat", Ball);
    Write_File(dir.Path / "opts", "+w4 +h4");
    for (const std::vector<std::string> &args : {std::vector<std::string>{"+iball.dat", "opts", "+ft"},
                                                  std::vector<std::string>{"+iball.dat", "opts", "+fd", "+oa.dis"}}) {
        Run_Result r = Run_Tavix_On_Terminal(dir.Path, args);
        EXPECT_EQ(r.Exit_Code, 0) << r.Err;
        EXPECT_EQ(r.Err.find("Hint"), std::string::npos) << r.Err;
    }
}

TEST(Hints, ProgressLineOnATerminal)
{
    Temp_Dir dir;
    Write_File(dir.Path / "ball.dat", Ball);
    // The numbers expected below follow from these words: +h6 gives the 6 lines, and 8 x 6 pixels
    // at one ray each give the 48 rays.
    Run_Result r = Run_Tavix_On_Terminal(dir.Path, {"+iball.dat", "+w8", "+h6", "+ft", "+vP"});
    EXPECT_EQ(r.Exit_Code, 0) << r.Err;
    // (Times in whole seconds: a loaded machine may take one.)
    EXPECT_NE(r.Err.find(" :\n\r  0.0%  0 of 6 lines  0:0"), std::string::npos)
        << r.Err;
    // The carriage return puts the closing line over the progress line. The search stops after
    // 0:0, which leaves the rest of the time free.
    EXPECT_NE(r.Err.find("\rDone: 6 of 6 lines in 0:0"), std::string::npos) << r.Err;
    EXPECT_NE(r.Err.find(", 48 rays, "), std::string::npos) << r.Err;
    EXPECT_TRUE(r.Err.ends_with("\n")) << r.Err;

    // A message while the line is on the screen starts a line of its own:
    // the first line cannot be written to a full disk.
    r = Run_Tavix_On_Terminal(dir.Path, {"+iball.dat", "+w8", "+h6", "+ft", "+vP", "+o/dev/full"});
    // Writing to /dev/full always fails with a full-disk error, so the run has to end with an
    // error after the progress line has appeared.
    EXPECT_EQ(r.Exit_Code, 1);
    // The newline after rays/s is the point of this check: without it the message would run on
    // from the progress line.
    EXPECT_TRUE(r.Err.ends_with(" rays/s\nError writing output file\n")) << r.Err;
}

} // namespace
