// The numeric-address check that the caster screen and the correction
// sources share: which texts are addresses as they stand and which must go
// to the resolver (the screen) or are refused (the sources).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/hostname.h"
#include "platform/text.h"

using namespace std::string_literals;
using tessary::IsNumericAddress;

namespace {

struct Case {
    std::u16string text;
    bool numeric;
};

void ExpectAll(const std::vector<Case>& cases)
{
    for (const Case& c : cases)
        EXPECT_EQ(IsNumericAddress(c.text), c.numeric) << '"' << tessary::Utf16ToUtf8(c.text) << '"';
}

}  // namespace

TEST(NumericAddress, DottedIPv4IsFourDecimalNumbersUpTo255AndNothingElse)
{
    ExpectAll({
        {u"0.0.0.0", true},
        {u"255.255.255.255", true},
        {u"192.168.1.10", true},
        {u"10.0.0.1", true},
        {u"1.2.3.4", true},
        // Parts of one to three digits are decimal, leading zeros and all.
        {u"010.0.0.1", true},
        {u"08.1.1.1", true},
        {u"1.2.3.00", true},
        {u"256.1.1.1", false},
        {u"1.2.3.256", false},
        {u"1.2.3.4.5", false},
        {u"1.2.3.4:2101", false},
        {u"1.2.3.4abc", false},
        {u"-5.1.1.1", false},
        {u"+1.2.3.4", false},
        {u"1..2.3", false},
        {u"1.2.3.", false},
        {u".1.2.3", false},
        {u" 1.2.3.4", false},
        {u"", false},
        {u"caster.example", false},
        {u"localhost", false},
        {u"1.2.3.４", false},  // a full-width digit
        // Short, octal, hex and padded forms are no numeric address: the
        // screen hands them to the resolver, the sources refuse them.
        {u"1.2.3", false},
        {u"127.1", false},
        {u"1", false},
        {u"4294967295", false},
        {u"0x7f.0.0.1", false},
        {u"1.2.3.0004", false},
        {u"1.2.3.4 ", false},
        {u"1.2.3.4\t", false},
        {u"1.2.3.4\n", false},
        {u"1.2.3.4 x", false},
        {u"1.2.3.4\0"s, false},
        {u"1.2.3.4\0x"s, false},
    });
}

TEST(NumericAddress, IPv6InItsTextualFormsButNotTheUnspecifiedAddress)
{
    ExpectAll({
        {u"fe80::1", true},
        {u"::1", true},
        {u"FE80::1", true},
        {u"2001:db8::7", true},
        {u"1:2:3:4:5:6:7:8", true},
        {u"::ffff:192.0.2.1", true},
        {u"::1.2.3.4", true},
        {u"::", false},
        {u"::0", false},
        {u"0:0:0:0:0:0:0:0", false},
        {u"1:2:3:4:5:6:7:8:9", false},
        {u"1::2::3", false},
        {u":::1", false},
        {u"12345::1", false},
        {u"::ffff:010.1.1.1", false},
        {u"[::1]", false},
        {u" ::1", false},
        {u"::1 ", false},
        {u"::1\0"s, false},
        {u"fe80::１", false},  // a full-width digit
    });
}

TEST(NumericAddress, AnIPv6ZoneNamesAnExistingInterface)
{
    // Linux always has its loopback interface "lo".
    ExpectAll({
        {u"fe80::1%lo", true},
        {u"::1%lo", true},
        {u"fe80::1%", false},
        {u"%lo", false},
        {u"fe80::1%no-such-if0", false},
        {u"fe80::1%1", false},  // an index is no name
        {u"fe80::1%lo ", false},
        {u"fe80::1%lo%lo", false},
        {u"[fe80::1%lo", false},
        {u"::%lo", false},
    });
}
