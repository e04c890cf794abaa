#include "core/service_core.h"

namespace HLX {

// PLACEHOLDER until the configuration file lands.
void ServiceCore::LoadConfiguration() {
    if (sdkServer.empty()) {
        sdkServer = settings::kDefaultShotServer;
    }
    WriteConfiguration();
}

void ServiceCore::WriteConfiguration() {}

}  // namespace HLX
