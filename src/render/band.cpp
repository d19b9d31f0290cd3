#include "render/band.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/console.h"
#include "driver/error.h"
#include "driver/globals.h"
#include "driver/progress.h"
#include "imagefiles/file_handle.h"
#include "imagefiles/output_formats.h"
#include "render/render.h"
#include "scene/colour.h"

namespace {

// Options that choose only how, or which part of, the picture is rendered;
// the others go into the band file. Letters, lower case.
constexpr const char *NOT_KEPT = "bcdejnopsvxz";

[[noreturn]] void Band_Error(const char *message)
{
    Console_Print(stderr, "%s", message);
    Fatal(1);
}

// One finished row: its primary colours, which of its pixels are in Q, and
// their supersamples.
struct Row {
    int Line = 0;
    std::vector<Colour> Primary, Sample;
    std::vector<unsigned char> In_Q;

    void Size(int width)
    {
        Primary.resize(size_t(width));
        Sample.resize(size_t(width));
        In_Q.assign(size_t(width), 0);
    }
};

struct Band_File {
    Image_Stream File;
    Band_Header Header;
    // The first row not yet in the file.
    int Next_Row = 0;
    // The last row finished, the upper neighbours of the next.
    bool Have_Above = false;
    Row Above;
};

Band_File Band;

void Write_Row(const Row &row)
{
    Band_Row out;
    out.Line = row.Line;
    out.Colours = row.Primary;
    for (size_t x = 0; x < row.In_Q.size(); x++)
        if (row.In_Q[x]) {
            out.Sample_X.push_back(int(x));
            out.Samples.push_back(row.Sample[x]);
        }
    Write_Band_Row(Band.File.Get(), out);
    // Every row goes to the file at once, so that a killed band keeps it.
    Finish_Line_Write(Band.File, 0);
    Band.Next_Row = row.Line + 1;
    if (row.Line >= Band.Header.First)
        Progress_Line_Done();
}

class Band_Order final : public Line_Order {
  public:
    Band_Order() : Width(Frame.Screen_Width), Height(Frame.Screen_Height), Antialias(Option(ANTIALIAS))
    {
        Pending.Size(Width);
    }

    void Order(int y, const Colour *primaries) override
    {
        Progress_Tick();
        if (!Antialias) {
            Pending.Line = y;
            Pending.Primary.assign(primaries, primaries + Width);
            std::fill(Pending.In_Q.begin(), Pending.In_Q.end(), 0);
            Write_Row(Pending);
            return;
        }
        // A row is finished once the row below it is traced, the row it is
        // compared with last; the picture's last row has none.
        if (Have_Pending)
            Finish_Row(primaries);
        Pending.Line = y;
        Pending.Primary.assign(primaries, primaries + Width);
        Have_Pending = true;
        if (y == Height - 1 && y < Band.Header.End)
            Finish_Row(nullptr);
    }

  private:
    // Which pixels of the pending row are in Q (band.h), their supersamples,
    // and the row to the file if it is one of the band's.
    void Finish_Row(const Colour *below)
    {
        const double t = Frame.Antialias_Threshold;
        const int y = Pending.Line;
        const Colour *line = Pending.Primary.data();
        // The extra line above the picture is compared with nothing above.
        const Row *above = Band.Have_Above && Band.Above.Line == y - 1 && y >= 0 ? &Band.Above : nullptr;
        for (int x = 0; x < Width; x++) {
            bool in_q = (x > 0 && Colour_Distance(line[x - 1], line[x]) >= t) ||
                        (x + 1 < Width && Colour_Distance(line[x], line[x + 1]) >= t) ||
                        (above && Colour_Distance(above->Primary[x], line[x]) >= t) ||
                        (below && Colour_Distance(line[x], below[x]) >= t) ||
                        (x > 0 && Pending.In_Q[x - 1] && Colour_Distance(Pending.Sample[x - 1], line[x]) >= t) ||
                        (above && above->In_Q[x] && Colour_Distance(above->Sample[x], line[x]) >= t);
            Pending.In_Q[x] = in_q;
            if (in_q)
                Antialias_Supersample(Pending.Sample[x], x, y);
        }
        if (y >= Band.Header.First_Row && y < Band.Header.End)
            Write_Row(Pending);
        std::swap(Band.Above, Pending);
        Band.Have_Above = true;
        Pending.Size(Width);
        Have_Pending = false;
    }

    const int Width, Height;
    const bool Antialias;
    Row Pending;
    bool Have_Pending = false;
};

// Reads back the rows of a band file open for reading, after its header:
// Band.Next_Row becomes the row after the last whole one, which becomes
// Band.Above. Returns the end of that row in the file.
long Read_Back_Rows()
{
    std::FILE *f = Band.File.Get();
    long whole = std::ftell(f);
    Band_Row row;
    for (;;) {
        Band_Read status = Read_Band_Row(f, Band.Header.Width, row);
        if (status == Band_Read::End)
            return whole;
        if (status != Band_Read::Done || row.Line != Band.Next_Row || row.Line >= Band.Header.End)
            break;
        whole = std::ftell(f);
        Row &above = Band.Above;
        above.Size(Band.Header.Width);
        above.Line = row.Line;
        above.Primary = row.Colours;
        for (size_t i = 0; i < row.Sample_X.size(); i++) {
            above.In_Q[size_t(row.Sample_X[i])] = 1;
            above.Sample[size_t(row.Sample_X[i])] = row.Samples[i];
        }
        Band.Have_Above = Band.Header.Antialias;
        Band.Next_Row = row.Line + 1;
    }
    // A row cut short (the band was killed while writing it), or one that
    // does not follow: the band goes on after the last whole row.
    Console_Print(stderr, "Error reading aborted data file\n");
    return whole;
}

void Open_Failed()
{
    Console_Print(stderr, "Error opening output file\n");
    Fatal(1, true);
}

} // namespace

