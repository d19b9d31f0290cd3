#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "driver/input_limit.h"
#include "language/parse.h"
#include "language/scene_files.h"
#include "language/tokenize.h"

namespace {

std::string Word_Of(int id)
{
    for (const Reserved_Word_Type &w : Reserved_Words)
        if (w.Token_Number == id)
            return w.Token_Name;
    return "?";
}

// The token of the first entry of the table with this name.
int Token_Of(const std::string &name)
{
    for (const Reserved_Word_Type &w : Reserved_Words)
        if (name == w.Token_Name)
            return w.Token_Number;
    return -1;
}

// One token as "WORD@line", "FLOAT 1.5@line", "IDENTIFIER name#n@line" or
// "STRING text@line".
std::string Describe()
{
    std::string s;
    char buf[64];
    switch (Token.Token_Id) {
    case FLOAT_TOKEN:
        std::snprintf(buf, sizeof buf, "FLOAT %g", Token.Value);
        s = buf;
        break;
    case IDENTIFIER_TOKEN:
        s = "IDENTIFIER " + std::string(Token.Text) + "#" + std::to_string(Token.Symbol_Number);
        break;
    case STRING_TOKEN:
        s = "STRING " + std::string(Token.Text);
        break;
    default:
        s = Word_Of(Token.Token_Id);
    }
    return s + "@" + std::to_string(Token.Line_Number);
}

class Tokenizer : public Scene_Files {
protected:
    std::vector<std::string> Seen;

