// A host that opens a shot and exits at once, while the upload worker waits.
// The test passes when the process exits with 0 well before the wake-up.
#include <cstdio>
#include <exception>

#include "config_folder.h"
#include "sdk_exports.h"

int main() {
    try {
        hlx_test::NameShotServer("127.0.0.44");
        hlx_tools::SharedLibrary library(HLX_LIBRARY_PATH);
        const hlx_tools::SdkExports sdk = hlx_tools::ResolveExports(library);
        char type[] = "LM-2";
        char serial[] = "SN";
        const HLX::BallData ball{100.0f, 0.0f, 10.0f};
        sdk.SendBallData(&ball, type, 4, serial, 2, nullptr, 0, 0, 0);
        sdk.SendPuttBallLaunch(reinterpret_cast<const HLX::PuttBallLaunch*>(&ball), type, 4, serial,
                               2, nullptr, 0, 0, 0);
        std::puts("shots opened; exiting while the workers wait");
        return 0;  // the library stays loaded: exit runs with workers asleep
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
