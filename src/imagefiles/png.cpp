#include "imagefiles/png.h"

#include <png.h>
#include <zlib.h>

#include <climits>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>

#include "driver/globals.h"
#include "imagefiles/png_library.h"

namespace {

constexpr const char *PICTURE_HEIGHT_KEY = "Picture height";

// libpng's write struct for the chunks of one file. What it writes collects
// in Bytes until the caller puts them in the file.
struct Png_Chunk_Writer {
    png_structp Png = nullptr;
    png_infop Info = nullptr;
    std::vector<unsigned char> Bytes;
    Png_Error_Record Error;

    ~Png_Chunk_Writer() { png_destroy_write_struct(&Png, &Info); }
};

void Collect_Bytes(png_structp png, png_bytep data, size_t length)
{
    auto *writer = static_cast<Png_Chunk_Writer *>(png_get_io_ptr(png));
    bool stored = true;
    try {
        writer->Bytes.insert(writer->Bytes.end(), data, data + length);
    } catch (const std::bad_alloc &) {
        stored = false;
    }
    if (!stored)
        png_error(png, "out of memory");
}

void No_Flush(png_structp) {}

// The header of a picture written or continued.
struct Png_Header {
    int Width = 0;
    // Lines the file holds when finished.
    int Rows = 0;
    // The file's first line and the whole picture's height; a band of a
    // larger picture records them, a whole picture has 0 and Rows.
    int First_Line = 0;
    int Picture_Height = 0;
    double Gamma = 1.0;
};

// Writes the signature and the header chunks. False (with the reason in
// writer.Error) when libpng refuses the header.
bool Write_Header(Png_Chunk_Writer &writer, const Png_Header &header)
{
    writer.Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &writer.Error, Png_Error_Jump, Png_Warning_Ignore);
    if (writer.Png == nullptr)
        return false;
    writer.Info = png_create_info_struct(writer.Png);
    if (writer.Info == nullptr)
        return false;
    // Plain data only from here: a libpng error jumps back to this point.
    char key[sizeof "Picture height"], text[16];
    png_text entry;
    if (setjmp(png_jmpbuf(writer.Png)))
        return false;
    png_set_write_fn(writer.Png, &writer, Collect_Bytes, No_Flush);
    png_set_user_limits(writer.Png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_set_IHDR(writer.Png, writer.Info, png_uint_32(header.Width), png_uint_32(header.Rows), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (header.First_Line != 0 || header.Picture_Height != header.Rows) {
        png_set_oFFs(writer.Png, writer.Info, 0, header.First_Line, PNG_OFFSET_PIXEL);
        std::strcpy(key, PICTURE_HEIGHT_KEY);
        std::snprintf(text, sizeof text, "%d", header.Picture_Height);
        std::memset(&entry, 0, sizeof entry);
        entry.compression = PNG_TEXT_COMPRESSION_NONE;
        entry.key = key;
        entry.text = text;
        png_set_text(writer.Png, writer.Info, &entry, 1);
    }
    if (header.Gamma != 1.0)
        png_set_gAMA(writer.Png, writer.Info, 1.0 / header.Gamma);
    png_write_info(writer.Png, writer.Info);
    return true;
}

bool Write_Chunk(Png_Chunk_Writer &writer, const char *type, const unsigned char *data, size_t length)
{
    if (setjmp(png_jmpbuf(writer.Png)))
        return false;
    png_write_chunk(writer.Png, reinterpret_cast<png_const_bytep>(type), data, length);
    return true;
}

// The zlib stream of the picture's lines.
class Line_Stream {
  public:
    Line_Stream() = default;
    Line_Stream(const Line_Stream &) = delete;
    Line_Stream &operator=(const Line_Stream &) = delete;
    ~Line_Stream()
    {
        if (Open)
            deflateEnd(&Z);
    }
    bool Start()
    {
        std::memset(&Z, 0, sizeof Z);
        Open = deflateInit(&Z, Z_DEFAULT_COMPRESSION) == Z_OK;
        return Open;
    }
    // Compresses input (empty to end the stream) into Output: with
    // Z_SYNC_FLUSH everything given so far is in Output, byte-aligned, when
    // it returns; with Z_FINISH the stream is ended.
    bool Compress(const unsigned char *input, size_t length, int flush)
    {
        Output.clear();
        Z.next_in = const_cast<Bytef *>(input);
        Z.avail_in = uInt(length);
        unsigned char block[16384];
        for (;;) {
            Z.next_out = block;
            Z.avail_out = sizeof block;
            int status = deflate(&Z, flush);
            if (status == Z_STREAM_ERROR)
                return false;
            Output.insert(Output.end(), block, block + (sizeof block - Z.avail_out));
            if (Z.avail_out != 0 || status == Z_STREAM_END)
                return true;
        }
    }
    std::vector<unsigned char> Output;

  private:
    z_stream Z;
    bool Open = false;
};

struct Png_State : File_Format_State {
    Png_Header Header;
    Png_Chunk_Writer Writer;
    Line_Stream Lines;
    // The filter byte and the line's bytes.
    std::vector<unsigned char> Row;
    int Rows_Written = 0;
    bool Finished = false;

    // Read back (+c): the lines decoded whole, in order, and the next one
    // Read_Line hands out.
    std::vector<std::vector<unsigned char>> Read_Rows;
    size_t Next_Read = 0;
    // The file ended inside the chunk of a line.
    bool Cut = false;
};

Png_State &State_Of(File_Handle *handle) { return static_cast<Png_State &>(*handle->Format_State); }

// Starts the header and the zlib stream; the header bytes are in
// state.Writer.Bytes.
bool Start_Picture(Png_State &state)
{
    state.Writer.Bytes.clear();
    if (!Write_Header(state.Writer, state.Header) || !state.Lines.Start())
        return false;
    state.Row.assign(1 + size_t(state.Header.Width) * 3, 0);
    state.Rows_Written = 0;
    state.Finished = false;
    return true;
}

// Appends the chunk of one line (already in state.Row) to Writer.Bytes.
bool Add_Row(Png_State &state)
{
    return state.Lines.Compress(state.Row.data(), state.Row.size(), Z_SYNC_FLUSH) &&
           Write_Chunk(state.Writer, "IDAT", state.Lines.Output.data(), state.Lines.Output.size()) &&
           (++state.Rows_Written, true);
}

bool Put_Bytes(File_Handle *handle, std::vector<unsigned char> &bytes)
{
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), handle->File.Get()) == bytes.size();
    bytes.clear();
    return ok;
}

