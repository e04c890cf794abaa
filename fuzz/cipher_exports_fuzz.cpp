// EncryptRMX and DecryptRMX with payloads of any length and caller buffers of
// any capacity, each a heap block of exactly its size: nothing is written past
// the capacity (AddressSanitizer), the input is never written, the reported
// length is the full result's, and a short buffer gets the result's front.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "exact_buffer.h"
#include "fuzz_check.h"
#include "hlx/exports.h"

namespace {

using hlx_fuzz::ExactBuffer;
using hlx_fuzz::Require;

struct Call {
    std::string written;  // the bytes the export put into the caller's buffer
    std::uint32_t length = 0;
};

// One export call. `claimed` is the capacity the caller reports; the buffer
// has `allocated` bytes, never fewer than the export may write.
Call Transform(bool decrypt, const std::string& payload, std::uint32_t claimed,
               std::size_t allocated) {
    const ExactBuffer in(payload);
    std::uint32_t inLength = in.length();
    const ExactBuffer out(allocated);
    Call call;
    call.length = claimed;
    if (decrypt) {
        DecryptRMX(in.data(), &inLength, out.data(), &call.length);
    } else {
        EncryptRMX(in.data(), &inLength, out.data(), &call.length);
    }
    Require(in.bytes() == payload, "the caller's input is never written");
    Require(inLength == payload.size(), "the caller's input length is never written");
    call.written = out.bytes().substr(0, std::min<std::size_t>(call.length, claimed));
    return call;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A refused decryption prints a line; thousands of them help nobody.
    return std::freopen("/dev/null", "w", stdout) == nullptr ? 1 : 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const bool decrypt = input.ConsumeBool();
    // A capacity far beyond the result: the buffer then holds only what the
    // result needs, so a write past the result is reported too.
    const bool vast = input.ConsumeBool();
    const auto capacityPick = input.ConsumeIntegral<std::uint16_t>();
    const std::string payload = input.ConsumeRemainingBytesAsString();

    // Encryption gives a result as long as the input; decryption takes whole
    // blocks only and gives nothing for anything else.
    const auto length = static_cast<std::uint32_t>(payload.size());
    const std::uint32_t full = !decrypt || length % 16 == 0 ? length : 0;
    const std::uint32_t claimed = vast ? UINT32_MAX - capacityPick : capacityPick % (length + 33u);
    const Call call = Transform(decrypt, payload, claimed, vast ? full : claimed);
    Require(call.length == full, "the reported length is the full result's");

    const Call whole = Transform(decrypt, payload, full, full);
    Require(whole.written.size() == full, "a buffer of the full length gets it all");
    Require(call.written == whole.written.substr(0, call.written.size()),
            "a short buffer gets the front of the result");
    if (!decrypt && length % 16 == 0) {
        const Call back = Transform(true, whole.written, full, full);
        Require(back.written == payload, "whole blocks decrypt back to the plaintext");
    }
    return 0;
}
