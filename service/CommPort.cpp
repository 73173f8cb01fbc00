/*
 * Supplies the default CommPort behaviour: WaitReadable just sleeps for the whole wait and then
 * reports that input is there.
 */
#include "service/CommPort.h"

#include <chrono>
#include <thread>

namespace Tessary2011 {
namespace VnComm {

CommPort::~CommPort() = default;

bool CommPort::WaitReadable(DWORD ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return true;
}

}  // namespace VnComm
}  // namespace Tessary2011
