// Blocks from the receiver board: the option-reply test and decoding, the
// list text, and the binary-log header read by the terminal's log filter
// never fault; the list always has its 34 lines, and only a block that
// begins with the log sync and holds the message id has an id.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/command/NovatelLogHeader.h"
#include "app/dialogs/CReceiverOptionList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CReceiverOptionList list(data, size);
    const std::u16string text = list.FormatText();
    size_t lines = 0;
    for (size_t p = text.find(u"\r\n"); p != std::u16string::npos; p = text.find(u"\r\n", p + 2))
        ++lines;
    if (lines != CReceiverOptionList::kFlagCount)
        abort();
    if (!CReceiverOptionList::IsOptionReply(data, size))
        for (size_t i = 0; i < CReceiverOptionList::kFlagCount; ++i)
            if (list.Flag(i) != 0)
                abort();

    int id = -1;
    const bool isLog = size >= 6 && data[0] == 0xAA && data[1] == 0x44 && data[2] == 0x12;
    if (NovatelLogId(data, size, &id) != isLog || (isLog && (id < 0 || id > 0xFFFF)))
        abort();
    return 0;
}
