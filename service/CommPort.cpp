#include "service/CommPort.h"

namespace Tessary2011 {
namespace VnComm {

CommPort::~CommPort() = default;

}  // namespace VnComm
}  // namespace Tessary2011
