// The program's own dump format: width and height, then one record per line
// (line number, then the red, the green and the blue bytes). Written as
// output and read as a picture for image maps.
#pragma once

#include "imagefiles/file_handle.h"

const char *Default_Dump_File_Name();
int Open_Dump_File(File_Handle *handle, const std::string &name, int &width, int &height,
                   int buffer_size, int mode);
void Write_Dump_Line(File_Handle *handle, const Colour *line, int line_number);
int Read_Dump_Line(File_Handle *handle, Colour *line, int &line_number);
bool Close_Dump_File(File_Handle *handle);

// Reads a dump file (found through the library paths) as a picture without a
// palette. Rows for which the file has no record are zero; records whose
// line number is not below the height are skipped.
void Read_Dump_Image(Image *image, const char *name);
