#include "hlx/exports.h"

void DecryptRMX(void* /*inData*/, uint32_t* /*inLength*/, void* /*outData*/,
                uint32_t* /*outLength*/) {}

void EncryptRMX(void* /*inData*/, uint32_t* /*inLength*/, void* /*outData*/,
                uint32_t* /*outLength*/) {}
