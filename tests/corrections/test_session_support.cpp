// What the correction sources' sessions share: the text of the progress
// event (the sessions' own tests see the event itself).
#include <gtest/gtest.h>

#include <string>

#include "corrections/SessionSupport.h"

using corrections::FormatCount;

TEST(SessionProgress, CountFormattingReplacesOnlyTheFirstNumber)
{
    struct Row {
        std::u16string pattern;
        std::u16string text;
    };
    const Row rows[] = {
        {u"Received %d bytes", u"Received 517 bytes"},
        {u"%d%% %s %d %n", u"517%% %s %d %n"},
        {u"no number %s", u"no number %s"},
        {u"%", u"%"},
        {u"", u""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(FormatCount(row.pattern, 517), row.text);
}
