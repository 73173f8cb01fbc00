#include "tests/support/ExpectTable.h"

#include <fstream>
#include <sstream>

namespace tessary::test {

namespace {

const std::vector<std::string> kColumns = {"kind", "key", "arg", "length", "crc32", "flags", "value", "within"};

}  // namespace

uint32_t ExpectCrc32(const void* data, size_t length)
{
    const uint8_t* d = static_cast<const uint8_t*>(data);
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i) {
        crc ^= d[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

ExpectTable LoadExpectTable(const std::string& path)
{
    ExpectTable table;
    std::ifstream in(path);
    if (!in) {
        table.error = path + ": cannot be read";
        return table;
    }
    bool header = false;
    std::string line;
    for (int number = 1; std::getline(in, line) && table.error.empty(); ++number) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream words(line);
        std::vector<std::string> cells;
        for (std::string w; words >> w;)
            cells.push_back(w);
        const std::string where = path + ":" + std::to_string(number) + ": ";
        if (!header) {
            header = true;
            if (cells != kColumns)
                table.error =
                    where + "the header line does not name the columns kind key arg length crc32 flags value within";
            continue;
        }
        if (cells.size() != kColumns.size()) {
            table.error =
                where + std::to_string(cells.size()) + " cells, the header names " + std::to_string(kColumns.size());
            continue;
        }
        const ExpectRow row{cells[0], cells[1], cells[2], cells[3], cells[4], cells[5], cells[6], cells[7]};
        if (row.kind == "frame" || row.kind == "reply")
            table.frames.push_back(row);
        else if (row.kind == "value")
            table.values.push_back(row);
        else
            table.error = where + "unknown kind " + row.kind;
    }
    if (table.error.empty() && !header)
        table.error = path + ": no header line";
    return table;
}

}  // namespace tessary::test
