// The OpenEXR library's part of the OpenEXR format: see exr_library.h.
#include "imagefiles/exr_library.h"

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfIO.h>
#include <OpenEXR/ImfInputFile.h>
#include <OpenEXR/ImfOutputFile.h>
#include <OpenEXR/openexr.h>

#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <sys/types.h>

namespace {

// OpenEXR's output stream over the handle's file.
class Exr_Stream final : public Imf::OStream {
  public:
    Exr_Stream(std::FILE *file, const char *name) : Imf::OStream(name), File(file) {}
    // OpenEXR learns of a failed write only by an exception, so a short fwrite throws; Start and
    // Write_Line turn that into null and false.
    void write(const char c[], int n) override
    {
        if (n > 0 && std::fwrite(c, 1, size_t(n), File) != size_t(n))
            throw std::ios_base::failure("cannot write");
    }
    uint64_t tellp() override
    {
        off_t at = ftello(File);
        if (at < 0)
            throw std::ios_base::failure("cannot tell");
        return uint64_t(at);
    }
    // Needed because the library goes back to the line offset table when the output ends, so the
    // handle's file has to be seekable.
    void seekp(uint64_t position) override
    {
        if (fseeko(File, off_t(position), SEEK_SET) != 0)
            throw std::ios_base::failure("cannot seek");
    }

  private:
    std::FILE *File;
};

// OpenEXR's output stream into memory.
class Memory_Stream final : public Imf::OStream {
  public:
    Memory_Stream() : Imf::OStream("memory") {}
    // Overwrites at the current position and grows Bytes only past its end: with 100 bytes held
    // and At at 40, writing 8 bytes replaces 40 to 47 and the size stays 100.
    void write(const char c[], int n) override
    {
        if (Bytes.size() < At + size_t(n))
            Bytes.resize(At + size_t(n));
        std::memcpy(Bytes.data() + At, c, size_t(n));
        At += size_t(n);
    }
    uint64_t tellp() override { return At; }
    void seekp(uint64_t position) override { At = size_t(position); }
    std::vector<char> Bytes;

  private:
    size_t At = 0;
};

// A frame buffer for one line of floats, whichever line is read or written
// (no line stride).
Imf::FrameBuffer Line_Buffer(const float *line)
{
    Imf::FrameBuffer buffer;
    // Slice takes a non-const pointer, hence the cast; an output file only reads through it, while
    // Read_Lines passes floats that may be written.
    char *base = reinterpret_cast<char *>(const_cast<float *>(line));
    // A pixel takes 12 bytes, so the green of pixel 2 lies at 2 * 12 + 4 = 28.
    const size_t pixel = 3 * sizeof(float);
    for (int c = 0; c < 3; c++)
        buffer.insert(c == 0 ? "R" : c == 1 ? "G" : "B", Imf::Slice(Imf::FLOAT, base + c * sizeof(float), pixel, 0));
    return buffer;
}

// The header of the band: the picture as the display window, the band's
// lines as the data window, R, G, B as floats.
Imf::Header Band_Header(const Exr_Band &band)
{
    const Imath::Box2i display(Imath::V2i(0, 0), Imath::V2i(band.Width - 1, band.Picture_Height - 1));
    const Imath::Box2i data(Imath::V2i(0, band.First_Line),
                            Imath::V2i(band.Width - 1, band.First_Line + band.Rows - 1));
    // ZIPS compresses each line by itself, so one writePixels(1) completes a chunk. Header_Bytes
    // also relies on this when it counts one table entry per line.
    Imf::Header header(display, data, 1.0f, Imath::V2f(0.0f, 0.0f), 1.0f, Imf::INCREASING_Y, Imf::ZIPS_COMPRESSION);
    for (const char *channel : {"R", "G", "B"})
        header.channels().insert(channel, Imf::Channel(Imf::FLOAT));
    return header;
}

} // namespace

struct Exr_Writer {
    // Declared before Output, which writes through it until it goes.
    std::unique_ptr<Exr_Stream> Stream;
    std::unique_ptr<Imf::OutputFile> Output;
};

