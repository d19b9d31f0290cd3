/*
 * Parses option words into the program's global settings and finds files along the library paths.
 * Text from the defaults file, an options file or the environment goes through read_options, which
 * cuts it into words for parse_option; the globals set there are what Print_Options reports. A
 * later word overwrites an earlier one, so the order of the sources decides which setting wins,
 * while library paths add up. Locate_File tries those paths in the order they were given, so they
 * must be in place before the first search.
 */
#include "driver/options.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <filesystem>
#include <new>
#include <string>

#include "driver/animation.h"
#include "driver/console.h"
#include "driver/error.h"
#include "driver/globals.h"
#include "scene/frame.h"

namespace {

// Reads a decimal integer the way "%d" does (leading white space, optional
// sign); values beyond int are clamped instead of wrapping. Without a number
// value keeps what it held.
bool Read_Int(const char *text, int &value)
{
    char *end;
    errno = 0;
    // strtol stops at the limits of long, and the two tests below bring the result into int:
    // "99999999999" becomes 2147483647. Text after the digits is ignored, so "320x" reads as 320.
    long v = std::strtol(text, &end, 10);
    if (end == text)
        return false;
    if (v > INT_MAX)
        v = INT_MAX;
    if (v < INT_MIN)
        v = INT_MIN;
    value = static_cast<int>(v);
    return true;
}

// Like Read_Int, leaves value alone when there is no number. strtod also accepts "inf" and "nan",
// so callers that need a finite number must test for it themselves.
bool Read_Double(const char *text, double &value)
{
    char *end;
    double v = std::strtod(text, &end);
    if (end == text)
        return false;
    value = v;
    return true;
}

// Cuts a name longer than FILE_NAME_LENGTH without a message.
std::string Take_Name(const char *value)
{
    return std::string(value).substr(0, FILE_NAME_LENGTH);
}

// The cast to unsigned char is needed because toupper and tolower are undefined for negative
// values, which a plain char above 127 may have.
char Upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }
char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

void Set_Bit(unsigned bit, bool on)
{
    if (on)
        Options |= bit;
    else
        Options &= ~bit;
}

// Applies every line of an open options file. Lines are read whole, so a
// long line is never split in the middle of a word.
void Read_Option_Lines(std::FILE *f)
{
    std::string line;
    int c;
    do {
        c = std::fgetc(f);
        if (c == EOF || c == '\n') {
            // A last line without a newline is still applied, while the nothing that follows a
            // final newline is not. Since each line is passed on by itself, an option word cannot
            // run over a line end.
            if (c == '\n' || !line.empty())
                read_options(line.c_str());
            line.clear();
        } else {
            line.push_back(static_cast<char>(c));
        }
    } while (c != EOF);
}

void Invalid_Option(const char *word) { Console_Print(stderr, "\nInvalid option: %s\n\n", word); }

} // namespace

