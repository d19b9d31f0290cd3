/*
 * Stores a picture as three byte streams, one for each colour, behind the method table given to
 * New_File_Handle. Opening prepares the streams and the handle's state; lines then pass through
 * one shared buffer, Line_Bytes, refilled for each colour in turn. Writing ignores the line number
 * it is given, and reading counts lines itself.
 */
#include "imagefiles/raw.h"

#include <climits>

#include "driver/globals.h"

// With no header field to hold a size, the limits are the largest int.
const File_Handle_Methods Raw_File_Methods = {
    Default_Raw_File_Name, Open_Raw_File, Write_Raw_Line,
    Read_Raw_Line,         nullptr,       Close_Raw_File,
    "raw",                 INT_MAX,       INT_MAX,
};

std::unique_ptr<File_Handle> Get_Raw_File_Handle() { return New_File_Handle(Raw_File_Methods); }

const char *Default_Raw_File_Name() { return "data"; }

namespace {

const char *const Raw_Endings[3] = {".r8", ".g8", ".b8"};

Image_Stream *Raw_Streams(File_Handle *handle, int i)
{
    Image_Stream *streams[3] = {&handle->Red_File, &handle->Green_File, &handle->Blue_File};
    return streams[i];
}

} // namespace

int Open_Raw_File(File_Handle *handle, const std::string &name, int &width, int &height,
                  int buffer_size, int mode)
{
    handle->Mode = mode;
    handle->Filename = name;
    // The files carry no line numbers: a continued band of a larger picture
    // (+s with +c) starts at the line the options give, not at line 0.
    handle->Line_Count = mode == READ_MODE ? First_Line : 0;
    // If a later stream cannot be opened, the earlier ones are closed again before 0 is returned.
    for (int i = 0; i < 3; i++) {
        if (!Open_Image_Stream(*Raw_Streams(handle, i), name + Raw_Endings[i], mode, buffer_size)) {
            Close_Raw_File(handle);
            return 0;
        }
    }
    return Set_Handle_State(handle, name, width, height, buffer_size, mode, 1) ? 1 : 0;
}

void Write_Raw_Line(File_Handle *handle, const Colour *line, int line_number)
{
    (void)line_number;
    unsigned char *bytes = handle->Line_Bytes.data();
    for (int i = 0; i < 3; i++) {
        Image_Stream *stream = Raw_Streams(handle, i);
        if (!*stream)
            continue;
        for (int x = 0; x < handle->Width; x++)
            bytes[x] = Colour_Byte(i == 0 ? line[x].Red : i == 1 ? line[x].Green : line[x].Blue);
        std::fwrite(bytes, 1, handle->Line_Bytes.size(), stream->Get());
        Finish_Line_Write(*stream, handle->Buffer_Size);
    }
}

int Read_Raw_Line(File_Handle *handle, Colour *line, int &line_number)
{
    if (handle->Width <= 0)
        return 0;
    unsigned char *bytes = handle->Line_Bytes.data();
    for (int i = 0; i < 3; i++) {
        Image_Stream *stream = Raw_Streams(handle, i);
        if (!*stream)
            return i == 0 ? 0 : -1;
        int status = Read_Bytes(stream->Get(), bytes, handle->Line_Bytes.size());
        // Red's status is passed on, as the line has not begun. After red, any shortfall is an
        // error: with ten lines of red and nine of green, the tenth call returns -1.
        if (status != 1)
            return i == 0 ? status : -1;
        for (int x = 0; x < handle->Width; x++) {
            double c = Byte_Colour(bytes[x]);
            (i == 0 ? line[x].Red : i == 1 ? line[x].Green : line[x].Blue) = c;
        }
    }
    line_number = handle->Line_Count++;
    return 1;
}

bool Close_Raw_File(File_Handle *handle)
{
    bool written = handle->Red_File.Close();
    // Close stands before && so that a failure in one stream does not keep the next from being
    // closed.
    written = handle->Green_File.Close() && written;
    written = handle->Blue_File.Close() && written;
    return written || handle->Mode == READ_MODE;
}
