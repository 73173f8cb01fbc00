// Helpers of the settings-program tests: a fresh folder with a private
// registry store (and so a private key file) per test, whole-file reads.
#pragma once

#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/TempFolder.h"
#include "tests/support/TempRegistryFolder.h"

using tessary::test::TempFolder;

// A temporary folder that is also the registry store for the test's time.
using AppFolder = tessary::test::TempRegistryFolder;

inline bool FileExists(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return in.good();
}

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}
