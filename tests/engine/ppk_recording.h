// PPK recording into a file of its own, in a temporary folder, for the length
// of a test. Appended() is what the parsers wrote after the file's header.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/TempFolder.h"

namespace engine_test {

class PpkRecording : public ::testing::Test {
protected:
    PpkRecording();
    void SetUp() override;
    void TearDown() override;

    // Opens the file again, appending (an engine object closes it when it goes).
    bool Reopen() const;
    const std::string& Path() const { return m_path; }
    std::vector<uint8_t> Appended() const;

private:
    tessary::test::TempFolder m_folder;
    std::string m_path;
};

}  // namespace engine_test
