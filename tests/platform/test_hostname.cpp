// The numeric-address check that the caster screen and the correction
// sources share: which texts are addresses as they stand and which must go
// to the resolver (the screen) or are refused (the sources); the one text
// of each address that the sockets are given; and the resolver, which
// never reads a number by rules of its own.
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
        {u"255.255.255.255", true},
        {u"192.168.1.10", true},
        {u"10.0.0.1", true},
        {u"1.2.3.4", true},
        // Parts of one to three digits are decimal, leading zeros and all.
        {u"010.0.0.1", true},
        {u"08.1.1.1", true},
        {u"1.2.3.00", true},
        // The unspecified address, in any spelling, names no server: a
        // socket given it connects to this machine.
        {u"0.0.0.0", false},
        {u"000.000.000.000", false},
        {u"0.0.0.00", false},
        {u"00.0.000.0", false},
        {u"0.0.0.1", true},
        {u"1.0.0.0", true},
        {u"000.000.000.001", true},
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
        {u"::0.0.0.0", false},
        // The IPv4 unspecified address, mapped: this machine as well.
        {u"::ffff:0.0.0.0", false},
        {u"::FFFF:0:0", false},
        {u"::ffff:0.0.0.1", true},
        {u"::fffe:0.0.0.0", true},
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

// The text the sockets are given is the address as the check reads it:
// every IPv4 part decimal (the socket library would read "010" as octal 8
// and refuse "08"), IPv6 in inet_ntop's form. Expected texts worked by hand.
TEST(NumericAddress, CanonicalTextIsTheCheckedReading)
{
    const struct {
        std::u16string text;
        const char* canonical;  // nullptr: no address
    } cases[] = {
        {u"192.168.1.10", "192.168.1.10"},
        {u"192.168.001.010", "192.168.1.10"},
        {u"127.0.0.010", "127.0.0.10"},
        {u"127.0.0.08", "127.0.0.8"},
        {u"127.0.0.09", "127.0.0.9"},
        {u"010.0.0.1", "10.0.0.1"},
        {u"000.000.000.001", "0.0.0.1"},
        {u"000.000.000.000", nullptr},
        {u"0.0.0.0", nullptr},
        {u"1.2.3.00", "1.2.3.0"},
        {u"255.255.255.255", "255.255.255.255"},
        {u"127.0.0.0256", nullptr},
        {u"127.0.0.00000001", nullptr},
        {u"127.0.0.0010", nullptr},
        {u"127.1", nullptr},
        {u"0x7f.0.0.1", nullptr},
        {u"FE80::0001", "fe80::1"},
        {u"2001:DB8:0:0:0:0:0:7", "2001:db8::7"},
        {u"::ffff:192.0.2.1", "::ffff:192.0.2.1"},
        {u"FE80::0001%lo", "fe80::1%lo"},
        {u"::", nullptr},
        {u"", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(tessary::Utf16ToUtf8(c.text));
        std::string canonical = "untouched";
        ASSERT_EQ(tessary::CanonicalAddress(c.text, &canonical), c.canonical != nullptr);
        EXPECT_EQ(canonical, c.canonical ? c.canonical : "untouched");
        EXPECT_EQ(IsNumericAddress(c.text), c.canonical != nullptr);
    }
}

// The resolver gets names only: an IPv4 text of the check's rule is read by
// the check, and a form the resolver would read as a number by its own
// rules (short, hexadecimal, octal parts) is refused, so no text reaches a
// host other than the one the check reads.
TEST(ResolveHost, NumbersAreReadByTheCheckOnly)
{
    const struct {
        const char* name;
        const char* dotted;  // nullptr: refused
    } cases[] = {
        {"127.0.0.10", "127.0.0.10"},
        {"127.0.0.010", "127.0.0.10"},  // the resolver alone gives 127.0.0.8
        {"192.168.001.010", "192.168.1.10"},
        {"127.0.0.08", "127.0.0.8"},
        {"127.1", nullptr},             // the resolver alone gives 127.0.0.1
        {"0x7f.0.0.1", nullptr},        // 127.0.0.1
        {"127.0.0.0010", nullptr},      // 127.0.0.8
        {"127.0.0.0256", nullptr},      // 127.0.0.174
        {"2130706433", nullptr},        // 127.0.0.1
        {"127.0.0.00000001", nullptr},  // 127.0.0.1
        // The unspecified address is this machine to a socket: no server.
        {"0.0.0.0", nullptr},
        {"000.000.000.000", nullptr},
        {"0.0.0.00", nullptr},
        {"0", nullptr},
        {"0x0", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string dotted = "untouched";
        ASSERT_EQ(tessary::ResolveHostIPv4(c.name, &dotted), c.dotted != nullptr);
        EXPECT_EQ(dotted, c.dotted ? c.dotted : "untouched");
    }
    std::string dotted;
    ASSERT_TRUE(tessary::ResolveHostIPv4("localhost", &dotted));
    EXPECT_EQ(dotted.rfind("127.", 0), 0u) << dotted;
}
