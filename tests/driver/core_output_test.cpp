// Scenes written in the core words give the bytes they always gave: the
// output files, the statistics and everything else on both streams, and the
// exit code, as recorded from an early build of tavix (before the shapes,
// lights, camera statements, expressions, animations and formats that came
// later). A change that moves any of them for such a scene fails here; the
// other tests compare tavix with itself, this one with what it was.
//
// Every run is without the object index (-u): with it, the statistics count
// the tests the index actually makes, which it may change.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/run_tavix.h"

namespace {

uint64_t Fnv1a(const std::string &bytes)
{
    uint64_t h = 0xcbf29ce484222325u;
    for (unsigned char c : bytes)
        h = (h ^ c) * 0x100000001b3u;
    return h;
}

std::vector<std::string> Words(const std::string &text)
{
    std::vector<std::string> words;
    for (size_t at = 0, end; at < text.size(); at = end + 1) {
        end = text.find(' ', at);
        if (end == std::string::npos)
            end = text.size();
        words.push_back(text.substr(at, end - at));
    }
    return words;
}

struct Recorded {
    const char *Scene;   // in tests/scenes
    const char *Options; // after +iscene.dat
    int Exit_Code;
    uint64_t Files;   // every file the run wrote, by name
    uint64_t Console; // the standard output, then the error stream
};

// The files a run wrote (all but the inputs), in name order, each as its
// name, a newline and its bytes.
std::string Written(const std::filesystem::path &dir, const std::vector<std::string> &inputs)
{
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(dir))
        if (std::find(inputs.begin(), inputs.end(), entry.path().filename().string()) == inputs.end())
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    std::string all;
    for (const std::string &name : names)
        all += name + "\n" + Read_File(dir / name);
    return all;
}

TEST(Core_Output, ScenesOfTheCoreWordsGiveTheRecordedBytes)
{
    const Recorded cases[] = {
        {"render_balls.dat", "+w16 +h12 +ft +oout.tga -j -u", 0, 0x82f341b70d74130eu, 0xe86c40bc7c5014f1u},
        {"render_balls.dat", "+w16 +h12 +ft +oout.tga +j -u +a0.2", 0, 0x0257b881b539c1eau, 0xb4afaac5365b8a32u},
        {"render_groups.dat", "+w16 +h12 +ft +oout.tga -j -u", 0, 0x9b8896a3d1de8aaau, 0x4c7650cf668345c5u},
        {"render_groups.dat", "+w16 +h12 +ft +oout.tga +j -u +a0.2", 0, 0xd72863a087e945e9u, 0xd704551a04530404u},
        {"render_lit.dat", "+w16 +h12 +ft +oout.tga -j -u", 0, 0x7451fdbed97704a8u, 0x40d1d49180760e62u},
        {"render_lit.dat", "+w16 +h12 +ft +oout.tga +j -u +a0.2", 0, 0x7451fdbed97704a8u, 0x79669b8adc770c3au},
        {"render_flat.dat", "+w16 +h12 +ft +oout.tga -j -u", 0, 0xf7996807dea01c63u, 0x284ddd848e82a7c3u},
        {"render_flat.dat", "+w16 +h12 +ft +oout.tga +j -u +a0.2", 0, 0xf7996807dea01c63u, 0xa36d7ac4adc97f2bu},
        {"patterns_checker_wall.dat", "+w16 +h12 +ft +oout.tga -j -u", 0, 0x23fc76a70b4a64e3u, 0x284ddd848e82a7c3u},
        {"patterns_checker_wall.dat", "+w16 +h12 +ft +oout.tga +j -u +a0.2", 0, 0x261dd2bd2a22dc49u, 0x52b9aba28e1601f3u},
        {"core_mix_maps.dat", "+w16 +h12 +ft +oout.tga -j -u", 0, 0x44e7a692309b8a87u, 0x10b0086476fd03b7u},
        {"core_mix_maps.dat", "+w16 +h12 +ft +oout.tga +j -u +a0.2", 0, 0x5c5df605e0a7bb69u, 0xcce8affc9002264eu},
        {"core_mix_maps.dat", "+w16 +h12 +fd +oout.dump -j -u +q3 +v", 0, 0x4e9396d369a6bae3u, 0x40ebda60ee45ecb4u},
        {"core_mix_maps.dat", "+w16 +h12 +fr +oraw -j -u +q6 +s3 +e9 +b2", 0, 0x84e848cc0bdb67a0u, 0x86fae872fcfec670u},
        {"core_mix_maps.dat", "+w16 +h12 +ft +oout.tga -j -u +q0", 0, 0x0e5f5bb736a007edu, 0x61a02a883a01c1ccu},
        {"core_mix_fog.dat", "+w16 +h12 +ft +oout.tga -j -u", 0, 0xa925391f001bbcfbu, 0x219e45817dbe3474u},
        {"core_mix_fog.dat", "+w16 +h12 +ft +oout.tga +j -u +a0.2", 0, 0xaddb0eb7bdb64defu, 0xaffde415226feb00u},
        {"core_mix_fog.dat", "+w16 +h12 +fd +oout.dump -j -u +q3 +v", 0, 0xb32d0808af0014aeu, 0x573fddd80d7fb66du},
        {"core_mix_fog.dat", "+w16 +h12 +fr +oraw -j -u +q6 +s3 +e9 +b2", 0, 0xa719e3e50b815319u, 0xbde2e8420f8f60e0u},
        {"core_mix_fog.dat", "+w16 +h12 +ft +oout.tga -j -u +q0", 0, 0x7f87f17ac67ca236u, 0x0f0822ef746b227fu},
    };
    const std::string data = std::string(TAVIX_SOURCE_DIR) + "/tests/imagefiles/data/";
    const std::vector<std::string> inputs = {"scene.dat", "heights.gif", "map.gif", "map.iff"};
    for (const Recorded &c : cases) {
        SCOPED_TRACE(std::string(c.Scene) + " " + c.Options);
        Temp_Dir dir;
        std::filesystem::copy_file(std::string(TAVIX_SOURCE_DIR) + "/tests/scenes/" + c.Scene, dir.Path / inputs[0]);
        // The maps and height fields of the mixed scenes.
        std::filesystem::copy_file(data + "nb_c16.gif", dir.Path / inputs[1]);
        std::filesystem::copy_file(data + "im89_c16.gif", dir.Path / inputs[2]);
        std::filesystem::copy_file(data + "nb_24planes.iff", dir.Path / inputs[3]);
        std::vector<std::string> args = Words(c.Options);
        args.insert(args.begin(), "+iscene.dat");
        const Run_Result r = Run_Tavix(dir.Path, args);
        EXPECT_EQ(r.Exit_Code, c.Exit_Code) << r.Err;
        const std::string files = Written(dir.Path, inputs);
        EXPECT_EQ(Fnv1a(files), c.Files) << "the files written differ (" << files.size() << " bytes)";
        // Recorded from runs shorter than a second, which print no trace
        // time; a slow host or a sanitizer build may take longer.
        EXPECT_EQ(Fnv1a(Without(r.Out, "  Time For Trace:", 1) + r.Err), c.Console) << r.Out << r.Err;
    }
}

} // namespace
