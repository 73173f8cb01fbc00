// OutputCommand.xml in the program folder: the output commands last sent to
// the log/unlog board, which forgets its output programming at a reset and
// gets them again from here.
//
//   <?xml version="1.0" encoding="UTF-8"?>            (then CR LF)
//   <OutputCommand>
//   <Item>UNLOGALL THISPORT\r\n</Item>                one per command, in order,
//   <Item>LOG GPGGA ONTIME 1.0\r\n</Item>             upper case, CR LF kept
//   </OutputCommand>
//
// For the binary board an item holds the packet as hex digits without
// blanks. Every save replaces the whole file through a temporary file: a
// failed save keeps the previous one.
#pragma once

#include <string>
#include <vector>

#include "app/command/CBoardCommand.h"

class COutputCommandFile {
public:
    // The one instance of the process (created on first use, never released).
    static COutputCommandFile& GetInstance();

    // Writes the records as items: hex text when `oemType` is 1, else text.
    // False (nothing written) for a path under 5 characters, or when the
    // file cannot be written.
    bool Save(const std::u16string& path, const CmdList& records, int oemType);
    // The same, the board type asked of the receiver client.
    bool Save(const std::u16string& path, const CmdList& records);
    // The item texts in file order. False (texts empty) when the file is
    // missing or unreadable; a file without the root element gives true and
    // no texts.
    bool Load(const std::u16string& path, std::vector<std::u16string>& texts);

private:
    COutputCommandFile() = default;
};