void parse_option(const char *word)
{
    // The long words come before the letter test below, which would reject them for the second
    // "-". They return early and so are not added to Option_Words.
    if (std::strcmp(word, "--band") == 0) {
        Band_Mode = true;
        // A count of 0 marks the plain form, whose lines come from +s and +e, and undoes an
        // earlier --band=K/N.
        Band_Count = 0;
        return;
    }
    if (std::strncmp(word, "--band=", 7) == 0) {
        // --band=K/N: band K (from 0) of N equal bands.
        int index, count;
        char end;
        // The extra %c catches trailing text: "1/4" fills two fields and passes, "1/4x" fills
        // three and is refused. "4/4" is refused too, as bands count from 0 and the last of four
        // is 3.
        if (std::sscanf(word + 7, "%d/%d%c", &index, &count, &end) == 2 && count > 0 && index >= 0 &&
            index < count) {
            Band_Mode = true;
            Band_Index = index;
            Band_Count = count;
        } else {
            Invalid_Option(word);
        }
        return;
    }
    // The empty word is tested first, so that word[1] is not read beyond its end. Past this point
    // word + 2 is at worst the terminator, and value is a valid, possibly empty, string.
    if (word[0] == '\0' || !std::isalpha(static_cast<unsigned char>(word[1]))) {
        Invalid_Option(word);
        return;
    }
    // Taken back below when the letter is no option.
    Option_Words.emplace_back(word);
    // The sign matters only to the letters that use set below; the others, such as w, h and q,
    // take their value with either sign.
    bool set = word[0] == '+';
    const char *value = word + 2;
    switch (Lower(word[1])) {
    case 'a':
        Set_Bit(ANTIALIAS, set);
        // "+a" alone switches anti-aliasing on and keeps the threshold that was there.
        Read_Double(value, Antialias_Threshold);
        break;
    case 'b':
        // Without a number the size already requested stands; either way
        // the buffer is at least 4096 bytes.
        if (int number; Read_Int(value, number)) {
            // The product is taken in long long because it can exceed int: 3000000 kilobytes would
            // be 3072000000 bytes and is held to 2147482624, the largest multiple of 1024 that
            // fits. A negative number counts as 0 and is then raised to the minimum: "+b2" asks
            // for 2048 and gets 4096.
            long long bytes = static_cast<long long>(number) * 1024;
            File_Buffer_Size = bytes > INT_MAX ? INT_MAX / 1024 * 1024 : static_cast<int>(bytes < 0 ? 0 : bytes);
        }
        if (File_Buffer_Size < 4096)
            File_Buffer_Size = 4096;
        break;
    case 'c':
        Set_Bit(CONTINUE_TRACE, set);
        break;
    case 'd':
        Set_Bit(DISPLAY, set);
        // Missing letters become '0', so "+d" gives '0' and '0'. The second character is looked at
        // only when there is a first.
        DisplayFormat = value[0] != '\0' ? Upper(value[0]) : '0';
        PaletteOption = value[0] != '\0' && value[1] != '\0' ? Upper(value[1]) : '0';
        break;
    case 'e':
        Read_Int(value, Last_Line);
        break;
    case 'f':
        Set_Bit(DISKWRITE, set);
        // Targa is the format when no letter follows. The format is stored for -f as well, though
        // nothing is written then.
        OutputFormat = value[0] != '\0' ? Lower(value[0]) : 't';
        break;
    case 'g':
        // +gG: output gamma G (above 0); -g: the linear bytes.
        if (double gamma = 1.0; set && !(Read_Double(value, gamma) && gamma > 0.0 && std::isfinite(gamma))) {
            Invalid_Option(word);
            Option_Words.pop_back();
        } else {
            Output_Gamma = gamma;
            Output_Gamma_Given = true;
        }
        break;
    case 'h':
        Read_Int(value, Frame.Screen_Height);
        break;
    case 'i':
        Input_File_Name = Take_Name(value);
        break;
    case 'j':
        // -j: one thread; +j and +j0: every CPU the process may use; +jN: N.
        Render_Threads_Given = true;
        // Reset first, so that "+j" after "+j4" means every CPU again. A number of 0 or below
        // leaves it at 0 too.
        Render_Threads = 0;
        if (!set)
            Render_Threads = 1;
        else if (int number; Read_Int(value, number) && number > 0)
            Render_Threads = number;
        break;
    case 'k':
        // The clock, applied with either sign; without a number it stays.
        if (double clock; Read_Double(value, clock)) {
            if (!std::isfinite(clock)) {
                Invalid_Option(word);
                return;
            }
            Clock_Value = clock;
        }
        Clock_Given = true;
        break;
    case 'l':
        // Library_Path_Index counts along with Library_Paths and holds it to MAX_LIBRARIES
        // entries.
        if (Library_Path_Index >= MAX_LIBRARIES) {
            Console_Print(stderr, "Too many library directories specified\n");
            Fatal(1);
        }
        try {
            Library_Paths.emplace_back(value);
        } catch (const std::bad_alloc &) {
            Console_Print(stderr, "Cannot allocate memory for library pathname\n");
            Fatal(1);
        }
        Library_Path_Index++;
        break;
    case 'n':
        // +nN or +nN:A-B; -n renders one picture again.
        if (!set)
            Frame_Count = 0;
        else if (!Read_Frame_Range(value))
            Invalid_Option(word);
        break;
    case 'o':
        Output_File_Name = Take_Name(value);
        break;
    case 'p':
        Set_Bit(PROMPTEXIT, set);
        break;
    case 'q':
        Read_Int(value, Quality);
        break;
    case 's':
        Read_Int(value, First_Line);
        break;
    case 't':
        // Only the first character counts, in either case; anything else, an absent value
        // included, selects 2.
        switch (Upper(value[0])) {
        case 'Y':
            Case_Sensitive_Flag = 0;
            break;
        case 'N':
            Case_Sensitive_Flag = 1;
            break;
        default:
            Case_Sensitive_Flag = 2;
        }
        break;
    case 'u':
        // The second flag records that the user chose, so that Print_Options reports the setting
        // only then.
        Use_Acceleration = set;
        Use_Acceleration_Given = true;
        break;
    case 'v':
        Set_Bit(VERBOSE, set);
        VerboseFormat = value[0] != '\0' ? Upper(value[0]) : '1';
        break;
    case 'w':
        Read_Int(value, Frame.Screen_Width);
        break;
    case 'x':
        Set_Bit(EXITENABLE, set);
        break;
    case 'z':
        Set_Bit(DEBUGGING, set);
        break;
    default:
        Invalid_Option(word);
        // Takes back the word added before the switch, so Option_Words does not keep an unknown
        // letter.
        Option_Words.pop_back();
    }
}

