// The library's one type for text and binary data.
#ifndef HLX_BASE_BYTE_STRING_H
#define HLX_BASE_BYTE_STRING_H

#include <string>

namespace HLX {

// Length-counted bytes that may hold zero bytes; text is in the host's code
// page and is never converted.
using ByteString = std::string;

}  // namespace HLX

#endif
