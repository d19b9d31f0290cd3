/*
 * Joins band files, each holding some of the lines of one picture, into the finished picture.
 * Every header is read and checked first, so bands that do not fit together are refused before any
 * output is opened. The rows are then read in line order and passed through the renderer's
 * anti-aliasing and line output, as if one run had traced them. Supersamples stored in the bands
 * are handed to that pass through Antialias_Source, and the scene itself is parsed only if one is
 * needed that no band holds. The picture is written under a temporary name and takes its real name
 * only after the last line is written and the file is closed.
 */
#include "merge/merge.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>

#include "driver/error.h"
#include "driver/globals.h"
#include "driver/options.h"
#include "driver/tavix.h"
#include "imagefiles/band_file.h"
#include "imagefiles/file_handle.h"
#include "imagefiles/output_formats.h"
#include "language/parse.h"
#include "index/index.h"
#include "render/render.h"
#include "render/threads.h"
#include "scene/random.h"
#include "textures/noise.h"

namespace {

// The file itself is not kept here: Row_Reader opens it again by Name and compares its header with
// this one.
struct Band_Input {
    std::string Name;
    Band_Header Header;
};

// Callers rely on this not returning: Read_Header has no return after its last call, and its Cut
// case would otherwise run on into Bad.
[[noreturn, gnu::format(printf, 1, 2)]] void Merge_Error(const char *format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stderr, format, arguments);
    va_end(arguments);
    Fatal(1);
}

Band_Input Read_Header(const std::string &name)
{
    Band_Input band{name, {}};
    Image_Stream file;
    if (!file.Open(name, "rb", 0))
        Merge_Error("Cannot open band file %s\n", name.c_str());
    // End is treated like Cut here, since a file that stops before its header is complete cannot
    // be used either.
    switch (Read_Band_Header(file.Get(), band.Header)) {
    case Band_Read::Done:
        return band;
    case Band_Read::Cut:
    case Band_Read::End:
        Merge_Error("%s is cut short: not a whole band file\n", name.c_str());
    case Band_Read::Bad:
        break;
    }
    Merge_Error("%s is not a band file\n", name.c_str());
}

// What makes band b (named b_name) of another picture than band a (named
// a_name), or nothing.
std::string Difference(const Band_Header &a, const std::string &a_name, const Band_Header &b)
{
    // The line ranges (First, End, First_Row) are left out of the comparison, because they are
    // what may differ between bands of one picture.
    if (a.Width != b.Width || a.Height != b.Height)
        return "its picture is of another size";
    if (a.Format != b.Format)
        return "it is for another output format";
    if (a.Antialias != b.Antialias || a.Threshold != b.Threshold)
        return "its anti-aliasing differs";
    if (a.Options != b.Options) {
        // The first word in which they part.
        size_t i = 0;
        // The lists differ, so i cannot end up past the end of both. With "A B" in a and "A" in b,
        // i stops at 1 and the message says that b has "no more" where a has B.
        while (i < a.Options.size() && i < b.Options.size() && a.Options[i] == b.Options[i])
            i++;
        return "it was rendered with other options (" + (i < b.Options.size() ? b.Options[i] : "no more") +
               " where " + a_name + " has " + (i < a.Options.size() ? a.Options[i] : "no more") + ")";
    }
    if (a.Pixel_Streams != b.Pixel_Streams)
        return "its scene draws random numbers otherwise";
    return "";
}

