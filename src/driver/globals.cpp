/*
 * Defines the option globals and the Frame record, and puts them back to their start values.
 * Several defaults, such as Quality 9 and the input name "object.dat", are set only by
 * Reset_Globals, so it has to run before options are applied; until then those variables are zero
 * or empty. A new option needs its start value there too, or it would carry over into the next
 * scene.
 */
#include "driver/globals.h"

#include "index/index.h"
#include "scene/frame.h"
#include "textures/texture.h"

unsigned Options;
int Quality;
int First_Line;
int Last_Line;
double Antialias_Threshold;
int File_Buffer_Size;
std::string Input_File_Name;
std::string Output_File_Name;
std::vector<std::string> Library_Paths;
int Library_Path_Index;
unsigned char Color_Bits;
char DisplayFormat;
char PaletteOption;
char OutputFormat;
char VerboseFormat;
int Case_Sensitive_Flag = 2;
int Number_Of_Files;
int Render_Threads;
bool Use_Acceleration = true;
bool Render_Threads_Given;
bool Use_Acceleration_Given;
double Clock_Value;
bool Clock_Given;
int Frame_Count;
int First_Frame;
int Last_Frame;
// Frame 0 is a real frame, so -1 stands for none.
int Current_Frame = -1;
bool Band_Mode;
int Band_Index, Band_Count;
std::vector<std::string> Option_Words;
double Output_Gamma = 1.0;
bool Output_Gamma_Given;


Frame_Record Frame;

void Reset_Globals()
{
    Options = 0;
    Quality = 9;
    First_Line = 0;
    Last_Line = -1;
    Antialias_Threshold = 0.3;
    File_Buffer_Size = 0;
    Input_File_Name = "object.dat";
    Output_File_Name.clear();
    Library_Paths.clear();
    Library_Path_Index = 0;
    Color_Bits = 8;
    DisplayFormat = 0;
    PaletteOption = 0;
    OutputFormat = 0;
    VerboseFormat = 0;
    Case_Sensitive_Flag = 2;
    Number_Of_Files = 0;
    Render_Threads = 0;
    Use_Acceleration = true;
    Render_Threads_Given = false;
    Use_Acceleration_Given = false;
    Clock_Value = 0.0;
    Clock_Given = false;
    Frame_Count = 0;
    First_Frame = 0;
    Last_Frame = 0;
    Current_Frame = -1;
    Band_Mode = false;
    Band_Index = Band_Count = 0;
    Option_Words.clear();
    Output_Gamma = 1.0;
    Output_Gamma_Given = false;
    // The counters reset here are those of the calling thread's record.
    This_Thread.Stats = Statistics{};
    // The whole record is replaced first; a screen size set before this would be lost.
    Frame = Frame_Record{};
    Frame.Top_Item = Frame_Object_List();
    Frame.Screen_Height = 100;
    Frame.Screen_Width = 100;
    This_Thread.VP_Ray = nullptr;
    This_Thread.Shadow_Test_Flag = 0;
    // The default texture belongs to the scene it was made for.
    Default_Texture = nullptr;
}
