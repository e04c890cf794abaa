// Decoding of the built-in hexadecimal key and IV texts.
#ifndef HLX_CRYPTO_HEX_TEXT_H
#define HLX_CRYPTO_HEX_TEXT_H

#include "base/byte_string.h"

namespace HLX {

// Two characters make one byte, high half first. 0-9 count 0-9, A-E and a-e
// count 10-14, and every other character counts 15 (so F and f give 15). A
// character left without a partner at the end gives nothing.
ByteString DecodeHexText(const ByteString& text);

}  // namespace HLX

#endif