// The bands in line order, checked to hold every line of one picture once.
std::vector<Band_Input> Read_Bands(const std::vector<std::string> &files)
{
    // At least one file is required, as bands[0] is used without a check; Merge_Bands turns an
    // empty list away.
    std::vector<Band_Input> bands;
    for (const std::string &name : files)
        bands.push_back(Read_Header(name));
    // This runs before the sort, so the band that the others are measured against is the first one
    // the user named.
    for (const Band_Input &b : bands)
        if (std::string why = Difference(bands[0].Header, bands[0].Name, b.Header); !why.empty()) {
            std::fprintf(stderr, "%s is not a band of the same picture as %s: %s\n", b.Name.c_str(),
                         bands[0].Name.c_str(), why.c_str());
            Fatal(1);
        }
    std::stable_sort(bands.begin(), bands.end(),
                     [](const Band_Input &a, const Band_Input &b) { return a.Header.First < b.Header.First; });
    const int height = bands[0].Header.Height;
    int next = 0;
    for (size_t i = 0; i < bands.size(); i++) {
        const Band_Header &h = bands[i].Header;
        if (h.First > next) {
            if (i == 0)
                std::fprintf(stderr, "No band file holds lines %d to %d (the first band, %s, begins at line %d)\n",
                             next, h.First - 1, bands[i].Name.c_str(), h.First);
            else
                std::fprintf(stderr, "No band file holds lines %d to %d (between %s and %s)\n", next, h.First - 1,
                             bands[i - 1].Name.c_str(), bands[i].Name.c_str());
            Fatal(1);
        }
        if (h.First < next) {
            std::fprintf(stderr, "%s holds lines %d to %d, which %s holds too\n", bands[i].Name.c_str(), h.First,
                         std::min(next, h.End) - 1, bands[i - 1].Name.c_str());
            Fatal(1);
        }
        next = h.End;
    }
    if (next < height) {
        std::fprintf(stderr, "No band file holds lines %d to %d (the last band, %s, ends at line %d)\n", next,
                     height - 1, bands.back().Name.c_str(), next - 1);
        Fatal(1);
    }
    return bands;
}

// A row's supersamples by column.
struct Sample_Row {
    // Sample[x] means something only where Has[x] is 1. Clear resets the flags alone, so old
    // colours may remain in Sample.
    std::vector<unsigned char> Has;
    std::vector<Colour> Sample;

    void Clear(int width)
    {
        Has.assign(size_t(width), 0);
        Sample.resize(size_t(width));
    }
};

// The rows of the picture in order, from the band that holds each; the
// supersamples of a band's last row also from the next band's context row.
class Row_Reader {
  public:
    // Only a reference to the bands is kept, so they must outlive the reader.
    explicit Row_Reader(const std::vector<Band_Input> &bands) : Bands(bands), Width(bands[0].Header.Width) {}

    // Row y of the picture into row (colours) and samples.
    void Read(int y, Band_Row &row, Sample_Row &samples)
    {
        // Rows must be asked for one after another, upwards from the first band's First_Row. A
        // file is read forwards only, and there is no way back to an earlier row.
        if (!File) {
            Open(0);
        } else if (y >= Bands[Index].Header.End) {
            // With anti-aliasing the next band is open already, after its
            // context row.
            if (!Next_Open)
                Open(Index + 1);
            Next_Open = false;
        }
        Next_Row(row);
        // Next_Row checks that a file's rows follow each other from its First_Row; this check ties
        // them to the line the caller wants.
        if (row.Line != y)
            Damaged();
        samples.Clear(Width);
        Add_Samples(row, samples);
        // The next band's context row: the same line, seen from below.
        const Band_Header &h = Bands[Index].Header;
        if (h.Antialias && y == h.End - 1 && Index + 1 < Bands.size()) {
            Open(Index + 1);
            Next_Open = true;
            Next_Row(Context);
            if (!Same_Colours(Context.Colours, row.Colours))
                Different(y);
            // Each band may have made supersamples the other did not, so the two sets are united.
            // Only a column present in both is compared, and this must happen before Add_Samples
            // overwrites the first band's values.
            for (size_t i = 0; i < Context.Sample_X.size(); i++) {
                size_t x = size_t(Context.Sample_X[i]);
                if (samples.Has[x] && !Same_Colour(samples.Sample[x], Context.Samples[i]))
                    Different(y);
            }
            Add_Samples(Context, samples);
        }
    }

    // The rows a band file holds must end where its lines end.
    void Check_Band_Ended()
    {
        // One more read has to report the end; a further good row counts as damage as well. It
        // goes into Spare so that the caller's row and Context stay intact. Open calls this when
        // leaving a band, and Merge calls it for the last one.
        if (File && Read_Band_Row(File.Get(), Width, Spare) != Band_Read::End)
            Damaged();
    }

  private:
    static bool Same_Colour(const Colour &a, const Colour &b)
    {
        // The comparison is exact, without a tolerance: a line held by two bands of one picture
        // has to come out equal in both.
        return a.Red == b.Red && a.Green == b.Green && a.Blue == b.Blue;
    }
    static bool Same_Colours(const std::vector<Colour> &a, const std::vector<Colour> &b)
    {
        for (size_t i = 0; i < a.size(); i++)
            if (!Same_Colour(a[i], b[i]))
                return false;
        return true;
    }

