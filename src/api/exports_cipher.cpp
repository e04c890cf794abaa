// EncryptRMX and DecryptRMX: each call transforms one payload with a service
// core of its own, built and destroyed within the call.
#include <utility>

#include "base/byte_buffer.h"
#include "core/service_core.h"
#include "hlx/exports.h"

namespace {

template <typename Transform>
void RunCipherCall(Transform transform, const void* inData, const uint32_t* inLength, void* outData,
                   uint32_t* outLength) {
    HLX::ByteString input = HLX::BytesFromBuffer(inData, *inLength);
    HLX::ByteString result;
    {
        HLX::ServiceCore core(HLX::ServiceCore::kCipherMode);
        // A failed set-up is not acted on: the transformation then fails at
        // the platform call and reports that.
        core.SetUpCipher();
        result = transform(core, std::move(input));
    }  // destruction releases key and provider and rewrites the configuration
    HLX::DeliverResult(result, outData, outLength);
}

}  // namespace

void DecryptRMX(void* inData, uint32_t* inLength, void* outData, uint32_t* outLength) {
    RunCipherCall([](HLX::ServiceCore& core,
                     HLX::ByteString input) { return core.DecryptPayload(std::move(input)); },
                  inData, inLength, outData, outLength);
}

void EncryptRMX(void* inData, uint32_t* inLength, void* outData, uint32_t* outLength) {
    RunCipherCall([](HLX::ServiceCore& core,
                     const HLX::ByteString& input) { return core.EncryptPayload(input); },
                  inData, inLength, outData, outLength);
}
