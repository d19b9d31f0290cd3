/*
 * Finds a shared object near the running program, loads it and looks up one function in it.
 * Module_Entry keeps the outcome for each file name, success or failure, so Load runs once per
 * file and a failed load is not tried again.
 */
#include "driver/modules.h"

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <vector>

namespace {

// The folder of the running program, from the system's own link to it;
// empty when that cannot be read.
std::string Program_Folder()
{
    std::vector<char> path(4096);
    for (;;) {
        ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
        if (length < 0)
            return "";
        // readlink cuts a long path without saying so and adds no terminator. A length equal to
        // the buffer's may therefore be a cut path, and the buffer doubles, 4096 to 8192, until
        // there is room to spare.
        if (size_t(length) < path.size()) {
            std::string program(path.data(), size_t(length));
            const size_t slash = program.rfind('/');
            // A program in the root folder gives "/", since an empty result means failure.
            return slash == 0 ? "/" : program.substr(0, slash);
        }
        path.resize(2 * path.size());
    }
}

// Exactly one of the two is set once Load returns: Entry on success, Why on failure.
struct Loaded {
    void *Entry = nullptr;
    std::string Why;
};

Loaded Load(const char *file, const char *entry)
{
    Loaded loaded;
    const std::string folder = Program_Folder();
    if (folder.empty()) {
        loaded.Why = std::string("the module ") + file + " cannot be found: the program's folder is unknown";
        return loaded;
    }
    const std::string library_folder = (std::filesystem::path(folder) / TAVIX_MODULE_FOLDER).lexically_normal();
    const std::string places[] = {folder + "/" + file, library_folder + "/" + file};
    for (const std::string &place : places) {
        // The first place that holds the file decides: if that file fails to load, the second
        // place is not tried.
        if (access(place.c_str(), F_OK) != 0)
            continue;
        // RTLD_NOW makes an unresolved function fail here, with a reason, rather than at its first
        // call. The handle is never closed, because Entry points into the module.
        void *handle = dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            const char *error = dlerror();
            loaded.Why = "the module " + place + " cannot be loaded: " + (error ? error : "no reason given");
            return loaded;
        }
        loaded.Entry = dlsym(handle, entry);
        if (loaded.Entry == nullptr)
            loaded.Why = "the module " + place + " lacks " + entry;
        return loaded;
    }
    loaded.Why = std::string("the module ") + file + " is in neither " + folder + " nor " + library_folder;
    return loaded;
}

} // namespace

void *Module_Entry(const char *file, const char *entry, std::string &why)
{
    static std::mutex lock;
    static std::map<std::string, Loaded> modules;
    // Held during the load as well, so threads that need the same module at once load it once.
    std::lock_guard<std::mutex> hold(lock);
    auto found = modules.find(file);
    if (found == modules.end())
        found = modules.emplace(file, Load(file, entry)).first;
    why = found->second.Why;
    return found->second.Entry;
}
