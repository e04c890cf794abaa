// The shot service's message checks on bodies of any bytes: never a crash,
// every rejection with reasons that say something, a body that is not JSON
// always rejected, and an accepted body one that the service can summarise
// and record as a JSON line.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "record_file.h"
#include "shot_rules.h"
#include "shot_summary.h"

using hlx_fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    const hlx_tools::ShotMessage message = hlx_tools::ReadShotMessage(body);
    for (const std::string& reason : message.reasons) {
        Require(!reason.empty(), "every reason says something");
    }
    if (!nlohmann::json::accept(body)) {
        Require(!message.reasons.empty(), "a body that is not JSON is rejected");
    }
    if (message.reasons.empty()) {
        Require(nlohmann::json::parse(body).is_object(), "an accepted body is a JSON object");
        Require(!hlx_tools::SummarizeShot(message.members).empty(),
                "an accepted shot has a summary");
        Require(nlohmann::json::accept(hlx_tools::RecordLine(message.members)),
                "an accepted shot's record line is JSON");
    }
    return 0;
}