    // Every token of the scene up to End of File (not included).
    Outcome Tokenize(const std::string &text, const std::string &name = "scene.dat")
    {
        Write(name, text);
        Seen.clear();
        return Run_Capturing([&] {
            Initialize_Tokenizer(name.c_str());
            for (int guard = 0; guard < 200000; guard++) {
                Get_Token();
                if (Token.Token_Id == END_OF_FILE_TOKEN)
                    break;
                Seen.push_back(Describe());
            }
        });
    }
};

using Tokens = std::vector<std::string>;

TEST_F(Tokenizer, TokenStreams)
{
    struct Case {
        const char *Text;
        Tokens Expected;
    } cases[] = {
        {"", {}},
        {" \t\v\f\r\n  {only} /* comments */ // here\n", {}},
        // Reserved words match without regard to case in the default mode.
        {"SPHERE sphere SpHeRe\n", {"SPHERE@0", "SPHERE@0", "SPHERE@0"}},
        {"COLOUR COLOR END_COLOUR_MAP\n", {"COLOR@0", "COLOR@0", "END_COLOR_MAP@0"}},
        {"USE_COLOUR USE_COLOR\n", {"USE_COLOUR@0", "USE_COLOR@0"}},
        // Identifiers: numbered in order of first appearance, exact match.
        {"b a b B _x9\n",
         {"IDENTIFIER b#1@0", "IDENTIFIER a#2@0", "IDENTIFIER b#1@0", "IDENTIFIER B#3@0", "IDENTIFIER _x9#4@0"}},
        // Numbers: no sign, no leading point, no "+" in the exponent, the
        // longest number at the front of the text.
        {"12 1e+5 2e3-4 1e 7E2 3.25e-1\n",
         {"FLOAT 12@0", "FLOAT 1@0", "+@0", "FLOAT 5@0", "FLOAT 2000@0", "FLOAT 1@0",
          "FLOAT 700@0", "FLOAT 0.325@0"}},
        {"-1 <1 2 3>\n", {"-@0", "FLOAT 1@0", "<@0", "FLOAT 1@0", "FLOAT 2@0", "FLOAT 3@0", ">@0"}},
        {"! $ % & ' ( ) * + , - / : < = > ? @ [ \\ ] ^ ` | ~\n",
         {"!@0", "$@0", "%@0", "&@0", "'@0", "(@0", ")@0", "*@0", "+@0", ",@0", "-@0", "/@0", ":@0",
          "<@0", "=@0", ">@0", "?@0", "@@0", "[@0", "\\@0", "]@0", "^@0", "`@0", "|@0", "~@0"}},
        {"a#b;c\x1a\r\n", {"IDENTIFIER a#1@0", "IDENTIFIER b#2@0", "IDENTIFIER c#3@0"}},
        // A word or number ends at the first character that cannot continue it.
        {"abc<1>\n", {"IDENTIFIER abc#1@0", "<@0", "FLOAT 1@0", ">@0"}},
        // Line breaks in a string stay in it and are not counted.
        {"\"a b\nc\" x\ny\n", {"STRING a b\nc@0", "IDENTIFIER x#1@0", "IDENTIFIER y#2@1"}},
        {"\"\" \"{not a comment}\"\n", {"STRING @0", "STRING {not a comment}@0"}},
        // Brace comments nest; C comments do not; "**/" closes one.
        {"{ a { b } c } X\n", {"IDENTIFIER X#1@0"}},
        {"/* a /* b */ X\n", {"IDENTIFIER X#1@0"}},
        {"/***/X /* * / */Y\n", {"IDENTIFIER X#1@0", "IDENTIFIER Y#2@0"}},
        {"a/b\n", {"IDENTIFIER a#1@0", "/@0", "IDENTIFIER b#2@0"}},
        // Line breaks are counted in every kind of comment.
        {"{\n\n}/*\n*/\n// x\nZ\n", {"IDENTIFIER Z#1@5"}},
        // A line comment on the last line needs no line break.
        {"A // last", {"IDENTIFIER A#1@0"}},
        // The directives switch the mode and make no token.
        {"CASE_SENSITIVE_YES sphere SPHERE Sphere\n",
         {"IDENTIFIER sphere#1@0", "SPHERE@0", "IDENTIFIER Sphere#2@0"}},
        {"case_Sensitive_no Foo FOO foo sphere\n",
         {"IDENTIFIER Foo#1@0", "IDENTIFIER FOO#1@0", "IDENTIFIER foo#1@0", "SPHERE@0"}},
        // Back to the default: exact identifiers again, the first spelling
        // of each stays the one a case-blind search finds.
        {"ab AB CASE_SENSITIVE_NO Ab CASE_SENSITIVE_OPT Ab\n",
         {"IDENTIFIER ab#1@0", "IDENTIFIER AB#2@0", "IDENTIFIER Ab#1@0", "IDENTIFIER Ab#3@0"}},
    };
    for (const Case &c : cases) {
        Reset_Globals();
        Library_Paths = {Dir.string()};
        Outcome o = Tokenize(c.Text);
        EXPECT_FALSE(o.Fatal) << c.Text << o.Err;
        EXPECT_EQ(o.Err, "") << c.Text;
        EXPECT_EQ(Seen, c.Expected) << c.Text;
    }
}

TEST_F(Tokenizer, CaseModeOptionSetsTheStartingMode)
{
    Case_Sensitive_Flag = 0;
    Tokenize("sphere SPHERE\n");
    EXPECT_EQ(Seen, (Tokens{"IDENTIFIER sphere#1@0", "SPHERE@0"}));
    Case_Sensitive_Flag = 1;
    Tokenize("x X\n");
    EXPECT_EQ(Seen, (Tokens{"IDENTIFIER x#1@0", "IDENTIFIER X#1@0"}));
    // The names of the token kinds are reserved words, never identifiers.
    Case_Sensitive_Flag = 2;
    Tokenize("float Identifier STRING\n");
    EXPECT_EQ(Number_Of_Symbols(), 0);
}

// Every word of the table reads as the token of its first entry, in lower
// case too; the word with a letter more or less, or its first letter
// replaced, is an identifier (unless that is a word of the table as well).
TEST_F(Tokenizer, EveryReservedWordAndNoNeighbourOfIt)
{
    auto reserved = [](const std::string &word) {
        for (const Reserved_Word_Type &w : Reserved_Words)
            if (word == w.Token_Name)
                return true;
        return false;
    };
    // Words of letters, digits and '_' that start with no digit; INCLUDE
    // and the case directives make no token of their own.
    auto is_word = [](const char *name) {
        if (std::isdigit(static_cast<unsigned char>(name[0])) || std::strcmp(name, "INCLUDE") == 0 ||
            std::strncmp(name, "CASE_SENSITIVE_", 15) == 0)
            return false;
        for (const char *p = name; *p != '\0'; p++)
            if (!std::isalnum(static_cast<unsigned char>(*p)) && *p != '_')
                return false;
        return *name != '\0';
    };
    std::string text;
    Tokens expected;
    for (const Reserved_Word_Type &w : Reserved_Words) {
        // The names of the token kinds are described as their kinds.
        if (!is_word(w.Token_Name) || w.Token_Number == FLOAT_TOKEN || w.Token_Number == IDENTIFIER_TOKEN ||
            w.Token_Number == STRING_TOKEN)
            continue;
        std::string word = w.Token_Name, lower = word;
        for (char &c : lower)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        // The expected name is that of the first entry with this number.
        text += word + " " + lower + " ";
        expected.push_back(Word_Of(Token_Of(word)) + "@0");
        expected.push_back(Word_Of(Token_Of(word)) + "@0");
    }
    Reset_Globals();
    Library_Paths = {Dir.string()};
    Outcome o = Tokenize(text + "\n");
    EXPECT_FALSE(o.Fatal) << o.Err;
    ASSERT_EQ(Seen.size(), expected.size());
    for (size_t i = 0; i < Seen.size(); i++)
        EXPECT_EQ(Seen[i], expected[i]);

    int identifiers = 0;
    text.clear();
    for (const Reserved_Word_Type &w : Reserved_Words) {
        if (!is_word(w.Token_Name))
            continue;
        std::string word = w.Token_Name;
        for (std::string near : {word + "X", word.substr(0, word.size() - 1), "Q" + word.substr(1)}) {
            if (near.empty() || reserved(near) || !is_word(near.c_str()))
                continue;
            text += near + " ";
            identifiers++;
        }
    }
    Reset_Globals();
    Library_Paths = {Dir.string()};
    o = Tokenize(text + "\n");
    EXPECT_FALSE(o.Fatal) << o.Err;
    ASSERT_EQ(int(Seen.size()), identifiers);
    for (const std::string &t : Seen)
        EXPECT_EQ(t.rfind("IDENTIFIER ", 0), 0u) << t;
}

// Reported with the file and line reached, then skipped.
TEST_F(Tokenizer, IllegalCharactersAreReportedAndSkipped)
{
    Outcome o = Tokenize("a .\n}5 \x01\xe9\x7f b\n1.5.3\n");
    EXPECT_FALSE(o.Fatal);
    EXPECT_EQ(Seen, (Tokens{"IDENTIFIER a#1@0", "FLOAT 5@1", "IDENTIFIER b#2@1", "FLOAT 1.5@2", "FLOAT 3@2"}));
    EXPECT_EQ(o.Err, "Error in scene.dat line 0\nIllegal character in input file, value is 2e\n"
                     "Error in scene.dat line 1\nIllegal character in input file, value is 7d\n"
                     "Error in scene.dat line 1\nIllegal character in input file, value is 01\n"
                     "Error in scene.dat line 1\nIllegal character in input file, value is e9\n"
                     "Error in scene.dat line 1\nIllegal character in input file, value is 7f\n"
                     "Error in scene.dat line 2\nIllegal character in input file, value is 2e\n");
}

TEST_F(Tokenizer, FatalErrorsGiveTheirMessageAtThePlaceReached)
{
    const std::string w39(39, 'w'), w40(40, 'w');
    struct Case {
        std::string Text;
        std::string Err;
    } cases[] = {
        {"SPHERE", "Error in scene.dat line 0\nUnexpected end of file\n\n"},
        {"a\n\n1.5", "Error in scene.dat line 2\nUnexpected end of file\n\n"},
        {"{ a\n", "Error in scene.dat line 1\nNo '}' closing comment found\n\n"},
        {"{ a { b } c\n\n", "Error in scene.dat line 2\nNo '}' closing comment found\n\n"},
        {"/* a\n*", "Error in scene.dat line 1\nNo C style closing comment found\n\n"},
        {"\"abc\n", "Error in scene.dat line 0\nNo end quote for string\n\n"},
        {w40 + " ", "Error in scene.dat line 0\nString too long\n\n"},
        {w40 + "www ", "Error in scene.dat line 0\nString too long\n\n"},
        {"\"" + w40 + "\"", "Error in scene.dat line 0\nString too long\n\n"},
        {std::string(40, '1') + " ", "Error in scene.dat line 0\nString too long\n\n"},
        // Far longer than the buffer: stopped at its 41st character.
        {std::string(5000, 'x'), "Error in scene.dat line 0\nString too long\n\n"},
        {"\n\nINCLUDE x ", "Error in scene.dat line 2\nExpecting a string after INCLUDE\n\n\n"},
        {"INCLUDE ", "Error in scene.dat line 0\nExpecting a string after INCLUDE\n\n\n"},
        {"INCLUDE \"missing.inc\"\n", "Cannot open include file: missing.inc\n"},
        {"INCLUDE \"" + w40 + "\"\n", "Error in scene.dat line 0\nString too long\n\n"},
    };
    for (const Case &c : cases) {
        Outcome o = Tokenize(c.Text);
        EXPECT_TRUE(o.Fatal) << c.Text;
        EXPECT_EQ(o.Exit_Code, 1) << c.Text;
        EXPECT_EQ(o.Err, c.Err) << c.Text;
    }
    // 39 characters fit.
    Outcome o = Tokenize(w39 + " \"" + w39 + "\"\n");
    EXPECT_FALSE(o.Fatal) << o.Err;
    EXPECT_EQ(Seen, (Tokens{"IDENTIFIER " + w39 + "#1@0", "STRING " + w39 + "@0"}));
}

TEST_F(Tokenizer, MissingSceneFile)
{
    Outcome o = Run_Capturing([] { Initialize_Tokenizer("no_such_scene.dat"); });
    EXPECT_TRUE(o.Fatal);
    EXPECT_EQ(o.Exit_Code, 1);
    EXPECT_EQ(o.Err, "Cannot open input file\n");
}

// An included file's tokens continue the stream in place of the INCLUDE;
// each file counts its own lines, and the including file's count goes on
// where it was.
TEST_F(Tokenizer, IncludedFilesContinueTheStream)
{
    Write("one.inc", "A\nINCLUDE \"two.inc\" B\n");
    Write("two.inc", "\nC");
    std::vector<std::string> files;
    Write("scene.dat", "X\n<INCLUDE \"one.inc\">\nY\n");
    // Every token with the file it came from.
    auto read_scene = [&] {
        Seen.clear();
        files.clear();
        return Run_Capturing([&] {
            Initialize_Tokenizer("scene.dat");
            for (;;) {
                Get_Token();
                if (Token.Token_Id == END_OF_FILE_TOKEN)
                    break;
                Seen.push_back(Describe());
                files.push_back(Token.File_Name);
            }
        });
    };
    Outcome o = read_scene();
    // "C" at the very end of two.inc is followed by no character at all.
    EXPECT_TRUE(o.Fatal);
    EXPECT_EQ(o.Err, "Error in two.inc line 1\nUnexpected end of file\n\n");

    Write("two.inc", "\nC\n");
    o = read_scene();
    EXPECT_FALSE(o.Fatal) << o.Err;
    EXPECT_EQ(Seen, (Tokens{"IDENTIFIER X#1@0", "<@1", "IDENTIFIER A#2@0", "IDENTIFIER C#3@1", "IDENTIFIER B#4@1",
                            ">@1", "IDENTIFIER Y#5@2"}));
    EXPECT_EQ(files, (std::vector<std::string>{"scene.dat", "scene.dat", "one.inc", "two.inc", "one.inc",
                                               "scene.dat", "scene.dat"}));
    EXPECT_EQ(o.Out, "\n"); // one line break at the end of the main file
}

// A scene or include that goes on past the largest a real one can be (an
// endless device, or a file that big) is an error where the reading
// reached it, not a read that never ends. The limit is lowered here.
TEST_F(Tokenizer, EndlessOrHugeFilesAreErrors)
{
    Lower_Input_Limit limit(1 << 20);
    const std::string too_large = "File too large: more than 1048576 bytes read without an end\n\n";
    Write("long.dat", "{" + std::string(3 << 19, ' ') + "}\n");
    Write("include.dat", "X\nINCLUDE \"/dev/zero\"\n");
    const struct {
        const char *Scene, *Err;
    } cases[] = {
        {"/dev/zero", "Error in /dev/zero line 0\n"},
        {"include.dat", "Error in /dev/zero line 0\n"},
        {"long.dat", "Error in long.dat line 0\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Scene);
        Outcome o = Run_Capturing([&] {
            Initialize_Tokenizer(c.Scene);
            for (int guard = 0; guard < 100; guard++)
                Get_Token();
        });
        EXPECT_TRUE(o.Fatal);
        EXPECT_EQ(o.Exit_Code, 1);
        EXPECT_TRUE(o.Err.ends_with(std::string(c.Err) + too_large)) << o.Err.substr(0, 300);
    }
}

TEST_F(Tokenizer, NineNestedIncludesAndNoMore)
{
    // level k includes level k+1; the main file includes level 1.
    for (int k = 1; k <= 10; k++)
        Write("n" + std::to_string(k) + ".inc",
              "\nL" + std::to_string(k) + " INCLUDE \"n" + std::to_string(k + 1) + ".inc\"\n");
    Write("n10.inc", "\nL10\n");
    Write("n9.inc", "\nL9\n");
    Outcome o = Tokenize("INCLUDE \"n1.inc\" END\n");
    EXPECT_FALSE(o.Fatal) << o.Err;
    ASSERT_EQ(Seen.size(), 10u);
    EXPECT_EQ(Seen[8], "IDENTIFIER L9#9@1");
    EXPECT_EQ(Seen[9], "IDENTIFIER END#10@0");

    Write("n9.inc", "\nL9 INCLUDE \"n10.inc\"\n");
    o = Tokenize("INCLUDE \"n1.inc\" END\n");
    EXPECT_TRUE(o.Fatal);
    EXPECT_EQ(o.Err, "Error in n9.inc line 1\nToo many nested include files\n\n\n");
}

TEST_F(Tokenizer, EndOfFileRepeatsAndUngetReturnsTheSameToken)
{
    Outcome o = Tokenize("", "empty.dat");
    EXPECT_FALSE(o.Fatal);
    o = Run_Capturing([] {
        Get_Token();
        EXPECT_EQ(Token.Token_Id, END_OF_FILE_TOKEN);
        EXPECT_TRUE(Token.At_End);
        EXPECT_EQ(std::string(Token.File_Name), "empty.dat");
    });
    EXPECT_EQ(o.Out, ""); // the line break is written once

    Write("scene.dat", "abc 2.5 x\n");
    Run_Capturing([] {
        Initialize_Tokenizer("scene.dat");
        Get_Token();
        Get_Token();
        Unget_Token();
        Unget_Token(); // one token of push-back: the same as one call
        Get_Token();
        EXPECT_EQ(Token.Token_Id, FLOAT_TOKEN);
        EXPECT_EQ(Token.Value, 2.5);
        EXPECT_EQ(std::string(Token.Text), "2.5");
        Get_Token();
        EXPECT_EQ(Token.Token_Id, IDENTIFIER_TOKEN);
        EXPECT_EQ(Token.Symbol_Number, 2);
        Unget_Token();
        Get_Token();
        EXPECT_EQ(Token.Symbol_Number, 2);
        EXPECT_EQ(std::string(Token.Text), "x");
    });
}

// Numbers are read without strtod where that is exact; every value must
// still be the very double strtod gives for the same text, also for numbers
// (and the words between them) that straddle the blocks the file is read
// in.
TEST_F(Tokenizer, NumbersHaveStrtodsValues)
{
    const std::vector<std::string> numbers = {
        "0", "7", "0.1", "0.3", "1.7976931348623157", "123456789012345", "1234567890123456",
        "12345678901234567890", "0.000000000000000000001", "0.0000000000000000000001",
        "0.00000000000000000000001", "3.1415926535897932384626", "10.00000", "000012.50",
        "9007199254740993", "2.5e-3", "1e22", "1e23", "4.9e-324", "0.", "1.e5", "5e",
        // Zeros before the first other digit are not significant, after it they are.
        "0000000000000000001", "0.0000001234567890123456", "1234567890.12345", "1234567890.123456",
        "100000000000000.5", "0.000000000000000000000"};
    std::string text;
    // The numbers again and again, past the end of the first read block.
    const int rounds = 3000;
    for (int r = 0; r < rounds; r++) {
        for (const std::string &n : numbers)
            text += n + " sphere Some_name_9 ";
        text += "\n";
    }
    ASSERT_GT(text.size(), size_t(1) << 17);
    Write("scene.dat", text);
    // Failures are gathered here: the tokenizer's output is captured.
    std::vector<std::string> wrong;
    Outcome o = Run_Capturing([&] {
        Initialize_Tokenizer("scene.dat");
        for (int r = 0; r < rounds && wrong.empty(); r++)
            for (const std::string &n : numbers) {
                Get_Token();
                double expected = std::strtod(n.c_str(), nullptr);
                if (Token.Token_Id != FLOAT_TOKEN || std::memcmp(&Token.Value, &expected, sizeof expected) != 0 ||
                    Token.Line_Number != r)
                    wrong.push_back(n + " in round " + std::to_string(r));
                Get_Token();
                if (Token.Token_Id != SPHERE_TOKEN)
                    wrong.push_back("no SPHERE after " + n + " in round " + std::to_string(r));
                Get_Token();
                if (Token.Token_Id != IDENTIFIER_TOKEN || Token.Symbol_Number != 1 ||
                    std::string(Token.Text) != "Some_name_9")
                    wrong.push_back("no name after " + n + " in round " + std::to_string(r));
            }
        Get_Token();
        if (Token.Token_Id != END_OF_FILE_TOKEN)
            wrong.push_back("no end after the numbers");
    });
    EXPECT_FALSE(o.Fatal) << o.Err;
    EXPECT_EQ(wrong, std::vector<std::string>{});
}

TEST_F(Tokenizer, FourHundredNinetyNineIdentifiersFit)
{
    std::string text;
    for (int i = 1; i <= 499; i++)
        text += "v" + std::to_string(i) + " ";
    Outcome o = Tokenize(text + "v1\n");
    EXPECT_FALSE(o.Fatal) << o.Err;
    EXPECT_EQ(Number_Of_Symbols(), 499);
    EXPECT_EQ(Seen.back(), "IDENTIFIER v1#1@0");
    EXPECT_EQ(Symbol_Name(499), "v499");

    o = Tokenize(text + "one_more\n");
    EXPECT_TRUE(o.Fatal);
    EXPECT_EQ(o.Err, "\nToo many symbols\n");
}

// A dot for every 1001 tokens delivered, a line break after 79 dots;
// tokens given again after Unget_Token do not count.
TEST_F(Tokenizer, ProgressDots)
{
    std::string text;
    for (int i = 0; i < 1001 * 79; i++)
        text += "<";
    Write("scene.dat", text + "\n");
    std::string after_1000, after_1001;
    Outcome o = Run_Capturing([&] {
        Initialize_Tokenizer("scene.dat");
        for (int i = 0; i < 1000; i++) {
            Get_Token();
            Unget_Token();
            Get_Token();
        }
        std::fflush(stderr);
        after_1000 = testing::internal::GetCapturedStderr();
        testing::internal::CaptureStderr();
        Get_Token();
        after_1001 = testing::internal::GetCapturedStderr();
        testing::internal::CaptureStderr();
        while (Token.Token_Id != END_OF_FILE_TOKEN)
            Get_Token();
    });
    EXPECT_EQ(after_1000, "");
    EXPECT_EQ(after_1001, ".");
    EXPECT_EQ(o.Err, std::string(78, '.') + "\n");
}

} // namespace