    static void Add_Samples(const Band_Row &row, Sample_Row &samples)
    {
        // The columns index the row directly, so they must lie below the width that Clear was
        // given.
        for (size_t i = 0; i < row.Sample_X.size(); i++) {
            samples.Has[size_t(row.Sample_X[i])] = 1;
            samples.Sample[size_t(row.Sample_X[i])] = row.Samples[i];
        }
    }

    // Closes the band file open (checking it ends with its lines) and
    // opens the one at index.
    void Open(size_t index)
    {
        // The old band is checked before Index changes, because Damaged takes the name and line
        // for its message from Index and Expected.
        Check_Band_Ended();
        Index = index;
        const Band_Input &band = Bands[index];
        // Reading the header again also brings the stream to the first row. Comparing it with the
        // one kept from Read_Bands shows whether the file was replaced since the coverage was
        // checked.
        Band_Header header;
        if (!File.Open(band.Name, "rb", 0) || Read_Band_Header(File.Get(), header) != Band_Read::Done ||
            !(header == band.Header))
            Merge_Error("%s changed while it was merged\n", band.Name.c_str());
        Expected = band.Header.First_Row;
    }

    void Next_Row(Band_Row &row)
    {
        const Band_Input &band = Bands[Index];
        switch (Read_Band_Row(File.Get(), Width, row)) {
        case Band_Read::Done:
            if (row.Line != Expected)
                Damaged();
            Expected++;
            return;
        case Band_Read::End:
        case Band_Read::Cut:
            std::fprintf(stderr,
                         "%s is not finished: it holds lines %d to %d of its lines %d to %d (continue the band "
                         "with +c)\n",
                         band.Name.c_str(), band.Header.First, Expected - 1, band.Header.First, band.Header.End - 1);
            Fatal(1);
        case Band_Read::Bad:
            break;
        }
        Damaged();
    }

    [[noreturn]] void Damaged()
    {
        std::fprintf(stderr, "%s is damaged near line %d\n", Bands[Index].Name.c_str(), Expected);
        Fatal(1);
    }

    // Between the band at Index and the one before it.
    [[noreturn]] void Different(int y)
    {
        // Index must be at least 1, which holds because Read calls this only after opening the
        // following band.
        std::fprintf(stderr, "%s and %s are bands of different pictures: line %d differs\n",
                     Bands[Index - 1].Name.c_str(), Bands[Index].Name.c_str(), y);
        Fatal(1);
    }

    const std::vector<Band_Input> &Bands;
    const int Width;
    size_t Index = 0;
    Image_Stream File;
    int Expected = 0;
    bool Next_Open = false;
    Band_Row Context, Spare;
};

// The supersamples of the line being merged and the line above, from the
// bands; those no band made are traced, the scene read on the first need.
class Merge_Source final : public Supersample_Source {
  public:
    // Both rows start without samples, so the line above the first one simply has none.
    Merge_Source(int width, bool pixel_streams) : Pixel_Streams(pixel_streams)
    {
        Line.Clear(width);
        Above.Clear(width);
    }

    // Band files hold clipped colours (no format of bands keeps the
    // colours before clipping): unclipped is never asked for here.
    void Get(Colour &result, int x, int y, Colour *unclipped) override
    {
        (void)unclipped;
        // Any y but the current line is taken to be the line above, so only those two lines may be
        // asked for.
        Sample_Row &row = y == Line_Number ? Line : Above;
        if (row.Has[size_t(x)]) {
            result = row.Sample[size_t(x)];
            return;
        }
        if (!Scene_Ready)
            Prepare_Scene();
        // Seeding from the pixel's position makes the result independent of how many supersamples
        // were traced before it, which matters because here only the missing ones are traced.
        if (Pixel_Streams)
            tavix_srand(Pixel_Seed(x, y, 1));
        Supersample(result, x, y, Frame.Screen_Width, Frame.Screen_Height);
        Traced++;
    }

    // Moves to line y, whose samples the caller then fills in Line.
    Sample_Row &Next_Line(int y)
    {
        // The current line becomes the one above. The row returned still holds the samples of two
        // lines ago until Row_Reader::Read clears and refills it.
        std::swap(Line, Above);
        Line_Number = y;
        return Line;
    }

    long Traced = 0;

