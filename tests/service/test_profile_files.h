// Whole-file reads and writes for the debug log, settings file and device
// profile tests.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

inline std::string ReadTestFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

inline void WriteTestFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}
