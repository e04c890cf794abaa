/*
 * Unpacks a firmware word and revision into a VersionInfo.
 */
#include "device/device_texts.h"

namespace HLX {

VersionInfo FirmwareVersion(std::uint32_t firmwareWord, std::uint32_t firmwareRevision) {
    VersionInfo version;
    // Example: word 0x01020003 gives Major 1, Minor 2, Build 3.
    version.Major = firmwareWord >> 24;
    version.Minor = (firmwareWord >> 16) & 0xFFu;
    version.Build = firmwareWord & 0xFFFFu;
    version.Revision = firmwareRevision;
    return version;
}

}  // namespace HLX
