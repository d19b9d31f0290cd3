/*
 * Keeps a picture in one stream whose header carries its size and the number of its first line.
 * Opening has to come first: it writes or reads the header, which leaves the stream at the pixels,
 * and sets the state the line methods rely on. Lines then pass in sequence through Line_Bytes, and
 * the line number given for writing is ignored.
 */
#include "imagefiles/targa.h"

#include "driver/globals.h"

const File_Handle_Methods Targa_File_Methods = {
    Default_Targa_File_Name, Open_Targa_File, Write_Targa_Line,
    Read_Targa_Line,         nullptr,         Close_Targa_File,
    // Sizes are 16-bit numbers in the header.
    "Targa",                 65535,           65535,
};

std::unique_ptr<File_Handle> Get_Targa_File_Handle() { return New_File_Handle(Targa_File_Methods); }

const char *Default_Targa_File_Name() { return "data.tga"; }

int Open_Targa_File(File_Handle *handle, const std::string &name, int &width, int &height,
                    int buffer_size, int mode)
{
    std::FILE *f = Open_Handle_File(handle, name, mode, buffer_size);
    if (f == nullptr)
        return 0;

    if (mode == READ_MODE) {
        unsigned char header[18];
        if (Read_Bytes(f, header, sizeof header) != 1)
            return 0;
        // A file begun at a later line (a band of a larger picture) holds
        // that line first: its lines are numbered from the header's y
        // origin, so that the continued render appends the right ones.
        handle->Line_Count = header[10] + 256 * header[11];
        // The low byte comes first: 32 and 3 give 32 + 256 * 3 = 800. The caller's width and
        // height are replaced before Set_Handle_State takes them.
        width = header[12] + 256 * header[13];
        height = header[14] + 256 * header[15];
    } else if (mode == WRITE_MODE) {
        // Modes other than reading and writing skip the header, so no second one lands among the
        // lines.
        const unsigned char header[18] = {
            0, 0, 2, 0, 0, 0, 0, 0, 0, 0,
            static_cast<unsigned char>(First_Line % 256),
            static_cast<unsigned char>((First_Line / 256) % 256),
            static_cast<unsigned char>(width % 256),
            static_cast<unsigned char>((width / 256) % 256),
            static_cast<unsigned char>(height % 256),
            static_cast<unsigned char>((height / 256) % 256),
            24, 32,
        };
        std::fwrite(header, 1, sizeof header, f);
    }
    return Set_Handle_State(handle, name, width, height, buffer_size, mode, 3) ? 1 : 0;
}

void Write_Targa_Line(File_Handle *handle, const Colour *line, int line_number)
{
    (void)line_number;
    if (!handle->File)
        return;
    unsigned char *bytes = handle->Line_Bytes.data();
    // Pixel x takes bytes 3x to 3x + 2, so pixel 2 has its blue in byte 6 and its red in byte 8.
    for (int x = 0; x < handle->Width; x++) {
        bytes[3 * x] = Colour_Byte(line[x].Blue);
        bytes[3 * x + 1] = Colour_Byte(line[x].Green);
        bytes[3 * x + 2] = Colour_Byte(line[x].Red);
    }
    std::fwrite(bytes, 1, handle->Line_Bytes.size(), handle->File.Get());
    Finish_Line_Write(handle->File, handle->Buffer_Size);
}

int Read_Targa_Line(File_Handle *handle, Colour *line, int &line_number)
{
    // A picture without pixels has no lines (and must not read empty lines
    // forever).
    if (!handle->File || handle->Width <= 0)
        return 0;
    unsigned char *bytes = handle->Line_Bytes.data();
    int status = Read_Bytes(handle->File.Get(), bytes, handle->Line_Bytes.size());
    // A line that does not arrive whole leaves both the caller's colours and Line_Count as they
    // were.
    if (status != 1)
        return status;
    for (int x = 0; x < handle->Width; x++) {
        line[x].Blue = Byte_Colour(bytes[3 * x]);
        line[x].Green = Byte_Colour(bytes[3 * x + 1]);
        line[x].Red = Byte_Colour(bytes[3 * x + 2]);
    }
    line_number = handle->Line_Count++;
    return 1;
}

// Close comes first so that it runs in every mode; after reading, its result does not matter.
bool Close_Targa_File(File_Handle *handle) { return handle->File.Close() || handle->Mode == READ_MODE; }
