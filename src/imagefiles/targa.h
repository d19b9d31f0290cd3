// Uncompressed 24-bit true-colour Targa output: an 18-byte header, then the
// lines top first, each pixel as blue, green, red.
#pragma once

#include "imagefiles/file_handle.h"

const char *Default_Targa_File_Name();
int Open_Targa_File(File_Handle *handle, const std::string &name, int &width, int &height,
                    int buffer_size, int mode);
void Write_Targa_Line(File_Handle *handle, const Colour *line, int line_number);
int Read_Targa_Line(File_Handle *handle, Colour *line, int &line_number);
bool Close_Targa_File(File_Handle *handle);
