// The program's modules: shared objects of its own, built with it, that
// hold its code calling a large library (OpenEXR, Assimp). A module is
// loaded when a scene or an option first needs it, so a run that needs
// none loads none of those libraries and starts sooner.
//
// A module is looked for at fixed places only, found from where the
// running program is: its own folder (the build), then the package's
// library folder beside it (TAVIX_MODULE_FOLDER, relative to the program's
// folder). Nothing from the environment or a scene chooses what is loaded.
//
// Built with TAVIX_LINKED_MODULES (the fuzz targets), the modules' code is
// linked into the program instead and nothing is loaded.
#pragma once

#include <string>

// The module's entry, a function of no arguments that returns its table of
// operations, loaded on the first call and kept for the rest of the run.
// Null when it cannot be loaded or lacks the entry; why then says what is
// wrong ("the module libX.so ...").
void *Module_Entry(const char *file, const char *entry, std::string &why);

template <class Table> const Table *Module_Table(const char *file, const char *entry, std::string &why)
{
    void *function = Module_Entry(file, entry, why);
    return function ? reinterpret_cast<const Table *(*)()>(function)() : nullptr;
}