  private:
    // Runs at most once to completion, on the first missing supersample. When the bands hold every
    // sample asked for, the scene file is not opened and need not be present.
    void Prepare_Scene()
    {
        try {
            Initialize_Tokenizer(Input_File_Name.c_str());
            Parse(&Frame);
            Terminate_Tokenizer();
        } catch (const Fatal_Error &) {
            // The user named only band files, so an error in a scene file would be puzzling
            // without this explanation. Rethrowing keeps the exit code for Merge_Bands.
            std::fprintf(stderr, "A supersample that no band holds is traced from the bands' scene, %s\n",
                         Input_File_Name.c_str());
            throw;
        }
        Initialize_Noise();
        if (Use_Acceleration)
            Index.emplace(1);
        Set_Up_Render_Thread(Index ? Index->Candidate_Capacity() : 0);
        Scene_Ready = true;
    }

    const bool Pixel_Streams;
    Sample_Row Line, Above;
    int Line_Number = 0;
    bool Scene_Ready = false;
    std::optional<Scene_Index> Index;
};

// The output files being written under a name of their own, renamed to the
// picture's names when every line is in, removed otherwise.
class Output_Files {
  public:
    // The format is kept by reference and must outlive this object.
    Output_Files(const Output_Format &format, const std::string &name) : Format(format), Name(name) {}
    ~Output_Files()
    {
        // This also runs when a Fatal_Error passes through Merge, so a failed merge clears up its
        // temporary files. Errors are ignored, since a file may not have been created yet and a
        // destructor must not throw.
        if (Kept)
            return;
        std::error_code ignored;
        for (int i = 0; i < Format.File_Count; i++)
            std::filesystem::remove(Temporary() + Format.Endings[i], ignored);
    }
    Output_Files(const Output_Files &) = delete;
    Output_Files &operator=(const Output_Files &) = delete;

    // The format's ending comes after this. For the name "pic" and an ending ".x", the file is
    // written as "pic.merging.x" and renamed to "pic.x".
    std::string Temporary() const { return Name + ".merging"; }

    // To be called only after the output was closed without error. An existing picture of the same
    // name is replaced at this point and not earlier.
    void Keep()
    {
        for (int i = 0; i < Format.File_Count; i++) {
            std::error_code error;
            std::filesystem::rename(Temporary() + Format.Endings[i], Name + Format.Endings[i], error);
            if (error)
                Merge_Error("Cannot write %s\n", (Name + Format.Endings[i]).c_str());
        }
        // Set only after the last rename, so a failure midway still lets the destructor remove the
        // temporary files that are left.
        Kept = true;
    }

  private:
    const Output_Format &Format;
    const std::string Name;
    bool Kept = false;
};

// The options the bands were rendered with, for writing and for tracing.
void Take_Band_Options(const Band_Header &h, const std::string &output)
{
    // The reset comes first so that no earlier setting mixes with the bands' options. The values
    // taken from the header and the flags changed below come after the words are parsed, and so
    // override them.
    Reset_Globals();
    for (const std::string &word : h.Options)
        parse_option(word.c_str());
    // Whatever the words asked for, a merge shows nothing, does not wait or continue an earlier
    // trace, and does write a file.
    Options = (Options & ~(DISPLAY | VERBOSE | DEBUGGING | EXITENABLE | CONTINUE_TRACE | PROMPTEXIT)) | DISKWRITE;
    if (h.Antialias)
        Options |= ANTIALIAS;
    else
        Options &= ~ANTIALIAS;
    OutputFormat = h.Format;
    Antialias_Threshold = h.Threshold;
    Frame.Antialias_Threshold = h.Threshold;
    Frame.Screen_Width = h.Width;
    Frame.Screen_Height = h.Height;
    // The merge covers the whole picture, whatever range of lines the words may have set.
    First_Line = 0;
    Last_Line = h.Height;
    Output_File_Name = output;
}

