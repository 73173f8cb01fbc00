// What the launcher reads of the settings program's Appconfig.xml: whether
// automatic data forwarding is on, and the mark that makes the program hide
// its window at its first paint. Saving changes the text of CloseApp only;
// every other byte of the file is written back as it was read.
#pragma once

#include <string>

#include "platform/wintypes.h"

class CLaunchConfig {
public:
    // Reads CloseApp and IsAutoTrans from `path` (two attempts); FALSE when
    // the file cannot be loaded (the values stay 0). Remembers the path.
    BOOL Load(const std::u16string& path);
    // Loads `path` again and writes CloseApp ("1" when non-zero, else "0")
    // into it; FALSE when the file cannot be loaded or saved.
    BOOL Save(const std::u16string& path);
    BOOL Save() { return Save(m_path); }
    // Puts the text CloseApp had when Load read it back into the remembered
    // path, as it was (after a Save whose program then did not start). TRUE
    // without touching the file when Load found no CloseApp; FALSE when the
    // file cannot be loaded or saved.
    BOOL RestoreCloseApp();

    std::u16string m_path;
    int CloseApp = 0;
    int IsAutoTrans = 0;

private:
    BOOL WriteCloseApp(const std::u16string& path, const std::u16string& text);

    bool m_closeAppRead = false;
    std::u16string m_closeAppText;  // as Load read it
};
