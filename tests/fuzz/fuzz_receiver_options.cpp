// Blocks from the receiver board: the option-reply test and decoding, the
// list text, and the terminal's binary-log filter never fault, and the
// list always has its 34 lines.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/dialogs/CIOCommandDlg.h"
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
    CIOCommandDlg::IsShownLog(data, size);
    return 0;
}
