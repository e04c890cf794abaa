// An observer for BeastClient that checks every answer against the service's
// OpenAPI description (service/openapi.json) and fails the running test on
// whatever the description does not allow.
#ifndef HLX_TESTS_SERVICE_DESCRIBED_ANSWERS_H
#define HLX_TESTS_SERVICE_DESCRIBED_ANSWERS_H

#include <string>

#include "service/beast_client.h"

BeastClient::Observer DescribedAnswers();

// A client on address and port, keeping its connection alive, that checks
// every answer so.
BeastClient DescribedClient(const std::string& address, int port);

#endif