void read_options(const char *text)
{
    char word[MAX_OPTION_WORD + 1];
    int length = 0;
    bool in_word = false;
    // The loop has no end test of its own because the terminator must be seen first: it closes a
    // word that reaches the end of the text, and only then does the loop break.
    for (const char *p = text;; p++) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (in_word) {
            // Only white space or the end closes a word. A sign inside one is an ordinary
            // character, so "-w320+h200" is a single word and a value such as "-5" can follow its
            // letter.
            if (c == '\0' || std::isspace(c)) {
                word[length] = '\0';
                parse_option(word);
                // Characters beyond MAX_OPTION_WORD are dropped, but the word still runs to its
                // white space, so its tail is not taken for a new one.
                in_word = false;
            } else if (length < MAX_OPTION_WORD) {
                word[length++] = static_cast<char>(c);
            }
        } else if (c == '+' || c == '-') {
            word[0] = static_cast<char>(c);
            length = 1;
            in_word = true;
        } else if (c != '\0' && !std::isspace(c)) {
            Console_Print(stderr, "\nBad default file format.  Offending char: (%c), val: %d.\n", c, c);
            Fatal(1);
        }
        if (c == '\0')
            break;
    }
}

void get_defaults()
{
    // A missing defaults file is no error. The environment is read second, so its settings replace
    // those of the file.
    if (std::FILE *f = std::fopen("tavix.def", "r")) {
        File_Ptr owner(f);
        Read_Option_Lines(f);
    }
    if (const char *env = std::getenv("TAVIXOPT"))
        read_options(env);
}

bool parse_file_name(const char *name)
{
    // Counted before the open, so a name that could not be opened uses up the one allowed.
    if (++Number_Of_Files > 1) {
        Console_Print(stderr, "\nOnly %d file names are allowed in a command line.", 1);
        Fatal(1);
    }
    std::FILE *f = std::fopen(name, "r");
    if (!f)
        return false;
    File_Ptr owner(f);
    Read_Option_Lines(f);
    return true;
}

