// Host records as the host lays them out: little-endian bytes.
#ifndef HLX_TESTS_SHOT_HOST_BYTES_H
#define HLX_TESTS_SHOT_HOST_BYTES_H

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace hlx_test {

using Bytes = std::vector<unsigned char>;

// The floats in order, each as its four IEEE 754 bytes, least significant
// first; then `tail`.
inline Bytes RecordBytes(const std::vector<float>& floats,
                         std::initializer_list<unsigned char> tail = {}) {
    Bytes bytes;
    for (const float value : floats) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        for (int shift = 0; shift < 32; shift += 8) {
            bytes.push_back(static_cast<unsigned char>(bits >> shift));
        }
    }
    bytes.insert(bytes.end(), tail);
    return bytes;
}

}  // namespace hlx_test

#endif