void Check_Band_Options()
{
    const Output_Format *format = Find_Output_Format(OutputFormat);
    // A letter that names no format is reported as without bands.
    if (Option(DISKWRITE) && format == nullptr)
        return;
    if (!Option(DISKWRITE) || !format->Bands) {
        std::string letters;
        for (char c = 'a'; c <= 'z'; c++)
            if (const Output_Format *f = Find_Output_Format(c); f && f->Bands)
                letters += std::string(" +f") + c;
        Console_Print(stderr, "--band writes a band of a picture in one of the formats%s\n", letters.c_str());
        Fatal(1);
    }
    if (Frame_Count > 0)
        Band_Error("--band renders a band of one picture: give a frame's clock with +k instead of +n\n");
    const int w = Frame.Screen_Width, h = Frame.Screen_Height;
    if (w < 1 || w > MOST_BAND_PIXELS || h < 1 || h > MOST_BAND_PIXELS) {
        Console_Print(stderr, "--band: a picture of %d x %d pixels cannot be put in bands (1 to %d a side)\n", w, h,
                      MOST_BAND_PIXELS);
        Fatal(1);
    }
    if (Band_Count > h) {
        Console_Print(stderr, "--band=%d/%d: a picture of %d lines has no %d bands\n", Band_Index, Band_Count, h,
                      Band_Count);
        Fatal(1);
    }
    if (Band_Count > 0) {
        First_Line = int(long(Band_Index) * h / Band_Count);
        Last_Line = int(long(Band_Index + 1) * h / Band_Count);
    }
    if (First_Line < 0 || First_Line >= Last_Line || Last_Line > h) {
        Console_Print(stderr, "--band: lines +s%d to +e%d are no band of a picture of %d lines\n", First_Line,
                      Last_Line, h);
        Fatal(1);
    }
    if (Output_File_Name.empty())
        Output_File_Name = "data.band";
}

Band_Header Current_Band_Header()
{
    Band_Header h;
    h.Width = Frame.Screen_Width;
    h.Height = Frame.Screen_Height;
    h.First = First_Line;
    h.End = Last_Line;
    h.Antialias = Option(ANTIALIAS);
    h.First_Row = First_Line - (h.Antialias ? 1 : 0);
    h.Format = OutputFormat;
    h.Pixel_Streams = Scene_Uses_Randomness();
    h.Threshold = Antialias_Threshold;
    for (const std::string &word : Option_Words) {
        char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(word[1])));
        if (std::strchr(NOT_KEPT, letter) == nullptr)
            h.Options.push_back(word);
    }
    return h;
}

void Open_Band_File()
{
    Band = Band_File{};
    Band.Header = Current_Band_Header();
    Band.Next_Row = Band.Header.First_Row;
    const std::string &name = Output_File_Name;
    // With +c a band file that is not there yet is begun: a task run again
    // continues whatever an earlier run left.
    std::error_code ignored;
    if (Option(CONTINUE_TRACE) && std::filesystem::exists(name, ignored)) {
        if (!Band.File.Open(name, "rb", 0))
            Open_Failed();
        Band_Header held;
        Band_Read status = Read_Band_Header(Band.File.Get(), held);
        long whole = 0;
        if (status == Band_Read::Done) {
            if (!(held == Band.Header)) {
                Console_Print(stderr, "Error opening output file\n%s holds another band (other lines or options)\n",
                              name.c_str());
                Fatal(1);
            }
            whole = Read_Back_Rows();
        } else if (status == Band_Read::Bad) {
            Console_Print(stderr, "Error opening output file\n%s is not a band file\n", name.c_str());
            Fatal(1);
        }
        Band.File.Close();
        // A header cut short holds nothing: the band starts again.
        if (status == Band_Read::Done) {
            // The rows in the file count as done (the progress line).
            First_Line = std::max(Band.Next_Row, Band.Header.First);
            std::error_code error;
            std::filesystem::resize_file(name, std::uintmax_t(whole), error);
            if (error || !Band.File.Open(name, "ab", 0))
                Open_Failed();
            return;
        }
        Band = Band_File{};
        Band.Header = Current_Band_Header();
        Band.Next_Row = Band.Header.First_Row;
    }
    if (!Band.File.Open(name, "wb", 0))
        Open_Failed();
    Write_Band_Header(Band.File.Get(), Band.Header);
    Finish_Line_Write(Band.File, 0);
}

void Render_Band()
{
    const Band_Header &h = Band.Header;
    if (Band.Next_Row >= h.End)
        return;
    if (h.Antialias) {
        // Fresh: the context lines first, the first of them traced as the
        // extra line (it has no line above to be compared with). Continued:
        // from the first row not in the file, the last one in it above.
        int first = Band.Have_Above ? Band.Next_Row : std::max(h.First - BAND_CONTEXT_LINES, -1);
        First_Line = first + 1;
        Last_Line = std::min(h.End + 1, h.Height);
    } else {
        First_Line = Band.Next_Row;
        Last_Line = h.End;
    }
    Band_Order order;
    Start_Tracing(&order);
    First_Line = h.First;
    Last_Line = h.End;
}

bool Close_Band_File()
{
    if (!Band.File)
        return true;
    if (Band.File.Close())
        return true;
    Error_Print("Error writing output file\n");
    return false;
}