void Print_Options()
{
    Console_Print(stderr, "Options in effect: ");
    // Options that are plain switches are shown with either sign. Those with a "given" flag appear
    // only when the user set them, so defaults are not shown as choices.
    Console_Print(stderr, "%s", Options & CONTINUE_TRACE ? "+c " : "-c ");
    if (Options & DISPLAY)
        Console_Print(stderr, "+d%c%c ", DisplayFormat, PaletteOption);
    else
        Console_Print(stderr, "-d ");
    if (Options & VERBOSE)
        Console_Print(stderr, "+v%c ", VerboseFormat);
    else
        Console_Print(stderr, "-v ");
    if (Options & DISKWRITE)
        Console_Print(stderr, "+f%c ", OutputFormat);
    else
        Console_Print(stderr, "-f ");
    Console_Print(stderr, "%s", Options & PROMPTEXIT ? "+p " : "-p ");
    Console_Print(stderr, "%s", Options & EXITENABLE ? "+x " : "-x ");
    if (Options & ANTIALIAS)
        Console_Print(stderr, "+a%f ", Antialias_Threshold);
    else
        Console_Print(stderr, "-a ");
    if (Options & DEBUGGING)
        Console_Print(stderr, "+z ");
    if (File_Buffer_Size != 0)
        Console_Print(stderr, "-b%d ", File_Buffer_Size / 1024);
    if (Render_Threads_Given) {
        if (Render_Threads == 1)
            Console_Print(stderr, "-j ");
        else if (Render_Threads == 0)
            Console_Print(stderr, "+j ");
        else
            Console_Print(stderr, "+j%d ", Render_Threads);
    }
    if (Use_Acceleration_Given)
        Console_Print(stderr, "%s", Use_Acceleration ? "+u " : "-u ");
    if (Output_Gamma_Given) {
        // -g stores exactly 1.0, which makes the comparison exact; "+g1" is therefore reported as
        // "-g" too.
        if (Output_Gamma == 1.0)
            Console_Print(stderr, "-g ");
        else
            Console_Print(stderr, "+g%g ", Output_Gamma);
    }
    // Band_Count above 0 tells the K/N form from the plain one, as set in parse_option.
    if (Band_Mode && Band_Count > 0)
        Console_Print(stderr, "--band=%d/%d ", Band_Index, Band_Count);
    else if (Band_Mode)
        Console_Print(stderr, "--band ");
    if (Clock_Given)
        Console_Print(stderr, "+k%g ", Clock_Value);
    if (Frame_Count > 0)
        Console_Print(stderr, "+n%s ", Frame_Range_Text().c_str());
    // The minus signs do not mean off: parse_option ignores the sign for these letters.
    Console_Print(stderr, "-q%d -w%d -h%d -s%d -e%d\n-i%s ", Quality, Frame.Screen_Width, Frame.Screen_Height,
                  First_Line, Last_Line, Input_File_Name.c_str());
    if (Options & DISKWRITE)
        Console_Print(stderr, "-o%s ", Output_File_Name.c_str());
    for (const std::string &path : Library_Paths)
        Console_Print(stderr, "-l%s ", path.c_str());
    Console_Print(stderr, "\n");
}

