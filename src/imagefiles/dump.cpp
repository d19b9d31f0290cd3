/*
 * Writes and reads pictures as a width and a height followed by one record a line: the line
 * number, then all its red bytes, all its green and all its blue. The functions in
 * Dump_File_Methods serve a render's output file, which is read back line by line when a render is
 * continued. Read_Dump_Image instead loads a whole picture into an Image and ends the program if
 * it cannot.
 */
#include "imagefiles/dump.h"

#include <new>

#include "driver/console.h"
#include "driver/error.h"
#include "driver/hints.h"
#include "driver/options.h"
#include "imagefiles/image.h"

// The entries are matched to the fields of File_Handle_Methods by position, so their order must
// follow that type.
const File_Handle_Methods Dump_File_Methods = {
    Default_Dump_File_Name, Open_Dump_File,  Write_Dump_Line,
    Read_Dump_Line,         Read_Dump_Image, Close_Dump_File,
    // Sizes and line numbers are 16-bit numbers.
    "dump",                 65535,           65535,
};

std::unique_ptr<File_Handle> Get_Dump_File_Handle() { return New_File_Handle(Dump_File_Methods); }

const char *Default_Dump_File_Name() { return "data.dis"; }

// Returns 1 on success and 0 on failure. In READ_MODE width and height are results, taken from the
// file; in WRITE_MODE they are written as its header.
int Open_Dump_File(File_Handle *handle, const std::string &name, int &width, int &height,
                   int buffer_size, int mode)
{
    std::FILE *f = Open_Handle_File(handle, name, mode, buffer_size);
    if (f == nullptr)
        return 0;

    if (mode == READ_MODE) {
        int file_width, file_height;
        if (Get_Word(f, file_width) != 1 || Get_Word(f, file_height) != 1)
            return 0;
        width = file_width;
        height = file_height;
    } else if (mode == WRITE_MODE) {
        Put_Word(f, width);
        Put_Word(f, height);
    }
    return Set_Handle_State(handle, name, width, height, buffer_size, mode, 3) ? 1 : 0;
}

void Write_Dump_Line(File_Handle *handle, const Colour *line, int line_number)
{
    if (!handle->File)
        return;
    const int w = handle->Width;
    // Line_Bytes must hold three bytes a pixel, one plane after another. With w = 4, pixel 1 goes
    // to bytes 1, 5 and 9.
    unsigned char *bytes = handle->Line_Bytes.data();
    for (int x = 0; x < w; x++) {
        bytes[x] = Colour_Byte(line[x].Red);
        bytes[w + x] = Colour_Byte(line[x].Green);
        bytes[2 * w + x] = Colour_Byte(line[x].Blue);
    }
    std::FILE *f = handle->File.Get();
    Put_Word(f, line_number);
    std::fwrite(bytes, 1, handle->Line_Bytes.size(), f);
    Finish_Line_Write(handle->File, handle->Buffer_Size);
}

// Returns 1 for a line, the status of Get_Word when no line number could be read, and -1 when the
// pixels are cut short. In that last case line_number is already set but line is untouched.
int Read_Dump_Line(File_Handle *handle, Colour *line, int &line_number)
{
    if (!handle->File)
        return 0;
    std::FILE *f = handle->File.Get();
    int number;
    int status = Get_Word(f, number);
    if (status != 1)
        return status;
    line_number = number;
    const int w = handle->Width;
    unsigned char *bytes = handle->Line_Bytes.data();
    if (Read_Bytes(f, bytes, handle->Line_Bytes.size()) != 1)
        return -1;
    for (int x = 0; x < w; x++) {
        line[x].Red = Byte_Colour(bytes[x]);
        line[x].Green = Byte_Colour(bytes[w + x]);
        line[x].Blue = Byte_Colour(bytes[2 * w + x]);
    }
    return 1;
}

// The file is closed in either mode, but a failure counts only for a file being written, where it
// can mean lost output.
bool Close_Dump_File(File_Handle *handle) { return handle->File.Close() || handle->Mode == READ_MODE; }

namespace {

// One line record of a dump picture: 1 read, 0 the picture is complete (end
// of file before the record), -1 cut short. A record whose line number is
// at or past the height has no rows to go to and is passed over (skipped
// holds its bytes).
int Read_Dump_Int_Line(std::FILE *f, Image *image, const char *name, std::vector<unsigned char> &skipped)
{
    int number;
    int status = Get_Word(f, number);
    if (status != 1)
        return status;
    size_t width = size_t(image->Pixel_Width);
    // The pixels are still read, so that the next record starts at the right byte.
    if (number >= image->Pixel_Height) {
        skipped.resize(3 * width);
        return Read_Bytes(f, skipped.data(), skipped.size()) == 1 ? 1 : -1;
    }
    for (int plane = 0; plane < 3; plane++) {
        unsigned char *row;
        try {
            row = image->New_Row(3 * size_t(number) + plane);
        } catch (const std::bad_alloc &) {
            Console_Print(stderr, "Cannot allocate memory for picture: %s\n", name);
            Fatal(1, true);
        }
        if (Read_Bytes(f, row, width) != 1)
            return -1;
    }
    return 1;
}

} // namespace

void Read_Dump_Image(Image *image, const char *name)
{
    File_Ptr file = Locate_File(name, "rb");
    int width = 0, height = 0;
    // A missing file and one too short for its two sizes end with the same message.
    if (!file || Get_Word(file.get(), width) != 1 || Get_Word(file.get(), height) != 1) {
        Console_Print(stderr, "Cannot open dump file %s\n", name);
        Hint_Cannot_Read(name);
        Fatal(1, true);
    }

    try {
        image->Start_Rows(width, height, 3 * size_t(height));
    } catch (const std::bad_alloc &) {
        Console_Print(stderr, "Cannot allocate memory for picture: %s\n", name);
        Fatal(1);
    }
    image->Colour_Map_Size = 0;
    image->Image_Colour_Map.clear();

    std::vector<unsigned char> skipped;
    // Records without pixels (width 0) read on for ever from an endless
    // file.
    const uint64_t record_bytes = 2 + 3 * uint64_t(width);
    // Starts with the 4 bytes of the two sizes. A record of width 320 adds 2 + 960 = 962, and one
    // of width 0 still adds 2, so the limit is reached in the end.
    uint64_t bytes_read = 4;
    int status;
    while ((status = Read_Dump_Int_Line(file.get(), image, name, skipped)) == 1) {
        bytes_read += record_bytes;
        if (bytes_read > Largest_Input_File)
            Input_Too_Large("Dump", name);
    }
    // A record cut short ends the program without a message.
    if (status < 0)
        Fatal(1, true);
}
