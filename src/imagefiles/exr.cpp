#include "imagefiles/exr.h"

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfIO.h>
#include <OpenEXR/ImfInputFile.h>
#include <OpenEXR/ImfOutputFile.h>
#include <OpenEXR/openexr.h>

#include <climits>
#include <cstring>
#include <exception>
#include <filesystem>
#include <new>

#include "driver/globals.h"
#include "driver/options.h"
#include "imagefiles/picture_file.h"

namespace {

// OpenEXR's output stream over the handle's file.
class Exr_Stream final : public Imf::OStream {
  public:
    Exr_Stream(std::FILE *file, const std::string &name) : Imf::OStream(name.c_str()), File(file) {}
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
    void seekp(uint64_t position) override
    {
        if (fseeko(File, off_t(position), SEEK_SET) != 0)
            throw std::ios_base::failure("cannot seek");
    }

  private:
    std::FILE *File;
};

struct Exr_State : File_Format_State {
    int Width = 0;
    int Picture_Height = 0;
    // The band the file holds when finished: its first line and its lines.
    int First_Line = 0;
    int Rows = 0;
    int Rows_Written = 0;
    // One line as red, green, blue floats.
    std::vector<float> Line;
    // Declared before Output, which writes through it until it goes.
    std::unique_ptr<Exr_Stream> Stream;
    std::unique_ptr<Imf::OutputFile> Output;
    // Read back (+c): the lines read whole, and the next one Read_Line
    // hands out.
    std::vector<std::vector<float>> Read_Lines;
    size_t Next_Read = 0;
};

Exr_State &State_Of(File_Handle *handle) { return static_cast<Exr_State &>(*handle->Format_State); }

// A frame buffer for one line of floats, whichever line is read or written
// (no line stride).
Imf::FrameBuffer Line_Buffer(std::vector<float> &line)
{
    Imf::FrameBuffer buffer;
    char *base = reinterpret_cast<char *>(line.data());
    const size_t pixel = 3 * sizeof(float);
    for (int c = 0; c < 3; c++)
        buffer.insert(c == 0 ? "R" : c == 1 ? "G" : "B", Imf::Slice(Imf::FLOAT, base + c * sizeof(float), pixel, 0));
    return buffer;
}

// OpenEXR's output stream into memory.
class Memory_Stream final : public Imf::OStream {
  public:
    Memory_Stream() : Imf::OStream("memory") {}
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

// The header of the band the state describes: the picture as the display
// window, the band's lines as the data window, R, G, B as floats.
Imf::Header Band_Header(const Exr_State &state)
{
    const Imath::Box2i display(Imath::V2i(0, 0), Imath::V2i(state.Width - 1, state.Picture_Height - 1));
    const Imath::Box2i data(Imath::V2i(0, state.First_Line),
                            Imath::V2i(state.Width - 1, state.First_Line + state.Rows - 1));
    Imf::Header header(display, data, 1.0f, Imath::V2f(0.0f, 0.0f), 1.0f, Imf::INCREASING_Y, Imf::ZIPS_COMPRESSION);
    for (const char *channel : {"R", "G", "B"})
        header.channels().insert(channel, Imf::Channel(Imf::FLOAT));
    return header;
}

// Starts the file on the open stream: the header of the band and the empty
// line offset table. False when OpenEXR refuses.
bool Start_File(File_Handle *handle, Exr_State &state)
{
    try {
        state.Line.assign(3 * size_t(state.Width), 0.0f);
        state.Stream = std::make_unique<Exr_Stream>(handle->File.Get(), handle->Filename);
        state.Output = std::make_unique<Imf::OutputFile>(*state.Stream, Band_Header(state));
        state.Output->setFrameBuffer(Line_Buffer(state.Line));
        state.Rows_Written = 0;
        return true;
    } catch (const std::exception &) {
        state.Output.reset();
        return false;
    }
}

// Whether the file begins with the header this format writes for the band
// the state describes (the bytes before the line offset table).
bool Header_As_Written(const std::string &name, const Exr_State &state)
{
    std::vector<char> header;
    try {
        Memory_Stream memory;
        {
            Imf::OutputFile file(memory, Band_Header(state));
            header.assign(memory.Bytes.begin(), memory.Bytes.begin() + long(memory.tellp()) - 8L * state.Rows);
        }
    } catch (const std::exception &) {
        return false;
    }
    std::vector<char> start(header.size());
    File_Ptr file(std::fopen(name.c_str(), "rb"));
    return file && std::fread(start.data(), 1, start.size(), file.get()) == start.size() && start == header;
}

bool Write_Floats(Exr_State &state)
{
    try {
        state.Output->writePixels(1);
        state.Rows_Written++;
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

void Quiet(exr_const_context_t, exr_result_t, const char *) {}

// The band and picture of the file's header, read by OpenEXR's core
// library, which reads the header alone: false when they are not those of
// a picture this format writes, or too large to read. (Every line has its
// offset in the file from the start, so a file cannot have more lines than
// an eighth of its bytes.)
bool Read_Windows(const std::string &name, Exr_State &state)
{
    exr_context_initializer_t init = EXR_DEFAULT_CONTEXT_INITIALIZER;
    init.error_handler_fn = Quiet;
    exr_context_t context = nullptr;
    exr_attr_box2i_t display, data;
    bool read = exr_start_read(&context, name.c_str(), &init) == EXR_ERR_SUCCESS &&
                exr_get_display_window(context, 0, &display) == EXR_ERR_SUCCESS &&
                exr_get_data_window(context, 0, &data) == EXR_ERR_SUCCESS;
    exr_finish(&context);
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(name, error);
    if (!read || error)
        return false;
    const long long width = 1LL + display.max.x - display.min.x, height = 1LL + display.max.y - display.min.y;
    const long long rows = 1LL + data.max.y - data.min.y;
    if (display.min.x != 0 || display.min.y != 0 || data.min.x != 0 || data.max.x != display.max.x || width <= 0 ||
        width > INT_MAX / 3 || height <= 0 || height > INT_MAX || data.min.y < 0 || rows <= 0 ||
        double(rows) > double(size) / 8 || !Picture_Fits_Budget(12.0 * double(width)))
        return false;
    state.Width = int(width);
    state.Picture_Height = int(height);
    state.First_Line = data.min.y;
    state.Rows = int(rows);
    return true;
}

// The lines OpenEXR reads whole from a file this format wrote (its header
// is the one it writes: the full reader is never given another), and the
// band and picture it is of. False for any other file.
bool Read_Back(const std::string &name, Exr_State &state)
{
    if (!Read_Windows(name, state) || !Header_As_Written(name, state))
        return false;
    try {
        Imf::InputFile file(name.c_str());
        state.Line.assign(3 * size_t(state.Width), 0.0f);
        file.setFrameBuffer(Line_Buffer(state.Line));
        for (int y = state.First_Line; y < state.First_Line + state.Rows; y++) {
            try {
                file.readPixels(y);
            } catch (const std::exception &) {
                break;
            }
            state.Read_Lines.push_back(state.Line);
        }
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

// The append open: the band from the file's first line to the end of this
// render, in a new file with the lines read back, put in place of the old.
bool Rewrite(File_Handle *handle, Exr_State &state, int buffer_size)
{
    const std::string &name = handle->Filename, part = name + ".new";
    std::error_code error;
    if (!handle->File.Open(part, "wb", buffer_size) || !Start_File(handle, state)) {
        handle->File.Close();
        std::filesystem::remove(part, error);
        return false;
    }
    bool written = true;
    for (const std::vector<float> &line : state.Read_Lines) {
        if (state.Rows_Written >= state.Rows)
            break;
        state.Line = line;
        written = written && Write_Floats(state);
    }
    state.Read_Lines.clear();
    written = written && std::fflush(handle->File.Get()) == 0 && !std::ferror(handle->File.Get());
    if (Put_In_Place(part, name, written))
        return true;
    state.Output.reset();
    handle->File.Close();
    return false;
}

const char *Default_Exr_File_Name() { return "data.exr"; }

int Open_Exr_File(File_Handle *handle, const std::string &name, int &width, int &height, int buffer_size, int mode)
{
    handle->Mode = mode;
    handle->Filename = name;
    Exr_State *state = Open_Format_State<Exr_State>(handle, mode);
    if (state == nullptr)
        return 0;

    if (mode == READ_MODE) {
        if (!Read_Back(name, *state))
            return 0;
        width = state->Width;
        height = state->Picture_Height;
    } else if (mode == WRITE_MODE) {
        // The lines this run renders: the whole picture, or a band of it.
        state->Width = width;
        state->Picture_Height = height;
        state->First_Line = First_Line;
        state->Rows = Band_Rows(First_Line, height);
        if (width <= 0 || height <= 0 || state->Rows == 0 ||
            !Open_Image_Stream(handle->File, name, mode, buffer_size) || !Start_File(handle, *state))
            return 0;
    } else {
        // After the read-back: the band goes on from the file's first line.
        state->Rows = Band_Rows(state->First_Line, height, state->Read_Lines.size());
        state->Picture_Height = height;
        if (state->Rows == 0 || !Rewrite(handle, *state, buffer_size))
            return 0;
    }
    if (!Set_Handle_State(handle, name, width, height, buffer_size, mode, 0))
        return 0;
    if (mode != READ_MODE)
        Finish_Line_Write(handle->File, buffer_size);
    return 1;
}

void Write_Exr_Line(File_Handle *handle, const Colour *line, int line_number)
{
    (void)line_number;
    if (!handle->File || !handle->Format_State)
        return;
    Exr_State &state = State_Of(handle);
    if (!state.Output || state.Rows_Written >= state.Rows)
        return;
    for (int x = 0; x < state.Width; x++) {
        state.Line[3 * size_t(x)] = float(line[x].Red);
        state.Line[3 * size_t(x) + 1] = float(line[x].Green);
        state.Line[3 * size_t(x) + 2] = float(line[x].Blue);
    }
    if (!Write_Floats(state))
        Output_Write_Error(handle->File);
    Finish_Line_Write(handle->File, handle->Buffer_Size);
}

// The read-back is shown and compared as the renderer's own lines are:
// clipped.
int Read_Exr_Line(File_Handle *handle, Colour *line, int &line_number)
{
    if (!handle->Format_State)
        return 0;
    Exr_State &state = State_Of(handle);
    if (state.Next_Read >= state.Read_Lines.size())
        return 0;
    const std::vector<float> &floats = state.Read_Lines[state.Next_Read];
    for (int x = 0; x < state.Width; x++) {
        Colour c = {floats[3 * size_t(x)], floats[3 * size_t(x) + 1], floats[3 * size_t(x) + 2], 0.0};
        for (double *component : {&c.Red, &c.Green, &c.Blue})
            *component = *component > 0.0 ? (*component < 1.0 ? *component : 1.0) : 0.0;
        line[x] = c;
    }
    line_number = state.First_Line + int(state.Next_Read++);
    return 1;
}

// Closing fills in the line offset table (OpenEXR's output file does it as
// it goes), then closes the file.
bool Close_Exr_File(File_Handle *handle)
{
    bool written = true;
    if (handle->Format_State && handle->Mode != READ_MODE) {
        Exr_State &state = State_Of(handle);
        try {
            state.Output.reset();
        } catch (const std::exception &) {
            written = false;
        }
        state.Stream.reset();
    }
    return (handle->File.Close() && written) || handle->Mode == READ_MODE;
}

const File_Handle_Methods Exr_File_Methods = {
    Default_Exr_File_Name, Open_Exr_File, Write_Exr_Line, Read_Exr_Line, nullptr, Close_Exr_File,
    // The data window's corners are 32-bit numbers.
    "OpenEXR", INT_MAX / 3, INT_MAX,
};

} // namespace

std::unique_ptr<File_Handle> Get_Exr_File_Handle()
{
    std::unique_ptr<File_Handle> handle = New_File_Handle(Exr_File_Methods);
    if (handle)
        handle->Unclipped_Lines = true;
    return handle;
}
