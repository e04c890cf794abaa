#include "core/service_core.h"

namespace HLX {

// PLACEHOLDER until the shot message lands.
bool ServiceCore::PostShotMessage() { return false; }

}  // namespace HLX
