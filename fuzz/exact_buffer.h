// A caller's buffer as the fuzz targets hand it to an export: a heap block of
// exactly its size, so that AddressSanitizer reports the first byte read or
// written past its end (a buffer of 0 bytes is a valid pointer to nothing).
#ifndef HLX_FUZZ_EXACT_BUFFER_H
#define HLX_FUZZ_EXACT_BUFFER_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace hlx_fuzz {

class ExactBuffer {
  public:
    // `size` bytes of a fill that no result is likely to hold.
    explicit ExactBuffer(std::size_t size) : bytes_(std::make_unique<char[]>(size)), size_(size) {
        std::memset(bytes_.get(), 0xEE, size);
    }
    // A copy of `content`.
    explicit ExactBuffer(const std::string& content) : ExactBuffer(content.size()) {
        std::memcpy(bytes_.get(), content.data(), content.size());
    }

    char* data() const { return bytes_.get(); }
    std::uint32_t length() const { return static_cast<std::uint32_t>(size_); }
    std::string bytes() const { return std::string(bytes_.get(), size_); }

  private:
    std::unique_ptr<char[]> bytes_;
    std::size_t size_;
};

}  // namespace hlx_fuzz

#endif
