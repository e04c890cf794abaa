// Compiled for the MSVC ABI by msvc-header.sh: the whole public interface,
// with a record to make the layout checks run.
#include "hlx/corvantis_sdk.h"

HLX::DeviceInfo* const kRecord = nullptr;
