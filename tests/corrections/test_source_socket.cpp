// The stream socket of the TCP correction sources against a scripted peer
// on 127.0.0.1, and against peers on 127.0.0.10 and 127.0.0.8 for the host
// an address with leading zeros reaches.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "corrections/SourceSocket.h"
#include "platform/text.h"
#include "tests/corrections/scripted_caster.h"
#include "tests/corrections/two_loopback_hosts.h"
#include "tests/support/Wait.h"

TEST(SourceSocket, SendingToAClosedPeerNeverRaisesSigpipe)
{
    ScriptedCaster caster([](ScriptedCaster::Connection&, const std::string&, int) {});  // closes at once
    corrections::SourceSocket socket;
    ASSERT_TRUE(socket.Connect(u"127.0.0.1", static_cast<uint16_t>(caster.Port()), 2000));
    ASSERT_TRUE(socket.Configure(1000));
    ASSERT_TRUE(socket.SendAll("GET / HTTP/1.0\r\n\r\n"));
    char buffer[16];
    EXPECT_EQ(socket.Receive(buffer, sizeof buffer), 0);  // the caster closed
    // With SIGPIPE at its default action a send here would end the process.
    const std::string big(64 * 1024, 'x');
    bool failed = false;
    for (int i = 0; i < 50 && !failed; ++i)
        failed = !socket.SendAll(big);
    EXPECT_TRUE(failed);
}

// Only a numeric address is connected to: the short, hexadecimal and padded
// forms of 127.0.0.1, which the socket library would read as that address,
// host names, and the unspecified address, which the system connects to
// this machine, are refused before any connection is tried.
TEST(SourceSocket, ConnectsOnlyToANumericAddress)
{
    ScriptedCaster caster([](ScriptedCaster::Connection&, const std::string&, int) {});
    const auto port = static_cast<uint16_t>(caster.Port());
    const struct {
        const char16_t* server;
        bool connects;
    } cases[] = {
        {u"127.0.0.1", true},
        {u"127.1", false},
        {u"0x7f.0.0.1", false},
        {u"0177.0.0.1 ", false},
        {u"localhost", false},
        {u"", false},
        {u"0.0.0.0", false},
        {u"000.000.000.000", false},
        {u"0.0.0.00", false},
        {u"::ffff:0.0.0.0", false},
    };
    for (const auto& c : cases) {
        corrections::SourceSocket socket;
        EXPECT_EQ(socket.Connect(c.server, port, 20000), c.connects) << tessary::Utf16ToUtf8(c.server);
    }
}

// The host connected to is the one the address check read: every part is
// decimal, leading zeros and all, where the socket library alone would read
// "010" as octal 8 and refuse "08". A part of four digits is no address.
TEST(SourceSocket, APartWithLeadingZerosIsDecimalAndReachesThatHost)
{
    auto hosts = OnTwoLoopbackHosts<ScriptedCaster>([](const Poco::Net::SocketAddress& at) {
        return std::make_unique<ScriptedCaster>([](ScriptedCaster::Connection&, const std::string&, int) {}, at);
    });
    enum class Reached { None, Ten, Eight };
    const struct {
        const char16_t* server;
        Reached reached;
    } cases[] = {
        {u"127.0.0.10", Reached::Ten},
        {u"127.0.0.010", Reached::Ten},
        {u"127.000.000.010", Reached::Ten},
        {u"127.0.0.8", Reached::Eight},
        {u"127.0.0.08", Reached::Eight},
        {u"127.0.0.008", Reached::Eight},
        {u"127.0.0.0010", Reached::None},
        {u"127.0.0.0256", Reached::None},
        {u"127.0.0.00000001", Reached::None},
    };
    size_t ten = 0;
    size_t eight = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(tessary::Utf16ToUtf8(c.server));
        corrections::SourceSocket socket;
        ASSERT_EQ(socket.Connect(c.server, hosts.Port(), 20000), c.reached != Reached::None);
        if (c.reached == Reached::None)
            continue;
        ASSERT_TRUE(socket.SendAll("GET / HTTP/1.0\r\n\r\n"));
        ++(c.reached == Reached::Ten ? ten : eight);
        ASSERT_TRUE(hosts.ten->WaitForRequests(ten, tessary::test::kDefaultWaitMs));
        ASSERT_TRUE(hosts.eight->WaitForRequests(eight, tessary::test::kDefaultWaitMs));
        EXPECT_EQ(hosts.ten->Requests().size(), ten);
        EXPECT_EQ(hosts.eight->Requests().size(), eight);
    }
}
