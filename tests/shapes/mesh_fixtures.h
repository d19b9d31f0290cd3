// Model files written by the mesh tests: small ones whose numbers single
// precision holds exactly (so the same triangles written in a scene are the
// same), and a generated grid of any size.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>

namespace mesh_fixtures {

// A pyramid on a square: four sides and a base written as one four-sided
// face (cut into two triangles when read).
inline const char *Pyramid_Obj = "# a pyramid\n"
                                 "v -1 0 -1\nv 1 0 -1\nv 1 0 1\nv -1 0 1\nv 0 1.25 0.25\n"
                                 "f 1 2 5\nf 2 3 5\nf 3 4 5\nf 4 1 5\nf 1 4 3 2\n";

// The same triangles as a scene writes them; the base is cut along the
// diagonal from its first corner.
inline const char *Pyramid_Triangles =
    "UNION\n"
    "  TRIANGLE <-1 0 -1> <1 0 -1> <0 1.25 0.25> END_TRIANGLE TRIANGLE <1 0 -1> <1 0 1> <0 1.25 0.25> END_TRIANGLE\n"
    "  TRIANGLE <1 0 1> <-1 0 1> <0 1.25 0.25> END_TRIANGLE TRIANGLE <-1 0 1> <-1 0 -1> <0 1.25 0.25> END_TRIANGLE\n"
    "  TRIANGLE <-1 0 -1> <-1 0 1> <1 0 1> END_TRIANGLE TRIANGLE <-1 0 -1> <1 0 1> <1 0 -1> END_TRIANGLE\n"
    "END_UNION";

// The octahedron with its corners on the axes, with and without vertex
// normals. Around each corner the mean of the four faces' normals points
// along its axis, so the normals it computes are the ones written.
inline const char *Octahedron_Faces = "f 1 3 5\nf 3 2 5\nf 2 4 5\nf 4 1 5\nf 3 1 6\nf 2 3 6\nf 4 2 6\nf 1 4 6\n";
inline const char *Octahedron_Points = "v 1 0 0\nv -1 0 0\nv 0 1 0\nv 0 -1 0\nv 0 0 1\nv 0 0 -1\n";

inline std::string Octahedron_Obj(bool normals)
{
    if (!normals)
        return std::string(Octahedron_Points) + Octahedron_Faces;
    std::string text = Octahedron_Points;
    text += "vn 1 0 0\nvn -1 0 0\nvn 0 1 0\nvn 0 -1 0\nvn 0 0 1\nvn 0 0 -1\n";
    std::string faces = Octahedron_Faces;
    // "f a b c" becomes "f a//a b//b c//c".
    std::string out;
    for (size_t i = 0; i < faces.size(); i++) {
        out += faces[i];
        if (faces[i] >= '1' && faces[i] <= '6')
            out += std::string("//") + faces[i];
    }
    return text + out;
}

inline std::string Octahedron_Smooth_Triangles()
{
    const char *p[6] = {"<1 0 0>", "<-1 0 0>", "<0 1 0>", "<0 -1 0>", "<0 0 1>", "<0 0 -1>"};
    const int faces[8][3] = {{1, 3, 5}, {3, 2, 5}, {2, 4, 5}, {4, 1, 5}, {3, 1, 6}, {2, 3, 6}, {4, 2, 6}, {1, 4, 6}};
    std::string text = "UNION\n";
    for (const auto &f : faces) {
        text += "  SMOOTH_TRIANGLE";
        for (int k = 0; k < 3; k++)
            text += std::string(" ") + p[f[k] - 1] + " " + p[f[k] - 1];
        text += " END_SMOOTH_TRIANGLE\n";
    }
    return text + "END_UNION";
}

// The pyramid in other formats the library reads.
inline const char *Pyramid_Ply = "ply\nformat ascii 1.0\nelement vertex 5\nproperty float x\nproperty float y\n"
                                 "property float z\nelement face 5\nproperty list uchar int vertex_indices\n"
                                 "end_header\n-1 0 -1\n1 0 -1\n1 0 1\n-1 0 1\n0 1.25 0.25\n"
                                 "3 0 1 4\n3 1 2 4\n3 2 3 4\n3 3 0 4\n4 0 3 2 1\n";

inline std::string Pyramid_Stl()
{
    const char *p[5] = {"-1 0 -1", "1 0 -1", "1 0 1", "-1 0 1", "0 1.25 0.25"};
    const int faces[6][3] = {{0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {3, 0, 4}, {0, 3, 2}, {0, 2, 1}};
    std::string text = "solid pyramid\n";
    for (const auto &f : faces) {
        text += " facet normal 0 0 0\n  outer loop\n";
        for (int k = 0; k < 3; k++)
            text += std::string("   vertex ") + p[f[k]] + "\n";
        text += "  endloop\n endfacet\n";
    }
    return text + "endsolid pyramid\n";
}

inline std::string Base64(const unsigned char *bytes, size_t size)
{
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < size; i += 3) {
        unsigned v = bytes[i] << 16 | (i + 1 < size ? bytes[i + 1] << 8 : 0) | (i + 2 < size ? bytes[i + 2] : 0);
        out += digits[v >> 18 & 63];
        out += digits[v >> 12 & 63];
        out += i + 1 < size ? digits[v >> 6 & 63] : '=';
        out += i + 2 < size ? digits[v & 63] : '=';
    }
    return out;
}

// A glTF file with its buffer inside: 18 indices (16 bits each), then the
// five points (32-bit floats, little-endian as glTF stores them).
inline std::string Pyramid_Gltf()
{
    const unsigned short indices[18] = {0, 1, 4, 1, 2, 4, 2, 3, 4, 3, 0, 4, 0, 3, 2, 0, 2, 1};
    const float points[15] = {-1, 0, -1, 1, 0, -1, 1, 0, 1, -1, 0, 1, 0, 1.25f, 0.25f};
    unsigned char buffer[96];
    for (int i = 0; i < 18; i++) {
        buffer[2 * i] = static_cast<unsigned char>(indices[i] & 0xff);
        buffer[2 * i + 1] = static_cast<unsigned char>(indices[i] >> 8);
    }
    for (int i = 0; i < 15; i++) {
        unsigned bits;
        static_assert(sizeof bits == sizeof(float));
        __builtin_memcpy(&bits, &points[i], sizeof bits);
        for (int b = 0; b < 4; b++)
            buffer[36 + 4 * i + b] = static_cast<unsigned char>(bits >> (8 * b));
    }
    return "{\"asset\": {\"version\": \"2.0\"}, \"scene\": 0, \"scenes\": [{\"nodes\": [0]}], \"nodes\": [{\"mesh\": 0}],\n"
           "\"meshes\": [{\"primitives\": [{\"attributes\": {\"POSITION\": 1}, \"indices\": 0}]}],\n"
           "\"buffers\": [{\"byteLength\": 96, \"uri\": \"data:application/octet-stream;base64," +
           Base64(buffer, sizeof buffer) +
           "\"}],\n"
           "\"bufferViews\": [{\"buffer\": 0, \"byteOffset\": 0, \"byteLength\": 36, \"target\": 34963},\n"
           "  {\"buffer\": 0, \"byteOffset\": 36, \"byteLength\": 60, \"target\": 34962}],\n"
           "\"accessors\": [{\"bufferView\": 0, \"componentType\": 5123, \"count\": 18, \"type\": \"SCALAR\"},\n"
           "  {\"bufferView\": 1, \"componentType\": 5126, \"count\": 5, \"type\": \"VEC3\", \"min\": [-1, 0, -1],"
           " \"max\": [1, 1.25, 1]}]}\n";
}

// A square of side 2 around the origin in the plane y = 0, rippled to the
// height Wave_Height(x, z): n x n points, 2 (n - 1)^2 triangles.
inline double Wave_Height(double x, double z) { return 0.2 * std::sin(5 * x) * std::cos(5 * z); }

inline void Write_Wavy_Grid_Obj(const std::string &path, int n)
{
    std::FILE *f = std::fopen(path.c_str(), "w");
    if (f == nullptr)
        return;
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) {
            double x = 2.0 * i / (n - 1) - 1.0, z = 2.0 * j / (n - 1) - 1.0;
            std::fprintf(f, "v %.6f %.6f %.6f\n", x, Wave_Height(x, z), z);
        }
    for (int i = 0; i + 1 < n; i++)
        for (int j = 0; j + 1 < n; j++) {
            int a = i * n + j + 1, b = a + 1, c = a + n, d = c + 1;
            std::fprintf(f, "f %d %d %d\nf %d %d %d\n", a, c, b, b, c, d);
        }
    std::fclose(f);
}

} // namespace mesh_fixtures
