// The stream socket of the TCP correction sources against a scripted peer
// on 127.0.0.1.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "corrections/SourceSocket.h"
#include "platform/text.h"
#include "tests/corrections/scripted_caster.h"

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
// and host names are refused before any connection is tried.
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
    };
    for (const auto& c : cases) {
        corrections::SourceSocket socket;
        EXPECT_EQ(socket.Connect(c.server, port, 20000), c.connects) << tessary::Utf16ToUtf8(c.server);
    }
}
