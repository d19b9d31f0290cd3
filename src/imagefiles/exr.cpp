#include "imagefiles/exr.h"

#include <climits>
#include <exception>
#include <filesystem>

#include "driver/console.h"
#include "driver/error.h"
#include "driver/globals.h"
#include "driver/modules.h"
#include "driver/options.h"
#include "imagefiles/exr_library.h"
#include "imagefiles/picture_file.h"

namespace {

// The library's part, loaded on first use. A program that cannot load it
// says so and stops (exit code 1) rather than fail later as if the file
// were at fault.
const Exr_Library &Library()
{
#ifdef TAVIX_LINKED_MODULES
    return *Tavix_Exr_Library();
#else
    std::string why;
    const Exr_Library *library = Module_Table<Exr_Library>(TAVIX_EXR_MODULE, TAVIX_EXR_ENTRY, why);
    if (library == nullptr) {
        Console_Print(stderr, "Cannot read or write OpenEXR files: %s\n", why.c_str());
        Fatal(1, true);
    }
    return *library;
#endif
}

struct Exr_State : File_Format_State {
    ~Exr_State() override
    {
        if (Writer != nullptr)
            Library().Finish(Writer);
    }
    // Whether the last writes of an open file went to it: the writer lets
    // the file go.
    bool Finish()
    {
        Exr_Writer *writer = Writer;
        Writer = nullptr;
        return writer == nullptr || Library().Finish(writer);
    }
    Exr_Band Band() const { return {Width, Picture_Height, First_Line, Rows}; }

    int Width = 0;
    int Picture_Height = 0;
    // The band the file holds when finished: its first line and its lines.
    int First_Line = 0;
    int Rows = 0;
    int Rows_Written = 0;
    // One line as red, green, blue floats.
    std::vector<float> Line;
    // The file being written, through the handle's stream.
    Exr_Writer *Writer = nullptr;
    // Read back (+c): the lines read whole, and the next one Read_Line
    // hands out.
    std::vector<std::vector<float>> Read_Lines;
    size_t Next_Read = 0;
};

Exr_State &State_Of(File_Handle *handle) { return static_cast<Exr_State &>(*handle->Format_State); }

// Starts the file on the open stream: the header of the band and the empty
// line offset table. False when OpenEXR refuses.
bool Start_File(File_Handle *handle, Exr_State &state)
{
    try {
        state.Line.assign(3 * size_t(state.Width), 0.0f);
    } catch (const std::exception &) {
        return false;
    }
    state.Writer = Library().Start(handle->File.Get(), handle->Filename.c_str(), state.Band(), state.Line.data());
    state.Rows_Written = 0;
    return state.Writer != nullptr;
}

// Whether the file begins with the header this format writes for the band
// the state describes (the bytes before the line offset table).
bool Header_As_Written(const std::string &name, const Exr_State &state)
{
    std::vector<char> header;
    if (!Library().Header_Bytes(state.Band(), header))
        return false;
    std::vector<char> start(header.size());
    File_Ptr file(std::fopen(name.c_str(), "rb"));
    return file && std::fread(start.data(), 1, start.size(), file.get()) == start.size() && start == header;
}

bool Write_Floats(Exr_State &state)
{
    if (!Library().Write_Line(state.Writer))
        return false;
    state.Rows_Written++;
    return true;
}

// The band and picture of the file's header: false when they are not those
// of a picture this format writes, or too large to read. (Every line has
// its offset in the file from the start, so a file cannot have more lines
// than an eighth of its bytes.)
bool Read_Windows(const std::string &name, Exr_State &state)
{
    Exr_Window display, data;
    bool read = Library().Read_Windows(name.c_str(), display, data);
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(name, error);
    if (!read || error)
        return false;
    const long long width = 1LL + display.Max_X - display.Min_X, height = 1LL + display.Max_Y - display.Min_Y;
    const long long rows = 1LL + data.Max_Y - data.Min_Y;
    if (display.Min_X != 0 || display.Min_Y != 0 || data.Min_X != 0 || data.Max_X != display.Max_X || width <= 0 ||
        width > INT_MAX / 3 || height <= 0 || height > INT_MAX || data.Min_Y < 0 || rows <= 0 ||
        double(rows) > double(size) / 8 || !Picture_Fits_Budget(12.0 * double(width)))
        return false;
    state.Width = int(width);
    state.Picture_Height = int(height);
    state.First_Line = data.Min_Y;
    state.Rows = int(rows);
    return true;
}

// The lines OpenEXR reads whole from a file this format wrote (its header
// is the one it writes: the full reader is never given another), and the
// band and picture it is of. False for any other file.
bool Read_Back(const std::string &name, Exr_State &state)
{
    return Read_Windows(name, state) && Header_As_Written(name, state) &&
           Library().Read_Lines(name.c_str(), state.Band(), state.Read_Lines);
}

// The append open: the band from the file's first line to the end of this
// render, in a new file with the lines read back, put in place of the old.
bool Rewrite(File_Handle *handle, Exr_State &state, int buffer_size)
{
    const std::string &name = handle->Filename, part = name + ".new";
    if (!handle->File.Open(part, "wb", buffer_size) || !Start_File(handle, state)) {
        handle->File.Close();
        Put_In_Place(part, name, false);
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
    state.Finish();
    handle->File.Close();
    return false;
}

const char *Default_Exr_File_Name() { return "data.exr"; }

int Open_Exr_File(File_Handle *handle, const std::string &name, int &width, int &height, int buffer_size, int mode)
{
    // Before any file is touched: a program without the library stops here.
    Library();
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
    if (state.Writer == nullptr || state.Rows_Written >= state.Rows)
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
        written = State_Of(handle).Finish();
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
