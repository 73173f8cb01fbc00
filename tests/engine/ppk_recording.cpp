/*
 * Fixture that points Em_Record's PPK recording at a file in its own folder and reads back what
 * was appended after the fixed-size head. SetUp closes every recording before reopening, and
 * TearDown closes them again.
 */
#include "tests/engine/ppk_recording.h"

#include <fstream>
#include <iterator>

#include "engine/Em_Record.h"

namespace engine_test {

using Tessary2011::VnParse::Em_Record;

PpkRecording::PpkRecording() : m_folder("engine-ppk"), m_path(m_folder.file("ppk.kvr")) {}

void PpkRecording::SetUp()
{
    ASSERT_FALSE(m_folder.path().empty());
    Em_Record::CloseAll();
    ASSERT_TRUE(Reopen());
}

void PpkRecording::TearDown() { Em_Record::CloseAll(); }

bool PpkRecording::Reopen() const { return Em_Record::SetPpkRecording(true, m_path.c_str()); }

std::vector<uint8_t> PpkRecording::Appended() const
{
    std::ifstream in(m_path, std::ios::binary);
    const std::vector<uint8_t> all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_GE(all.size(), Em_Record::kPpkHeadSize);
    // A file shorter than the head fails the expectation and yields nothing, so the slice below
    // never starts past the end.
    if (all.size() < Em_Record::kPpkHeadSize)
        return {};
    return std::vector<uint8_t>(all.begin() + Em_Record::kPpkHeadSize, all.end());
}

}  // namespace engine_test
