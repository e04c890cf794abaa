#include "rejection_reasons.h"

#include <nlohmann/json.hpp>

namespace hlx_service {

std::string ReasonsJson(const std::vector<std::string>& reasons) {
    return nlohmann::json(reasons).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::vector<std::string> ReasonsFromJson(const std::string& json) {
    std::vector<std::string> reasons;
    const auto parsed = nlohmann::json::parse(json, nullptr, false);
    if (parsed.is_array()) {
        for (const auto& reason : parsed) {
            if (reason.is_string()) {
                reasons.push_back(reason.get<std::string>());
            }
        }
    }
    return reasons;
}

}  // namespace hlx_service
