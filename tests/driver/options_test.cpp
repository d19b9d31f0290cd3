/*
 * Checks how option words change the program's global settings, by calling the parser inside the
 * test process instead of starting the program. parse_option takes a single word, read_options
 * splits a text into words, and parse_file_name reads such text from a file. They all leave their
 * results in shared globals such as Options, Frame and Library_Paths, so the fixtures reset these
 * around each test. Results are read straight from the globals or from the captured report of
 * Print_Options, and calls that end the program go through Expect_Fatal. Locate_File is tested
 * here too, because it searches the library paths that +l collects.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "driver/error.h"
#include "driver/globals.h"
#include "driver/options.h"
#include "driver/run_tavix.h"
#include "scene/expect_fatal.h"
#include "scene/frame.h"

namespace {

// The globals outlive a test. Resetting before it removes what tests without this fixture may have
// left, and resetting after it keeps these settings from reaching later tests.
class OptionWords : public testing::Test {
  protected:
    void SetUp() override { Reset_Globals(); }
    void TearDown() override { Reset_Globals(); }
};

// GoogleTest allows one capture of the error stream at a time, so this must not be called between
// another CaptureStderr and its GetCapturedStderr.
std::string Printed_Options()
{
    testing::internal::CaptureStderr();
    Print_Options();
    return testing::internal::GetCapturedStderr();
}

// Each case applies its words in order and checks the whole report of the
// options in effect, which shows nearly every option global.
struct Report_Case {
    // The words are applied from first to last on top of the defaults, so a later word can undo an
    // earlier one.
    std::vector<std::string> Words;
    // The whole report is compared, including the blank before the last newline.
    const char *Report;
};

// In the report the sign of a switch shows whether it is on, while plain values always follow a
// minus: +W320 comes back as -w320. Buffer sizes below 4 are raised to 4, and the largest is
// 2147483647 / 1024 = 2097151 kilobytes. Frames count from 0, so +n3:0-2 covers all three and is
// reported as +n3, while +n10:2-4 keeps its range.
const Report_Case Report_Cases[] = {
    {{}, "Options in effect: -c -d -v -f -p -x -a -q9 -w100 -h100 -s0 -e-1\n-iobject.dat \n"},
    // The value of a cleared option still counts.
    {{"-a0.1"}, "Options in effect: -c -d -v -f -p -x -a -q9 -w100 -h100 -s0 -e-1\n-iobject.dat \n"},
    {{"-a0.1", "+a"}, "Options in effect: -c -d -v -f -p -x +a0.100000 -q9 -w100 -h100 -s0 -e-1\n-iobject.dat \n"},
    {{"+a"}, "Options in effect: -c -d -v -f -p -x +a0.300000 -q9 -w100 -h100 -s0 -e-1\n-iobject.dat \n"},
    {{"+A0.2"}, "Options in effect: -c -d -v -f -p -x +a0.200000 -q9 -w100 -h100 -s0 -e-1\n-iobject.dat \n"},
    {{"+b1"}, "Options in effect: -c -d -v -f -p -x -a -b4 -q9 -w100 -h100 -s0 -e-1\n-iobject.dat \n"},
    {{"+b64"}, "Options in effect: -c -d -v -f -p -x -a -b64 -q9 -w100 -h100 -s0 -e-1\n-iobject.dat \n"},
    {{"+b"}, "Options in effect: -c -d -v -f -p -x -a -b4 -q9 -w100 -h100 -s0 -e-1\n-iobject.dat \n"},
    {{"+b-3"}, "Options in effect: -c -d -v -f -p -x -a -b4 -q9 -w100 -h100 -s0 -e-1\n-iobject.dat \n"},
    // Kilobytes beyond an int's worth of bytes are clamped, not wrapped.
    {{"+b99999999999"},
     "Options in effect: -c -d -v -f -p -x -a -b2097151 -q9 -w100 -h100 -s0 -e-1\n-iobject.dat \n"},
    {{"+dg3"}, "Options in effect: -c +dG3 -v -f -p -x -a -q9 -w100 -h100 -s0 -e-1\n-iobject.dat \n"},
    {{"+d"}, "Options in effect: -c +d00 -v -f -p -x -a -q9 -w100 -h100 -s0 -e-1\n-iobject.dat \n"},
    {{"+dv"}, "Options in effect: -c +dV0 -v -f -p -x -a -q9 -w100 -h100 -s0 -e-1\n-iobject.dat \n"},
    {{"+v"}, "Options in effect: -c -d +v1 -f -p -x -a -q9 -w100 -h100 -s0 -e-1\n-iobject.dat \n"},
    {{"+vx"}, "Options in effect: -c -d +vX -f -p -x -a -q9 -w100 -h100 -s0 -e-1\n-iobject.dat \n"},
    {{"+f"}, "Options in effect: -c -d -v +ft -p -x -a -q9 -w100 -h100 -s0 -e-1\n-iobject.dat -o \n"},
    {{"+FD", "+oout.dis"},
     "Options in effect: -c -d -v +fd -p -x -a -q9 -w100 -h100 -s0 -e-1\n-iobject.dat -oout.dis \n"},
    {{"+c", "+p", "+x", "+z", "-p"}, "Options in effect: +c -d -v -f -p +x -a +z -q9 -w100 -h100 -s0 -e-1\n-iobject.dat \n"},
    {{"+q3", "+W320", "-h200", "+s5", "+e50", "+iscene.dat"},
     "Options in effect: -c -d -v -f -p -x -a -q3 -w320 -h200 -s5 -e50\n-iscene.dat \n"},
    // No number: the value stays.
    {{"+w", "+hx", "+q"}, "Options in effect: -c -d -v -f -p -x -a -q9 -w100 -h100 -s0 -e-1\n-iobject.dat \n"},
    {{"+la", "-lb/", "+l/c"},
     "Options in effect: -c -d -v -f -p -x -a -q9 -w100 -h100 -s0 -e-1\n-iobject.dat -la -lb/ -l/c \n"},
    // The clock shows once given; it has no switch, so either sign sets it.
    {{"+k0.5"}, "Options in effect: -c -d -v -f -p -x -a +k0.5 -q9 -w100 -h100 -s0 -e-1\n-iobject.dat \n"},
    {{"-k-2.5", "+k"}, "Options in effect: -c -d -v -f -p -x -a +k-2.5 -q9 -w100 -h100 -s0 -e-1\n-iobject.dat \n"},
    {{"+n5"}, "Options in effect: -c -d -v -f -p -x -a +n5 -q9 -w100 -h100 -s0 -e-1\n-iobject.dat \n"},
    {{"+n10:2-4"}, "Options in effect: -c -d -v -f -p -x -a +n10:2-4 -q9 -w100 -h100 -s0 -e-1\n-iobject.dat \n"},
    {{"+n3:0-2"}, "Options in effect: -c -d -v -f -p -x -a +n3 -q9 -w100 -h100 -s0 -e-1\n-iobject.dat \n"},
    {{"+n5", "-n"}, "Options in effect: -c -d -v -f -p -x -a -q9 -w100 -h100 -s0 -e-1\n-iobject.dat \n"},
};

TEST_F(OptionWords, WordsShowInTheReport)
{
    for (const Report_Case &c : Report_Cases) {
        // The fixture resets only once for the whole test, so each case needs its own reset or it
        // would start from the options of the one before.
        Reset_Globals();
        std::string words;
        for (const std::string &w : c.Words) {
            parse_option(w.c_str());
            words += w + " ";
        }
        EXPECT_EQ(Printed_Options(), c.Report) << "words: " << words;
    }
}

TEST_F(OptionWords, ClearedSwitchesKeepTheirValues)
{
    // The minus clears only the flag: -fd leaves DISKWRITE off but still stores the format d,
    // which a later sign can bring into use.
    parse_option("-fd");
    parse_option("-a0.1");
    EXPECT_EQ(Options & DISKWRITE, 0u);
    EXPECT_EQ(OutputFormat, 'd');
    // The comparison is exact, so the text must be parsed to the same double as the literal 0.1; a
    // value rounded to float would fail.
    EXPECT_EQ(Antialias_Threshold, 0.1);
    parse_option("+fR");
    EXPECT_EQ(OutputFormat, 'r');
    EXPECT_NE(Options & DISKWRITE, 0u);
}

TEST_F(OptionWords, CaseSensitivity)
{
    // The letter after t decides and the sign does not matter: y gives 0, n gives 1, and another
    // letter or none gives 2.
    const struct {
        const char *Word;
        int Flag;
    } cases[] = {{"+ty", 0}, {"-tY", 0}, {"+tn", 1}, {"+tN", 1}, {"+to", 2}, {"+t", 2}, {"+tq", 2}};
    for (const auto &c : cases) {
        // No case expects -1, so a word that left the flag alone would fail instead of passing on
        // the value of the previous case.
        Case_Sensitive_Flag = -1;
        parse_option(c.Word);
        EXPECT_EQ(Case_Sensitive_Flag, c.Flag) << c.Word;
    }
}

TEST_F(OptionWords, InvalidOptionIsReportedAndChangesNothing)
{
    // Frames and the clock take only their own forms: the report shows
    // that the values set here stay.
    parse_option("+n4:1-2");
    // Both values differ from the defaults, so a bad word that reset them would show in the report
    // as surely as one that changed them.
    parse_option("+k0.5");
    // A frame count must be a plain number of at least 1 that fits an int, with no blank or second
    // sign. A range needs both ends in rising order and below the count, so +n5:0-5 is refused
    // because the last frame is 4. The clock must be finite, which rules out 1e999 since it
    // overflows to infinity. A bare +n is an error, although -n and +k alone are accepted.
    const char *words[] = {
        "+y", "-1w320", "+", "+?",
        "+n", "+n0", "+n5:3-2", "+n5:0-5", "+n5:", "+n5:1", "+n5:1-", "+n5x", "+n-1", "+n 5", "+n+5",
        "+n99999999999", "+kinf", "+k-nan", "+k1e999",
    };
    std::string before = Printed_Options();
    EXPECT_NE(before.find("+k0.5 +n4:1-2 "), std::string::npos) << before;
    for (const char *w : words) {
        testing::internal::CaptureStderr();
        parse_option(w);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string("\nInvalid option: ") + w + "\n\n");
    }
    EXPECT_EQ(Printed_Options(), before);
}

TEST_F(OptionWords, LongNamesAreCutTo150Characters)
{
    // The limit counts the name without its +i or +o: of these 200 characters the first 150 are
    // kept.
    std::string name(200, 'n');
    parse_option(("+i" + name).c_str());
    parse_option(("+o" + name).c_str());
    EXPECT_EQ(Input_File_Name, name.substr(0, 150));
    EXPECT_EQ(Output_File_Name, name.substr(0, 150));
}

TEST_F(OptionWords, AtMostTenLibraryPaths)
{
    // The loop fills the list up to MAX_LIBRARIES, while the checks spell out 10, so a change of
    // the constant shows up here.
    for (int i = 0; i < MAX_LIBRARIES; i++)
        parse_option(("+l" + std::to_string(i)).c_str());
    EXPECT_EQ(Library_Path_Index, 10);
    Expect_Fatal([] { parse_option("+lmore"); }, "Too many library directories specified\n", 1, false);
    EXPECT_EQ(Library_Paths.size(), 10u);
}

TEST_F(OptionWords, ReadOptionsSplitsWordsAtWhiteSpace)
{
    // Display is switched on first so that the -d in the text has something to clear.
    parse_option("+d");
    read_options("  +w320   -d\n");
    EXPECT_EQ(Frame.Screen_Width, 320);
    EXPECT_EQ(Options & DISPLAY, 0u);
    // Tab, carriage return, newline, vertical tab and form feed each have to separate words just
    // as a blank does.
    read_options("\t+h7\r\n\v-q2\f+e3");
    EXPECT_EQ(Frame.Screen_Height, 7);
    EXPECT_EQ(Quality, 2);
    EXPECT_EQ(Last_Line, 3);
    // Nothing is checked after these calls: they only have to return, because text without a word
    // is no error.
    read_options("");
    read_options("   ");
}

TEST_F(OptionWords, ReadOptionsRejectsAStrayCharacter)
{
    // Every word must begin with + or -. The message gives the offending character and its code,
    // 119 for w.
    Expect_Fatal([] { read_options("w320"); }, "\nBad default file format.  Offending char: (w), val: 119.\n", 1, false);
    // A sign inside a word is part of it; the stray character is the one
    // after the blank.
    Expect_Fatal([] { read_options("+w3-2 x"); }, "\nBad default file format.  Offending char: (x), val: 120.\n", 1,
                 false);
}

TEST_F(OptionWords, ReadOptionsCutsWordsTo79Characters)
{
    std::string name(100, 'x');
    read_options(("+i" + name + " +w5").c_str());
    // The limit of 79 counts the whole word, so +i takes two and 77 characters of the name remain.
    // The rest of the word is skipped; read as a new word, its x would be a stray character.
    EXPECT_EQ(Input_File_Name, name.substr(0, 77));
    EXPECT_EQ(Frame.Screen_Width, 5);
}

// Runs in a fresh directory that is also the current one.
class OptionFiles : public OptionWords {
  protected:
    // The current folder belongs to the whole process, so the old one is saved before the change.
    // After it, the tests can use bare file names.
    void SetUp() override
    {
        OptionWords::SetUp();
        Old_Dir = std::filesystem::current_path();
        std::filesystem::current_path(Dir.Path);
    }
    // This runs before the members are destroyed, so the process has left the temporary folder by
    // the time Dir goes away.
    void TearDown() override
    {
        std::filesystem::current_path(Old_Dir);
        OptionWords::TearDown();
    }
    Temp_Dir Dir;
    std::filesystem::path Old_Dir;
};

TEST_F(OptionFiles, OneOptionsFile)
{
    // The words are spread over lines with an empty one between them, so the width and height are
    // both right only if reading goes on past the empty line.
    Write_File("opts", "+w320\n\n  -d +h200");
    parse_option("+d");
    parse_file_name("opts");
    EXPECT_EQ(Frame.Screen_Width, 320);
    EXPECT_EQ(Frame.Screen_Height, 200);
    EXPECT_EQ(Options & DISPLAY, 0u);
    // The second call fails although it names the same file: it is the number of names that is
    // limited, not the number of different files.
    Expect_Fatal([] { parse_file_name("opts"); }, "\nOnly 1 file names are allowed in a command line.", 1, false);
}

TEST_F(OptionFiles, MissingOptionsFileIsIgnored)
{
    testing::internal::CaptureStderr();
    parse_file_name("no-such-file");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // The missing file still counts, so it uses up the one file name allowed.
    EXPECT_EQ(Number_Of_Files, 1);
}

TEST_F(OptionFiles, LongLinesAreReadWhole)
{
    // The line comes to 10 x 4 + 50 x 5 = 290 characters. The last word wins, so a width of 59
    // shows that the end of the line was reached.
    std::string line;
    for (int i = 0; i < 60; i++)
        line += "+w" + std::to_string(i) + " ";
    Write_File("opts", line + "\n");
    parse_file_name("opts");
    EXPECT_EQ(Frame.Screen_Width, 59);
}

// Reads from the current position to the end. The file must be open, so a null result of
// Locate_File is compared directly and not passed here.
std::string Contents(const File_Ptr &f)
{
    std::string s;
    // c is an int so that EOF stays distinct from a byte of value 255.
    for (int c; (c = std::fgetc(f.get())) != EOF;)
        s += static_cast<char>(c);
    return s;
}

TEST_F(OptionFiles, LocateFileSearchesTheLibraryPathsInOrder)
{
    std::filesystem::create_directories("one");
    std::filesystem::create_directories("two");
    Write_File("here", "cwd");
    Write_File("one/here", "one");
    Write_File("one/a", "one");
    Write_File("two/a", "two");
    Write_File("two/b", "two");
    // One path is relative and has no slash at its end, the other is absolute and has one; names
    // must be joined correctly to both.
    parse_option("+lone");
    parse_option(("+l" + (Dir.Path / "two/").string()).c_str());
    // Each file holds the name of its folder, so the contents tell which copy was opened: the
    // current folder comes first, then one, then two.
    EXPECT_EQ(Contents(Locate_File("here", "r")), "cwd");
    EXPECT_EQ(Contents(Locate_File("a", "r")), "one");
    EXPECT_EQ(Contents(Locate_File("b", "rb")), "two");
    EXPECT_EQ(Locate_File("c", "r"), nullptr);
    // A directory of that name is passed over like a missing file.
    std::filesystem::create_directories("d");
    Write_File("two/d", "two");
    EXPECT_EQ(Contents(Locate_File("d", "r")), "two");
    // Here the name belongs to a folder and no library path holds a file called one, so the search
    // ends with nothing.
    EXPECT_EQ(Locate_File("one", "r"), nullptr);
}

TEST_F(OptionFiles, LocateFileSkipsJoinedNamesOver151Characters)
{
    // 146 + '/' + "name" is 151 characters; one more does not fit.
    std::string fits(146, 'd'), too_long(147, 'e');
    // Each folder's file holds the folder's own letter, d for the path that fits and e for the one
    // that is too long.
    for (const std::string &dir : {fits, too_long}) {
        std::filesystem::create_directories(dir);
        Write_File(dir + "/name", dir.substr(0, 1));
        parse_option(("+l" + dir).c_str());
    }
    EXPECT_EQ(Contents(Locate_File("name", "r")), "d");
    // With the first path gone only the overlong one is left. Its file does exist, so the null
    // result shows that the length ruled it out.
    Library_Paths.erase(Library_Paths.begin());
    EXPECT_EQ(Locate_File("name", "r"), nullptr);
}

// usage ends the program instead of returning, so its text is checked through Expect_Fatal. A
// change to the help text has to be made here as well.
TEST(Usage, PrintsTheOptionsAndEnds)
{
    Expect_Fatal([] { usage(); },
                 "\nUsage:"
                 "\n   trace  [+/-] Option1 [+/-] Option2"
                 "\n"
                 "\n Options:"
                 "\n    t  = CASE SENSITIVE y = yes(old style) n=no o=opt(default)"
                 "\n    dxy = display in format x, using palette option y"
                 "\n    vx  = verbose in format x"
                 "\n    p  = prompt exit"
                 "\n    x  = enable early exit by key hit"
                 "\n    fx = write output file in format x"
                 "\n         ft - Uncompressed Targa-24  fd - Halvo/QRT Dump  fr - 3 Raw Files"
                 "\n    a  = perform antialiasing"
                 "\n    c  = continue aborted trace"
                 "\n    qx = image quality 0=rough, 9=full"
                 "\n    lxxx = library path prefix"
                 "\n    wxxx = width of the screen"
                 "\n    hxxx = height of the screen"
                 "\n    sxxx = start at line number xxx"
                 "\n    exxx = end at line number xxx"
                 "\n    bxxx = Use xxx kilobytes for output file buffer space"
                 "\n    ifilename = input file name"
                 "\n    ofilename = output file name"
                 "\n",
                 1, false);
}

} // namespace
