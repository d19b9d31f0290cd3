// Reading a mesh from a model file through the Assimp library (its part
// is the module of shapes/mesh_import.h).
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>

#include "driver/modules.h"
#include "driver/options.h"
#include "language/parse.h"
#include "scene/arena.h"
#include "scene/vector.h"
#include "shapes/mesh.h"
#include "shapes/mesh_import.h"

namespace {

[[noreturn]] void Mesh_Error(const char *name, const std::string &why)
{
    std::string message = std::string("Cannot read mesh file ") + name + ": " + why + "\n";
    Error(message.c_str());
}

// The library's part, loaded on first use; a program that cannot load it
// cannot read the file, and says why.
const Mesh_Import &Import(const char *name)
{
#ifdef TAVIX_LINKED_MODULES
    (void)name;
    return *Tavix_Mesh_Import();
#else
    std::string why;
    const Mesh_Import *import = Module_Table<Mesh_Import>(TAVIX_MESH_MODULE, TAVIX_MESH_ENTRY, why);
    if (import == nullptr)
        Mesh_Error(name, why);
    return *import;
#endif
}

// The normal of each vertex: the mean of the unit normals of the triangles
// around it (the triangles' winding gives their side).
void Compute_Normals(Mesh_Data &data)
{
    std::vector<double> sums(data.Points.size(), 0.0);
    auto point = [&data](uint32_t v) {
        const float *p = &data.Points[3 * size_t(v)];
        return Vector{p[0], p[1], p[2]};
    };
    for (size_t t = 0; 3 * t < data.Corners.size(); t++) {
        const uint32_t *c = &data.Corners[3 * t];
        Vector n = VCross(VSub(point(c[1]), point(c[0])), VSub(point(c[2]), point(c[0])));
        double length = VLength(n);
        if (!(length > 0.0) || !std::isfinite(length))
            continue;
        for (int k = 0; k < 3; k++) {
            double *sum = &sums[3 * size_t(c[k])];
            sum[0] += n.x / length;
            sum[1] += n.y / length;
            sum[2] += n.z / length;
        }
    }
    data.Normals.resize(sums.size());
    for (size_t i = 0; i < sums.size(); i += 3) {
        double length = std::sqrt(sums[i] * sums[i] + sums[i + 1] * sums[i + 1] + sums[i + 2] * sums[i + 2]);
        for (int k = 0; k < 3; k++)
            data.Normals[i + size_t(k)] = length > 0.0 ? float(sums[i + size_t(k)] / length) : 0.0f;
    }
}

bool Ends_With_Stl(const std::string &name)
{
    if (name.size() < 4)
        return false;
    std::string end = name.substr(name.size() - 4);
    for (char &c : end)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return end == ".stl";
}

} // namespace

Mesh_Data *Read_Mesh_File(const char *name, bool smooth)
{
    std::string path;
    errno = 0;
    File_Ptr file = Locate_File(name, "rb", &path);
    if (!file) {
        int reason = errno;
        std::string message = std::string("Cannot open mesh file ") + name + ": " +
                              (reason != 0 ? std::strerror(reason) : "not a file") + "\n";
        Error(message.c_str());
    }
    file.reset();
    // The library reads the whole file at once: an endless one (a pipe, a
    // device) never ends.
    std::error_code failed;
    if (!std::filesystem::is_regular_file(path, failed))
        Mesh_Error(name, "not a regular file");
    if (std::filesystem::file_size(path, failed) > Largest_Input_File)
        Mesh_Error(name, "larger than " + std::to_string(Largest_Input_File) + " bytes");

    try {
        Mesh_Data *data = Scene_New<Mesh_Data>();
        // An STL file's normals are its faces'.
        bool file_normals = false;
        std::string why;
        switch (Import(name).Read(path.c_str(), smooth && !Ends_With_Stl(path), data->Points, data->Normals,
                                  data->Corners, file_normals, why)) {
        case Mesh_Import_Result::Read:
            break;
        case Mesh_Import_Result::Not_Read:
            Mesh_Error(name, why);
        case Mesh_Import_Result::Too_Many_Triangles:
            Mesh_Error(name, "more triangles than a mesh holds");
        }
        if (smooth && !file_normals)
            Compute_Normals(*data);
        Build_Mesh_Index(*data);
        if (data->Corners.empty())
            Mesh_Error(name, "no triangles in it");
        data->Points.shrink_to_fit();
        data->Normals.shrink_to_fit();
        return data;
    } catch (const std::bad_alloc &) {
        Error("Cannot allocate mesh");
    }
}