void Merge(const std::vector<Band_Input> &bands, const std::string &output_name, bool verbose)
{
    const Band_Header &h = bands[0].Header;
    const Output_Format *format = Find_Output_Format(h.Format);
    if (format == nullptr || !format->Bands)
        Merge_Error("%s is a band of a picture in a format tavix-merge does not write\n", bands[0].Name.c_str());
    std::unique_ptr<File_Handle> handle = format->Make();
    if (!handle)
        Fatal(1);
    // An empty name, also from a bare "+o", selects the format's default.
    const std::string name = output_name.empty() ? handle->Methods->Default_File_Name() : output_name;
    Take_Band_Options(h, name);

    Output_Files files(*format, name);
    int width = h.Width, height = h.Height;
    if (handle->Methods->Open_File(handle.get(), files.Temporary(), width, height, 0, WRITE_MODE) != 1)
        Merge_Error("Cannot write %s\n", name.c_str());
    Output_File_Handle = handle.get();
    // The global pointer must not outlive the handle. Locals are destroyed in reverse order, so
    // this clears it before the handle is freed, on an exception too; Source_Reset does the same
    // for source.
    struct Handle_Reset {
        ~Handle_Reset() { Output_File_Handle = nullptr; }
    } reset;
    Initialize_Renderer();

    Row_Reader rows(bands);
    Merge_Source source(h.Width, h.Pixel_Streams);
    Antialias_Source = &source;
    struct Source_Reset {
        ~Source_Reset() { Antialias_Source = nullptr; }
    } source_reset;
    Band_Row row;
    // The ordered pass of one run, from the extra line above the picture
    // with anti-aliasing.
    for (int y = h.Antialias ? -1 : 0; y < h.Height; y++) {
        // Next_Line is evaluated before Read is entered, so Read fills the row that has just
        // become the current one. Line y's samples are then in place before any of its pixels is
        // anti-aliased.
        rows.Read(y, row, source.Next_Line(y));
        Report_Line_Start(y);
        for (int x = 0; x < h.Width; x++) {
            Colour colour = row.Colours[size_t(x)];
            Render.Current_Line[size_t(x)] = colour;
            if (h.Antialias)
                Antialias_Pixel(x, y, colour);
        }
        Finish_Line(y);
    }
    // The last band has no successor whose opening would check its end, so it is checked here,
    // before the picture can be kept.
    rows.Check_Band_Ended();
    // After the loop the bottom line is still waiting in Previous_Line, and no further line comes
    // to push it out.
    handle->Methods->Write_Line(handle.get(), Render.Previous_Line.data(), h.Height - 1);
    // Buffered data may fail to reach the disk only at closing, so the result is tested before
    // Keep gives the file its final name.
    if (!handle->Methods->Close_File(handle.get()))
        Merge_Error("Error writing %s\n", name.c_str());
    files.Keep();
    if (verbose)
        std::fprintf(stderr, "Merged %zu band%s into %s: %d x %d, %ld supersample%s traced here\n", bands.size(),
                     bands.size() == 1 ? "" : "s", name.c_str(), h.Width, h.Height, source.Traced,
                     source.Traced == 1 ? "" : "s");
}

const char *const USAGE = "Usage: tavix-merge [+oNAME] [+v] BAND_FILE...\n"
                          "Puts the band files of one picture (rendered with tavix --band) together into\n"
                          "the picture, in the format the bands were rendered for.\n"
                          "  +oNAME  the picture's name (default: the format's default name)\n"
                          "  +v      report what was merged\n";

} // namespace

int Merge_Bands(const Merge_Request &request)
{
    try {
        if (request.Band_Files.empty()) {
            std::fputs(USAGE, stderr);
            return 1;
        }
        // The list of bands is a temporary that lives until Merge returns, which covers the
        // references that Merge and Row_Reader hold to it.
        Merge(Read_Bands(request.Band_Files), request.Output, request.Verbose);
        return 0;
    } catch (const Fatal_Error &e) {
        // A fatal stop is never reported as success: exit code 0 becomes 1, and other codes are
        // passed on.
        return e.Exit_Code == 0 ? 1 : e.Exit_Code;
    }
}

int Merge_Main(int argc, char **argv)
{
    Merge_Request request;
    // Options and files may come in any order, and a later +o replaces an earlier one. The name
    // must be joined to +o, and +v must stand alone, so "+vx" is refused. A band file whose name
    // begins with '+' or '-' has to be given with a path, such as "./-band".
    for (int i = 1; i < argc; i++) {
        const char *word = argv[i];
        if (std::strcmp(word, "--help") == 0 || std::strcmp(word, "-?") == 0) {
            std::fputs(USAGE, stdout);
            return 0;
        }
        if (word[0] == '+' && (word[1] == 'o' || word[1] == 'O'))
            request.Output = word + 2;
        else if (word[0] == '+' && (word[1] == 'v' || word[1] == 'V') && word[2] == '\0')
            request.Verbose = true;
        else if (word[0] == '+' || word[0] == '-') {
            std::fprintf(stderr, "tavix-merge: unknown option %s\n%s", word, USAGE);
            return 1;
        } else
            request.Band_Files.push_back(word);
    }
    return Merge_Bands(request);
}
