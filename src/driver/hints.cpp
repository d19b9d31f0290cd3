/*
 * Turns a failed open, or a run that wrote no picture, into a one-line explanation for the person
 * at the terminal. The public functions compose their text and pass it to Hint, which alone
 * decides whether anything is printed. Read_Problem and Write_Problem ask the file system again
 * after the failure, since the callers hand over names and no error code. When they find nothing
 * wrong, the functions stay silent, except for a picture that was to be continued.
 */
#include "driver/hints.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "driver/console.h"
#include "driver/globals.h"

namespace {

void Hint(const std::string &text)
{
    if (!Error_Stream_Is_Terminal())
        return;
    // After what the standard output holds (the statistics), not before.
    std::fflush(stdout);
    Console_Write("Hint: " + text + "\n");
}

std::string Quoted(const std::string &name) { return "\"" + name + "\""; }

// Why name cannot be read, in the system's words, with its error number;
// empty (and 0) when it can.
std::string Read_Problem(const std::string &name, int *code = nullptr)
{
    struct stat st;
    int error = 0;
    // A folder is tested for before access, which would accept a readable folder as if it were a
    // file.
    if (stat(name.c_str(), &st) != 0)
        error = errno;
    else if (S_ISDIR(st.st_mode))
        error = EISDIR;
    else if (access(name.c_str(), R_OK) != 0)
        error = errno;
    // Written on success too, as 0, so a caller may pass an int it has not set.
    if (code != nullptr)
        *code = error;
    return error != 0 ? std::strerror(error) : "";
}

// Why name cannot be made or written; empty when it can.
std::string Write_Problem(const std::string &name)
{
    struct stat st;
    // A file that exists needs write permission on itself only; the folder's permissions matter
    // when the file has yet to be made.
    if (stat(name.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return std::strerror(EISDIR);
        return access(name.c_str(), W_OK) != 0 ? std::strerror(errno) : "";
    }
    // "out/pic.tga" gives "out"; a bare "pic.tga" gives an empty parent, which stands for the
    // current folder.
    std::string folder = std::filesystem::path(name).parent_path().string();
    if (folder.empty())
        folder = ".";
    if (stat(folder.c_str(), &st) != 0) {
        if (errno == ENOENT)
            return "the folder " + Quoted(folder) + " does not exist (mkdir -p " + folder + " makes it)";
        return "the folder " + Quoted(folder) + ": " + std::strerror(errno);
    }
    if (!S_ISDIR(st.st_mode))
        return Quoted(folder) + " is not a folder";
    // Making a file takes both write and search permission on its folder.
    if (access(folder.c_str(), W_OK | X_OK) != 0)
        return "the folder " + Quoted(folder) + ": " + std::strerror(errno);
    return "";
}

// A word of a sign and a letter only: an option whose value was meant to
// follow it.
bool Bare_Option(const char *word)
{
    // The tests run left to right, so word[2] is read only once word[1] is known to be a letter:
    // "+w" matches, "+w320" and "+" do not.
    return word != nullptr && (word[0] == '+' || word[0] == '-') && std::isalpha(static_cast<unsigned char>(word[1])) &&
           word[2] == '\0';
}

} // namespace

void Hint_No_Picture_Written()
{
    Hint("no picture was written: add +ft (Targa) or +fp (PNG) to write one, and +oname to name it.");
}

void Hint_No_Options_File(const char *word, const char *previous)
{
    std::string problem = Read_Problem(word);
    if (problem.empty())
        return;
    std::string text = Quoted(word) + " was taken as the name of an options file, which cannot be read (" + problem +
                       ").";
    // With previous "+w" and word "320" the text reads: +w320, not +w 320.
    if (Bare_Option(previous))
        text += " Values go right after their letter: " + std::string(previous) + word + ", not " + previous + " " +
                word + ".";
    else
        text += " Options begin with + or -.";
    Hint(text);
}

void Hint_Cannot_Read(const std::string &name)
{
    std::string problem = Read_Problem(name);
    if (problem.empty())
        return;
    std::string text = Quoted(name) + ": " + problem;
    // The reason given belongs to the name as typed; the library folders are only listed.
    if (!Library_Paths.empty()) {
        text += " (nor found in the library folders";
        for (const std::string &path : Library_Paths)
            text += " " + Quoted(path);
        text += ")";
    }
    Hint(text + ".");
}

void Hint_Cannot_Open_Output(const std::string &name, char format, bool continuing)
{
    // The raw format writes three files from one base name.
    std::vector<std::string> files = {name};
    if (format == 'r')
        files = {name + ".r8", name + ".g8", name + ".b8"};
    // Stops at the first file with a problem, so three raw files give one hint at most.
    for (const std::string &file : files) {
        // Read only when continuing, where Read_Problem has set it.
        int code;
        std::string problem = continuing ? Read_Problem(file, &code) : Write_Problem(file);
        if (problem.empty())
            continue;
        if (!continuing)
            Hint("cannot write " + Quoted(file) + ": " + problem + ".");
        else if (code == ENOENT)
            Hint(Quoted(file) + ": " + problem + "; +c continues a picture already begun (leave it out to start one).");
        else
            Hint(Quoted(file) + ": " + problem + ".");
        return;
    }
    // All the files can be read, so what they hold must be the obstacle.
    if (continuing)
        Hint(Quoted(name) + " holds no picture that can be continued; leave out +c to start it again.");
}
