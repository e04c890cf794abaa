// EncryptRMX and DecryptRMX: each call transforms one payload with a service
// core of its own, built and destroyed within the call.
#include "api/byte_buffer.h"
#include "core/service_core.h"
#include "hlx/exports.h"

namespace {

using Transformation = HLX::ByteString (HLX::ServiceCore::*)(const HLX::ByteString&);

void RunCipherCall(Transformation transform, const void* inData, const uint32_t* inLength,
                   void* outData, uint32_t* outLength) {
    const HLX::ByteString input = HLX::BytesFromBuffer(inData, *inLength);
    HLX::ByteString result;
    {
        HLX::ServiceCore core(HLX::ServiceCore::kCipherMode);
        // A failed set-up is not acted on: the transformation then fails at
        // the platform call and reports that.
        core.SetUpCipher();
        result = (core.*transform)(input);
    }  // destruction releases key and provider and rewrites the configuration
    HLX::DeliverResult(result, outData, outLength);
}

}  // namespace

void DecryptRMX(void* inData, uint32_t* inLength, void* outData, uint32_t* outLength) {
    RunCipherCall(&HLX::ServiceCore::DecryptPayload, inData, inLength, outData, outLength);
}

void EncryptRMX(void* inData, uint32_t* inLength, void* outData, uint32_t* outLength) {
    RunCipherCall(&HLX::ServiceCore::EncryptPayload, inData, inLength, outData, outLength);
}
