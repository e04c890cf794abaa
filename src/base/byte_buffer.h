// How byte buffers cross the exported interface, in both directions.
#ifndef HLX_BASE_BYTE_BUFFER_H
#define HLX_BASE_BYTE_BUFFER_H

#include <cstdint>

#include "base/byte_string.h"

namespace HLX {

// Copies exactly `length` bytes from `data`; zero bytes stay and no terminator
// is looked for. A length of 0 does not read `data`, which may then be null.
ByteString BytesFromBuffer(const void* data, std::uint32_t length);

// Hands `result` to a caller buffer whose capacity is *outLength on entry:
// *outLength becomes the full result length (cut to 32 bits) and at most the
// capacity is copied, so a caller spots a cut result by *outLength exceeding
// what it passed. No terminator is added.
void DeliverResult(const ByteString& result, void* outData, std::uint32_t* outLength);

}  // namespace HLX

#endif