namespace {

// The frame buffer keeps the address of line, not a copy: the caller refills the same floats
// before each Write_Line and must not move or free them before Finish. Constructing the OutputFile
// already writes the header and the table.
Exr_Writer *Start(std::FILE *file, const char *name, const Exr_Band &band, const float *line)
{
    std::unique_ptr<Exr_Writer> writer;
    try {
        writer = std::make_unique<Exr_Writer>();
        writer->Stream = std::make_unique<Exr_Stream>(file, name);
        writer->Output = std::make_unique<Imf::OutputFile>(*writer->Stream, Band_Header(band));
        writer->Output->setFrameBuffer(Line_Buffer(line));
        // Ownership passes to the caller here and ends in Finish.
        return writer.release();
    } catch (const std::exception &) {
        // The writer goes with its output first (see Exr_Writer).
        return nullptr;
    }
}

bool Write_Line(Exr_Writer *writer)
{
    try {
        // The output file counts its own lines from the band's first, so no line number is passed
        // and lines must come in order.
        writer->Output->writePixels(1);
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

bool Finish(Exr_Writer *writer)
{
    bool written = true;
    try {
        // Dropping the output writes the table through Stream, so it happens while the stream and
        // its file are still open.
        writer->Output.reset();
    } catch (const std::exception &) {
        written = false;
    }
    delete writer;
    return written;
}

// Creates a real output file in memory, so the bytes match what Start writes for the same band,
// then cuts off the table.
bool Header_Bytes(const Exr_Band &band, std::vector<char> &bytes)
{
    try {
        Memory_Stream memory;
        {
            Imf::OutputFile file(memory, Band_Header(band));
            // Right after construction the position is the end of the table, which has one 8-byte
            // offset per line: for 50 lines the last 400 bytes are dropped.
            bytes.assign(memory.Bytes.begin(), memory.Bytes.begin() + long(memory.tellp()) - 8L * band.Rows);
        }
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

// Keeps the core library from printing messages; Read_Windows goes by the result codes alone.
void Quiet(exr_const_context_t, exr_result_t, const char *) {}

// Read by OpenEXR's core library, which reads the header alone.
bool Read_Windows(const char *name, Exr_Window &display, Exr_Window &data)
{
    exr_context_initializer_t init = EXR_DEFAULT_CONTEXT_INITIALIZER;
    init.error_handler_fn = Quiet;
    exr_context_t context = nullptr;
    exr_attr_box2i_t d, w;
    bool read = exr_start_read(&context, name, &init) == EXR_ERR_SUCCESS &&
                exr_get_display_window(context, 0, &d) == EXR_ERR_SUCCESS &&
                exr_get_data_window(context, 0, &w) == EXR_ERR_SUCCESS;
    // Runs on failure too, so that a context opened before a window could not be read is released.
    exr_finish(&context);
    if (!read)
        return false;
    display = {d.min.x, d.min.y, d.max.x, d.max.y};
    data = {w.min.x, w.min.y, w.max.x, w.max.y};
    return true;
}

// Appends to lines without clearing it. If the fourth line of a band is the first unreadable one,
// three lines are added and the result is still true.
bool Read_Lines(const char *name, const Exr_Band &band, std::vector<std::vector<float>> &lines)
{
    try {
        Imf::InputFile file(name);
        std::vector<float> line(3 * size_t(band.Width), 0.0f);
        file.setFrameBuffer(Line_Buffer(line.data()));
        for (int y = band.First_Line; y < band.First_Line + band.Rows; y++) {
            try {
                file.readPixels(y);
            } catch (const std::exception &) {
                break;
            }
            // Copied, because the next readPixels overwrites the same floats.
            lines.push_back(line);
        }
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

// Filled by position, so the order must follow the fields of Exr_Library.
const Exr_Library Library = {Start, Write_Line, Finish, Header_Bytes, Read_Windows, Read_Lines};

} // namespace

// C linkage keeps the name equal to TAVIX_EXR_ENTRY for the lookup at run time, and default
// visibility exports it from the module.
extern "C" [[gnu::visibility("default")]] const Exr_Library *Tavix_Exr_Library() { return &Library; }
