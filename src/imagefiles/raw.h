// Raw output: three headerless files (base name + ".r8", ".g8", ".b8"), each
// holding one colour of every line, width bytes a line, in line order.
#pragma once

#include "imagefiles/file_handle.h"

const char *Default_Raw_File_Name();
int Open_Raw_File(File_Handle *handle, const std::string &name, int &width, int &height,
                  int buffer_size, int mode);
void Write_Raw_Line(File_Handle *handle, const Colour *line, int line_number);
int Read_Raw_Line(File_Handle *handle, Colour *line, int &line_number);
bool Close_Raw_File(File_Handle *handle);
