// NTRIP client on arbitrary caster replies: the source-table parse with its
// end-marker and length rules, and the judgement of a login answer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "corrections/NtripSourceTable.h"
#include "corrections/NtripStream.h"

namespace {

void Check(bool condition)
{
    if (!condition)
        abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view reply(reinterpret_cast<const char*>(data), size);

    std::vector<MountpointInfo> list;
    ntrip::ParseSourceTable(reply, list);
    size_t lines = 1;
    for (char c : reply)
        lines += c == '\n';
    Check(list.size() <= lines);

    MountpointInfo record;
    const bool isRecord = ntrip::ParseMountpoint(reply, record);
    Check(isRecord == (reply.substr(0, 4) == "STR;" || reply == "STR"));

    const int32_t limit = ntrip::CycleLimitFromReply(reply, ntrip::kDefaultCycleLimit);
    Check(limit >= 1);

    // The login answer is judged on each block as the caster sent it, and
    // on every split of the reply into two blocks.
    const ntrip::LoginReply whole = ntrip::ClassifyLoginReply(reply.data(), reply.size());
    if (reply.substr(0, 11) == "SOURCETABLE")
        Check(whole == ntrip::LoginReply::Refused);
    const size_t cut = size ? data[0] % (size + 1) : 0;
    ntrip::ClassifyLoginReply(reply.data(), cut);
    ntrip::ClassifyLoginReply(reply.data() + cut, size - cut);
    return 0;
}
