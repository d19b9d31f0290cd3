// Lowers the largest input file the program reads for the life of the
// object, so that tests reach the limit without reading gigabytes.
#pragma once

#include <cstdint>

#include "driver/options.h"

class Lower_Input_Limit {
  public:
    explicit Lower_Input_Limit(uint64_t bytes) { Largest_Input_File = bytes; }
    ~Lower_Input_Limit() { Largest_Input_File = Was; }
    Lower_Input_Limit(const Lower_Input_Limit &) = delete;
    Lower_Input_Limit &operator=(const Lower_Input_Limit &) = delete;

  private:
    uint64_t Was = Largest_Input_File;
};
