// A fresh folder under $TMPDIR (else /tmp) for one test, removed with its
// content when the object goes.
#pragma once

#include <string>

namespace tessary::test {

class TempFolder {
public:
    // `prefix` starts the folder's name (for telling leftovers apart).
    explicit TempFolder(const std::string& prefix = "tessary-test");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // Empty when the folder could not be made.
    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }
    // The same as UTF-16 (the temporary paths are ASCII).
    std::u16string wide(const std::string& name) const;

    // The folder temporary files go to: $TMPDIR when set, else /tmp.
    static std::string Base();
    // A mkstemp/mkdtemp pattern there: <base>/<prefix>-XXXXXX.
    static std::string Pattern(const std::string& prefix);

private:
    std::string m_path;
};

}  // namespace tessary::test
