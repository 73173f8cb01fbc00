// The names of this process's threads, as the system lists them (at most 15
// characters each: what a thread set for itself, else the program's name).
#pragma once

#include <string>
#include <vector>

namespace tessary {

// One name per thread still running, the calling thread included; empty
// when the list cannot be read.
std::vector<std::string> ProcessThreadNames();

}  // namespace tessary