// --------------------------------------------------------------- reading

// Reads line number into row. After the last line libpng goes on to the
// end of the zlib stream, which a killed render never wrote: the line is
// whole all the same once libpng has counted it.
bool Read_Row(Png_Read_Structs &reader, unsigned char *row, png_uint_32 number)
{
    if (setjmp(png_jmpbuf(reader.Png)))
        return png_get_current_row_number(reader.Png) > number;
    png_read_row(reader.Png, row, nullptr);
    return true;
}

// The header's values, as far as the file gave them (plain data: taken
// under a setjmp).
struct Png_Header_Values {
    png_uint_32 Width = 0, Rows = 0;
    int Depth = 0, Colour_Type = -1, Interlace = -1;
    png_int_32 Offset_Y = 0;
    bool Has_Offset = false;
    long Picture_Height = 0;
};

bool Get_Header_Values(Png_Read_Structs &reader, Png_Header_Values &values)
{
    if (setjmp(png_jmpbuf(reader.Png)))
        return false;
    values.Width = png_get_image_width(reader.Png, reader.Info);
    values.Rows = png_get_image_height(reader.Png, reader.Info);
    values.Depth = png_get_bit_depth(reader.Png, reader.Info);
    values.Colour_Type = png_get_color_type(reader.Png, reader.Info);
    values.Interlace = png_get_interlace_type(reader.Png, reader.Info);
    png_int_32 x;
    int unit;
    values.Has_Offset = png_get_oFFs(reader.Png, reader.Info, &x, &values.Offset_Y, &unit) != 0 &&
                        unit == PNG_OFFSET_PIXEL && values.Offset_Y >= 0;
    png_textp texts;
    int count = 0;
    png_get_text(reader.Png, reader.Info, &texts, &count);
    for (int i = 0; i < count; i++) {
        if (texts[i].key == nullptr || std::strcmp(texts[i].key, PICTURE_HEIGHT_KEY) != 0 || texts[i].text == nullptr)
            continue;
        char *end;
        long height = std::strtol(texts[i].text, &end, 10);
        if (end != texts[i].text && *end == '\0' && height > 0 && height <= INT_MAX)
            values.Picture_Height = height;
    }
    return true;
}

