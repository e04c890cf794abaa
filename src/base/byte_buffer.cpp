#include "base/byte_buffer.h"

#include <algorithm>
#include <cstring>

namespace HLX {

ByteString BytesFromBuffer(const void* data, std::uint32_t length) {
    // One pass: exactly `length` bytes, zero bytes included.
    if (length == 0) {
        return ByteString();
    }
    return ByteString(static_cast<const char*>(data), length);
}

void DeliverResult(const ByteString& result, void* outData, std::uint32_t* outLength) {
    const std::uint32_t capacity = *outLength;
    *outLength = static_cast<std::uint32_t>(result.size());
    const std::size_t count = std::min<std::size_t>(result.size(), capacity);
    if (count != 0) {
        std::memcpy(outData, result.data(), count);
    }
}

}  // namespace HLX
