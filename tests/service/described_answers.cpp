#include "service/described_answers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "service/openapi_check.h"

BeastClient::Observer DescribedAnswers() {
    auto check = std::make_shared<const OpenApiCheck>(OpenApiCheck::FromFile(HLX_OPENAPI_DOC));
    return [check](boost::beast::http::verb method, const std::string& target,
                   const BeastAnswer& answer) {
        for (const std::string& problem :
             check->Problems(std::string(boost::beast::http::to_string(method)), target,
                             answer.status, answer.Field("Content-Type"), answer.body)) {
            ADD_FAILURE() << problem;
        }
    };
}

BeastClient DescribedClient(const std::string& address, int port) {
    return BeastClient(address, port, std::chrono::seconds(10),
                       BeastClient::Connections::kKeptAlive, DescribedAnswers());
}