// The band of a picture that the header records (see png.h); false when
// the file is not a picture this format writes or continues.
bool Take_Header(Png_Read_Structs &reader, Png_Header &header)
{
    Png_Header_Values v;
    if (!Get_Header_Values(reader, v))
        return false;
    if (v.Depth != 8 || v.Colour_Type != PNG_COLOR_TYPE_RGB || v.Interlace != PNG_INTERLACE_NONE || v.Width == 0 ||
        v.Width > INT_MAX / 3 || v.Rows == 0 || v.Rows > INT_MAX)
        return false;
    header.Width = int(v.Width);
    header.Rows = int(v.Rows);
    header.First_Line = v.Has_Offset ? int(v.Offset_Y) : 0;
    header.Picture_Height = v.Picture_Height > 0 ? int(v.Picture_Height) : int(v.Rows);
    return true;
}

// Decodes the lines whose chunks the file holds whole. False when the file
// is no picture of this format or its header is cut short.
bool Read_Back(File_Handle *handle, Png_State &state)
{
    std::vector<unsigned char> bytes;
    if (!Read_Whole_File(handle->File.Get(), bytes))
        return false;
    const Png_Whole_Chunks chunks = Whole_Png_Chunks(bytes);
    Png_Memory source{bytes.data(), chunks.End};
    Png_Read_Structs reader;
    // The header ends where the first IDAT begins. A file killed before its
    // first line ends there, or inside that IDAT.
    bool lines_follow = reader.Start(source, true);
    const bool header_whole = lines_follow || !chunks.Cut || std::strcmp(chunks.Cut_Type, "IDAT") == 0;
    if (!header_whole || reader.Info == nullptr || !Take_Header(reader, state.Header))
        return false;
    // Deflate makes at most 1032 bytes of one: a file that cannot hold one
    // line has none to read (and libpng is not asked for room for one).
    if (double(state.Header.Width) * 3 + 1 > 1032.0 * double(bytes.size()))
        lines_follow = false;
    std::vector<unsigned char> row(lines_follow ? size_t(state.Header.Width) * 3 : 0);
    while (lines_follow && state.Read_Rows.size() < size_t(state.Header.Rows) &&
           Read_Row(reader, row.data(), png_uint_32(state.Read_Rows.size())))
        state.Read_Rows.push_back(row);
    // Only a line cut short counts: past the last line, the end of the
    // stream is written again on closing.
    state.Cut = chunks.Cut && state.Read_Rows.size() < size_t(state.Header.Rows);
    return true;
}

// The file as the append open leaves it: the header for the band now
// rendered and the lines read back, through a fresh zlib stream that the
// appended lines continue. When the file already begins with exactly these
// bytes it is only cut after them.
bool Rewrite_Start(File_Handle *handle, Png_State &state)
{
    if (!Start_Picture(state))
        return false;
    std::vector<unsigned char> start = state.Writer.Bytes;
    for (const std::vector<unsigned char> &row : state.Read_Rows) {
        if (state.Rows_Written >= state.Header.Rows)
            break;
        std::memcpy(state.Row.data() + 1, row.data(), row.size());
        state.Writer.Bytes.clear();
        if (!Add_Row(state))
            return false;
        start.insert(start.end(), state.Writer.Bytes.begin(), state.Writer.Bytes.end());
    }
    state.Writer.Bytes.clear();
    state.Read_Rows.clear();

    const std::string &name = handle->Filename;
    std::error_code error;
    bool same = false;
    if (std::FILE *f = std::fopen(name.c_str(), "rb")) {
        std::vector<unsigned char> old(start.size());
        same = std::fread(old.data(), 1, old.size(), f) == old.size() && old == start;
        std::fclose(f);
    }
    if (same) {
        std::filesystem::resize_file(name, start.size(), error);
        return !error;
    }
    const std::string part = name + ".new";
    std::FILE *f = std::fopen(part.c_str(), "wb");
    if (f == nullptr)
        return false;
    bool written = std::fwrite(start.data(), 1, start.size(), f) == start.size();
    written = std::fclose(f) == 0 && written;
    return Put_In_Place(part, name, written);
}

// ------------------------------------------------------------ operations

const char *Default_Png_File_Name() { return "data.png"; }

