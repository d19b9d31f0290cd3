// Runs the built tavix in a directory with a controlled environment and
// collects its exit code and both output streams.
#pragma once

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

struct Run_Result {
    int Exit_Code;
    std::string Out;
    std::string Err;
};

inline std::string Shell_Quote(const std::string &s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

inline std::string Read_File(const std::filesystem::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void Write_File(const std::filesystem::path &p, const std::string &text)
{
    std::ofstream(p, std::ios::binary) << text;
}

// A fresh empty directory under the system's temporary directory, removed
// with the object.
class Temp_Dir {
  public:
    Temp_Dir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tavix-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            ADD_FAILURE() << "cannot make a temporary directory";
        Path = pattern;
    }
    ~Temp_Dir()
    {
        std::error_code ec;
        std::filesystem::remove_all(Path, ec);
    }
    Temp_Dir(const Temp_Dir &) = delete;
    Temp_Dir &operator=(const Temp_Dir &) = delete;
    std::filesystem::path Path;
};

// The core's output formats: each one's option word and the files it
// writes for the output name "out".
struct Output_Files {
    const char *Format;
    std::vector<std::string> Files;
};
inline const std::vector<Output_Files> &Core_Output_Files()
{
    static const std::vector<Output_Files> formats = {
        {"+ft", {"out"}}, {"+fd", {"out"}}, {"+fr", {"out.r8", "out.g8", "out.b8"}}};
    return formats;
}
// Makes each of the format's files in dir a link to the device.
inline void Link_Output_Files(const std::filesystem::path &dir, const Output_Files &format, const char *device)
{
    for (const std::string &name : format.Files)
        std::filesystem::create_symlink(device, dir / name);
}

// The text without the lines from the one that begins with start to the one
// that holds the (lines)th line break after it.
inline std::string Without(const std::string &text, const std::string &start, int lines)
{
    size_t at = text.find(start);
    if (at == std::string::npos)
        return text;
    size_t end = at;
    for (int k = 0; k < lines && end != std::string::npos; k++)
        end = text.find('\n', k == 0 ? end : end + 1);
    return text.substr(0, at) + (end == std::string::npos ? std::string() : text.substr(end + 1));
}

// env holds "NAME=value" settings added to the environment; TAVIXOPT and
// DISPLAY are removed first unless env sets them. input, when not empty,
// reaches the standard input through a pipe (otherwise it is /dev/null).
// The program runs in a session of its own, without a controlling terminal;
// launcher, when given, is a command that runs it (with its words ending in
// a blank), such as prlimit with a limit.
inline Run_Result Run_Program(const std::string &binary, const std::filesystem::path &dir,
                              const std::vector<std::string> &args, const std::vector<std::string> &env = {},
                              const std::string &input = "", const std::string &launcher = "")
{
    std::string cmd = "cd " + Shell_Quote(dir.string()) + " && ";
    if (!input.empty()) {
        Write_File(dir / ".stdin", input);
        cmd += "cat .stdin | ";
    }
    cmd += "env -u TAVIXOPT -u DISPLAY";
    for (const std::string &e : env)
        cmd += " " + Shell_Quote(e);
    // A run that hangs fails with 124 instead of stalling the tests.
    cmd += " timeout 120 setsid -w " + launcher + Shell_Quote(binary);
    for (const std::string &a : args)
        cmd += " " + Shell_Quote(a);
    cmd += " >.stdout 2>.stderr";
    if (input.empty())
        cmd += " </dev/null";
    int status = std::system(cmd.c_str());
    Run_Result r;
    r.Exit_Code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.Out = Read_File(dir / ".stdout");
    r.Err = Read_File(dir / ".stderr");
    std::filesystem::remove(dir / ".stdout");
    std::filesystem::remove(dir / ".stderr");
    std::filesystem::remove(dir / ".stdin");
    return r;
}

// The built tavix, as above.
inline Run_Result Run_Tavix(const std::filesystem::path &dir, const std::vector<std::string> &args,
                            const std::vector<std::string> &env = {}, const std::string &input = "",
                            const std::string &launcher = "")
{
    return Run_Program(TAVIX_BINARY, dir, args, env, input, launcher);
}

// A sphere (its block, as "SPHERE <c> r END_SPHERE") inside 40 nested
// intersections: each takes an intersection queue of its own, so a ray that
// meets the sphere runs the pool of 32 dry ("Out of prioqs").
inline std::string Nested_Intersections(const std::string &sphere)
{
    std::string nested;
    for (int i = 0; i < 40; i++)
        nested += "INTERSECTION ";
    nested += sphere + " ";
    for (int i = 0; i < 40; i++)
        nested += "END_INTERSECTION ";
    return nested;
}

// Starts tavix with args in dir (its output streams go nowhere) and kills
// it once file, its output, holds at least size bytes; gives up waiting
// after a minute or when tavix ends first. The file's size when it was
// killed.
inline uintmax_t Kill_Tavix_When_Written(const std::filesystem::path &dir, const std::vector<std::string> &args,
                                         const std::filesystem::path &file, uintmax_t size)
{
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0)
            _exit(127);
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        std::vector<char *> argv = {const_cast<char *>(TAVIX_BINARY)};
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(TAVIX_BINARY, argv.data());
        _exit(127);
    }
    auto written = [&] {
        std::error_code ec;
        uintmax_t n = std::filesystem::file_size(file, ec);
        return ec ? 0 : n;
    };
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    while (pid > 0 && written() < size && std::chrono::steady_clock::now() < deadline &&
           waitpid(pid, &status, WNOHANG) == 0)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    return written();
}

// Renders args into file in dir in one go, then once per word of threads
// (-j or +jN added to args), each time killed once the file holds a size
// drawn at random (from seed) from lowest to the whole file's size less
// spare; continued with +c, the render must end as the file rendered in one
// go, byte for byte, and leave no ".new" part.
inline void Expect_Killed_Renders_Continue(const std::filesystem::path &dir, const std::vector<std::string> &args,
                                           const std::string &file, std::initializer_list<const char *> threads,
                                           unsigned seed, size_t lowest, size_t spare)
{
    const std::filesystem::path out = dir / file;
    std::vector<std::string> whole = args;
    whole.push_back("+owhole-" + file);
    ASSERT_EQ(Run_Tavix(dir, whole).Exit_Code, 0);
    const std::string expected = Read_File(dir / ("whole-" + file));
    std::mt19937 random(seed);
    std::uniform_int_distribution<size_t> sizes(lowest, expected.size() - spare);
    for (const char *word : threads) {
        const size_t size = sizes(random);
        SCOPED_TRACE(std::string(word) + " killed after " + std::to_string(size) + " bytes");
        std::filesystem::remove(out);
        std::vector<std::string> run = args;
        run.insert(run.end(), {word, "+o" + file});
        EXPECT_LT(Kill_Tavix_When_Written(dir, run, out, size), expected.size())
            << "the render ended before it was killed";
        run.push_back("+c");
        Run_Result r = Run_Tavix(dir, run);
        EXPECT_EQ(r.Exit_Code, 0) << r.Err;
        EXPECT_TRUE(Read_File(out) == expected);
        EXPECT_FALSE(std::filesystem::exists(out.string() + ".new"));
    }
}