namespace {

// Each line starts with its own newline instead of ending with one, so the last entry, a bare
// newline, is what finishes the text.
const char *const Usage_Lines[] = {
    "\nUsage:",
    "\n   trace  [+/-] Option1 [+/-] Option2",
    "\n",
    "\n Options:",
    "\n    t  = CASE SENSITIVE y = yes(old style) n=no o=opt(default)",
    "\n    dxy = display in format x, using palette option y",
    "\n    vx  = verbose in format x",
    "\n    p  = prompt exit",
    "\n    x  = enable early exit by key hit",
    "\n    fx = write output file in format x",
    "\n         ft - Uncompressed Targa-24  fd - Halvo/QRT Dump  fr - 3 Raw Files",
    "\n    a  = perform antialiasing",
    "\n    c  = continue aborted trace",
    "\n    qx = image quality 0=rough, 9=full",
    "\n    lxxx = library path prefix",
    "\n    wxxx = width of the screen",
    "\n    hxxx = height of the screen",
    "\n    sxxx = start at line number xxx",
    "\n    exxx = end at line number xxx",
    "\n    bxxx = Use xxx kilobytes for output file buffer space",
    "\n    ifilename = input file name",
    "\n    ofilename = output file name",
    "\n",
};

// The options that came after the list above, in its style.
const char *const More_Options_Lines[] = {
    "\n More options:",
    "\n    fp = write output file as PNG (8 bits per channel)",
    "\n    fe = write output file as OpenEXR (32-bit float, colours not clipped)",
    "\n    gx = output gamma x, as in +g2.2; -g = linear (default)",
    "\n    kx = clock value x for CLOCK in the scene",
    "\n    nx = render an animation of x frames; nx:a-b = frames a to b of x",
    "\n    vP = verbose: a progress line with the time left",
    "\n    jx = render on x threads; +j = every CPU tavix may use (default), -j = one",
    "\n    --band = write lines +s to +e as a band file for tavix-merge",
    "\n    --band=k/n = write band k (from 0) of n as a band file for tavix-merge",
    "\n    u  = find objects through the object index (default); -u = test every object",
    "\n    --help, -? = this text",
    "\n",
};

void Print_Lines(const char *const *lines, std::size_t count, std::FILE *stream)
{
    // Printed through "%s", so a percent sign in a line would come out as it is.
    for (std::size_t i = 0; i < count; i++)
        Console_Print(stream, "%s", lines[i]);
}

} // namespace

void usage()
{
    Print_Lines(Usage_Lines, std::size(Usage_Lines), stderr);
    Fatal(1);
}

// parse_option refuses both words, as neither has a letter after the sign, so a caller must test
// for them first.
bool Is_Help_Word(const char *word) { return std::strcmp(word, "--help") == 0 || std::strcmp(word, "-?") == 0; }

void help()
{
    Print_Lines(Usage_Lines, std::size(Usage_Lines), stdout);
    Print_Lines(More_Options_Lines, std::size(More_Options_Lines), stdout);
    // Sends the text out before Fatal is called, however that ends the program.
    std::fflush(stdout);
    Fatal(0);
}

namespace {

// A directory opens for reading on some systems but reads as an empty file:
// it is passed over like a name that does not open, so that a directory
// given as the scene is reported instead of rendering an empty scene.
std::FILE *Open_Regular(const std::string &name, const char *mode)
{
    // Selects the form of is_directory that does not throw. On an error it answers false, and
    // fopen then decides.
    std::error_code ignored;
    if (std::filesystem::is_directory(name, ignored))
        return nullptr;
    return std::fopen(name.c_str(), mode);
}

} // namespace

// The cast comes before the shift because 1 << 31 does not fit a 32-bit int.
uint64_t Largest_Input_File = uint64_t(1) << 31;

void Input_Too_Large(const char *kind, const char *name)
{
    Console_Print(stderr, "%s file %s is too large: more than %llu bytes read without an end\n", kind, name,
                  static_cast<unsigned long long>(Largest_Input_File));
    Fatal(1);
}

File_Ptr Locate_File(const char *name, const char *mode, std::string *found)
{
    // The name as given wins over the library paths, even when one of them holds a file of the
    // same name.
    if (std::FILE *f = Open_Regular(name, mode)) {
        if (found != nullptr)
            *found = name;
        return File_Ptr(f);
    }
    for (const std::string &path : Library_Paths) {
        std::string joined = path;
        if (joined.empty() || joined.back() != '/')
            joined += '/';
        joined += name;
        // A candidate that is too long is skipped, not cut, and the search goes on with the next
        // path, which may be shorter.
        if (joined.size() > static_cast<std::size_t>(MAX_JOINED_NAME))
            continue;
        if (std::FILE *f = Open_Regular(joined, mode)) {
            if (found != nullptr)
                *found = joined;
            return File_Ptr(f);
        }
    }
    // found is left untouched here, so it means something only when the returned pointer is not
    // empty.
    return File_Ptr();
}