int Open_Png_File(File_Handle *handle, const std::string &name, int &width, int &height, int buffer_size, int mode)
{
    handle->Mode = mode;
    handle->Filename = name;
    Png_State *state = Open_Format_State<Png_State>(handle, mode);
    if (state == nullptr)
        return 0;

    if (mode == READ_MODE) {
        if (!Open_Image_Stream(handle->File, name, mode, buffer_size) || !Read_Back(handle, *state))
            return 0;
        width = state->Header.Width;
        height = state->Header.Picture_Height;
    } else if (mode == WRITE_MODE) {
        // The lines this run renders: the whole picture, or a band of it.
        const int rows = Band_Rows(First_Line, height);
        if (width <= 0 || width > INT_MAX / 3 || height <= 0 || rows == 0)
            return 0;
        state->Header = {width, rows, First_Line, height, Output_Gamma};
        if (!Open_Image_Stream(handle->File, name, mode, buffer_size) || !Start_Picture(*state) ||
            !Put_Bytes(handle, state->Writer.Bytes))
            return 0;
    } else {
        // After the read-back: the band goes on from the file's first line,
        // written with this render's gamma.
        state->Header.Rows = Band_Rows(state->Header.First_Line, height, state->Read_Rows.size());
        state->Header.Picture_Height = height;
        state->Header.Gamma = Output_Gamma;
        if (state->Header.Rows == 0 || !Rewrite_Start(handle, *state) ||
            !Open_Image_Stream(handle->File, name, mode, buffer_size))
            return 0;
    }
    if (!Set_Handle_State(handle, name, width, height, buffer_size, mode, 3))
        return 0;
    if (mode != READ_MODE)
        Finish_Line_Write(handle->File, buffer_size);
    return 1;
}

void Write_Png_Line(File_Handle *handle, const Colour *line, int line_number)
{
    (void)line_number;
    if (!handle->File || !handle->Format_State)
        return;
    Png_State &state = State_Of(handle);
    // The header holds the number of lines: more would spoil the picture.
    if (state.Rows_Written >= state.Header.Rows)
        return;
    unsigned char *bytes = state.Row.data() + 1;
    for (int x = 0; x < state.Header.Width; x++) {
        bytes[3 * x] = Colour_Byte(line[x].Red);
        bytes[3 * x + 1] = Colour_Byte(line[x].Green);
        bytes[3 * x + 2] = Colour_Byte(line[x].Blue);
    }
    if (!Add_Row(state) || !Put_Bytes(handle, state.Writer.Bytes))
        Output_Write_Error(handle->File);
    Finish_Line_Write(handle->File, handle->Buffer_Size);
}

int Read_Png_Line(File_Handle *handle, Colour *line, int &line_number)
{
    if (!handle->Format_State)
        return 0;
    Png_State &state = State_Of(handle);
    if (state.Next_Read >= state.Read_Rows.size())
        return state.Cut ? -1 : 0;
    const std::vector<unsigned char> &row = state.Read_Rows[state.Next_Read];
    for (int x = 0; x < state.Header.Width; x++) {
        line[x].Red = Byte_Colour(row[3 * size_t(x)]);
        line[x].Green = Byte_Colour(row[3 * size_t(x) + 1]);
        line[x].Blue = Byte_Colour(row[3 * size_t(x) + 2]);
    }
    line_number = state.Header.First_Line + int(state.Next_Read++);
    return 1;
}

// A picture with every line gets the end of the zlib stream and IEND; one
// that stopped early (a key, an error) is left as a killed render leaves
// it, for +c to continue.
bool Close_Png_File(File_Handle *handle)
{
    bool ended = true;
    if (handle->File && handle->Format_State && handle->Mode != READ_MODE) {
        Png_State &state = State_Of(handle);
        if (!state.Finished && state.Rows_Written == state.Header.Rows) {
            state.Finished = true;
            state.Writer.Bytes.clear();
            ended = state.Lines.Compress(nullptr, 0, Z_FINISH) &&
                    Write_Chunk(state.Writer, "IDAT", state.Lines.Output.data(), state.Lines.Output.size()) &&
                    Write_Chunk(state.Writer, "IEND", nullptr, 0) && Put_Bytes(handle, state.Writer.Bytes);
        }
    }
    return (handle->File.Close() && ended) || handle->Mode == READ_MODE;
}

const File_Handle_Methods Png_File_Methods = {
    Default_Png_File_Name, Open_Png_File, Write_Png_Line, Read_Png_Line, nullptr, Close_Png_File,
    // A line of width pixels is 3 width + 1 bytes for zlib, which counts
    // them in 32 bits; heights are 31-bit numbers in the header.
    "PNG", INT_MAX / 3 - 1, INT_MAX,
};

} // namespace

std::unique_ptr<File_Handle> Get_Png_File_Handle() { return New_File_Handle(Png_File_Methods); }
