// The modules the program loads when a scene or an option needs them: found
// beside the program or in the package's library folder beside its folder,
// and, when missing or broken, a message of the program's own and exit
// code 1.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "driver/run_tavix.h"
#include "shapes/mesh_fixtures.h"

namespace {

namespace fs = std::filesystem;

// The mesh is what makes this scene need the mesh module; its file name is relative to the folder
// the program runs in.
const char *Scene = "VIEW_POINT LOCATION <0 1 -4> LOOK_AT <0 0.5 0> END_VIEW_POINT\n"
                    "OBJECT SPHERE <0 0 0> 0.1 END_SPHERE TRANSLATE <-3 4 -5>\n"
                    "  COLOUR RED 1 GREEN 1 BLUE 1 LIGHT_SOURCE END_OBJECT\n"
                    "OBJECT MESH \"pyramid.obj\" END_MESH\n"
                    "  TEXTURE COLOUR RED 1 GREEN 0.5 BLUE 0.2 AMBIENT 0.3 DIFFUSE 0.7 END_TEXTURE END_OBJECT\n";

// Where the modules are put beside a copy of the program.
enum class Modules { None, Beside, Library_Folder, Not_Shared_Objects };

// Exit_Code holds for the mesh run and the OpenEXR run alike. A null error text means that the run
// must succeed and its picture is checked instead.
struct Module_Case {
    const char *Name;
    Modules Put;
    int Exit_Code;
    const char *Mesh_Error;
    const char *Exr_Error;
};

// The program is copied to a folder of its own because it looks for modules relative to where it
// lies; run from the build folder, it would find the built ones in every case.
TEST(Modules, AreFoundBesideTheProgramOrInItsLibraryFolderAndAMissingOneIsAnError)
{
    // The error texts are only the parts that stay the same from run to run; what the program
    // prints after them is not compared.
    const Module_Case cases[] = {
        {"beside the program", Modules::Beside, 0, nullptr, nullptr},
        {"in the package's library folder", Modules::Library_Folder, 0, nullptr, nullptr},
        {"missing", Modules::None, 1,
         "Cannot read mesh file pyramid.obj: the module libtavix_mesh.so is in neither ",
         "Cannot read or write OpenEXR files: the module libtavix_exr.so is in neither "},
        {"not shared objects", Modules::Not_Shared_Objects, 1,
         "Cannot read mesh file pyramid.obj: the module ",
         "Cannot read or write OpenEXR files: the module "},
    };
    // The modules must have been built into the same folder as the program, since they are copied
    // from there.
    const fs::path built = fs::path(TAVIX_BINARY).parent_path();
    for (const Module_Case &c : cases) {
        SCOPED_TRACE(c.Name);
        Temp_Dir dir;
        fs::create_directories(dir.Path / "bin");
        fs::copy_file(TAVIX_BINARY, dir.Path / "bin" / "tavix");
        // With the program in bin, the package's library folder is lib/tavix beside bin. For None
        // the folder is bin as well, and it stays without modules.
        const fs::path folder = c.Put == Modules::Library_Folder ? dir.Path / "lib" / "tavix" : dir.Path / "bin";
        fs::create_directories(folder);
        for (const char *module : {"libtavix_mesh.so", "libtavix_exr.so"}) {
            // A text file under the module's name is found but cannot be loaded, which is a
            // different failure from a module that is not there.
            if (c.Put == Modules::Not_Shared_Objects)
                Write_File(folder / module, "not a shared object\n");
            else if (c.Put != Modules::None)
                fs::copy_file(built / module, folder / module);
        }
        Write_File(dir.Path / "scene.dat", Scene);
        Write_File(dir.Path / "pyramid.obj", mesh_fixtures::Pyramid_Obj);
        const std::string program = (dir.Path / "bin" / "tavix").string();

        Run_Result mesh = Run_Program(program, dir.Path, {"+iscene.dat", "+w8", "+h6", "-d", "+ft", "+omesh.tga"});
        EXPECT_EQ(mesh.Exit_Code, c.Exit_Code) << mesh.Err;
        // The Targa file must hold its 18-byte header and 8 x 6 pixels of 3 bytes: 18 + 144 = 162
        // bytes.
        if (c.Mesh_Error != nullptr)
            EXPECT_NE(mesh.Err.find(c.Mesh_Error), std::string::npos) << mesh.Err;
        else
            EXPECT_EQ(fs::file_size(dir.Path / "mesh.tga"), 18u + 8 * 6 * 3);

        // This scene has no mesh, so the run needs only the OpenEXR module and an error can be put
        // down to +fe.
        Write_File(dir.Path / "sphere.dat", "OBJECT SPHERE <0 0 3> 1 END_SPHERE TEXTURE COLOUR RED 1 END_TEXTURE "
                                            "END_OBJECT\n");
        Run_Result exr = Run_Program(program, dir.Path, {"+isphere.dat", "+w8", "+h6", "-d", "+fe", "+oout.exr"});
        EXPECT_EQ(exr.Exit_Code, c.Exit_Code) << exr.Err;
        // The missing module has to be noticed before the output file is created, or a failed run
        // would leave an empty out.exr behind.
        if (c.Exr_Error != nullptr) {
            EXPECT_NE(exr.Err.find(c.Exr_Error), std::string::npos) << exr.Err;
            EXPECT_FALSE(fs::exists(dir.Path / "out.exr"));
            // Continuing is refused the same way, before the file is read.
            Write_File(dir.Path / "out.exr", "kept");
            Run_Result more = Run_Program(program, dir.Path, {"+isphere.dat", "+w8", "+h6", "-d", "+fe", "+oout.exr", "+c"});
            EXPECT_EQ(more.Exit_Code, 1);
            EXPECT_NE(more.Err.find(c.Exr_Error), std::string::npos) << more.Err;
            // The old contents show that the refused run neither emptied nor overwrote the picture
            // it was to continue.
            EXPECT_EQ(Read_File(dir.Path / "out.exr"), "kept");
        } else {
            // These four bytes are the magic number that begins every OpenEXR file.
            EXPECT_EQ(Read_File(dir.Path / "out.exr").substr(0, 4), "v/1\x01");
        }
    }
}

} // namespace
