#include "shot_log.h"

#include <array>

namespace hlx_service {

std::string FlightSummary(const std::optional<FlightFigures>& flight) {
    if (!flight) {
        return std::string();
    }
    constexpr double kMetresPerYard = 0.9144;
    std::array<char, 160> text{};
    std::snprintf(text.data(), text.size(),
                  "; flight: carry %.1f m (%.1f yd), total %.1f m (%.1f yd)", flight->carry_m,
                  flight->carry_m / kMetresPerYard, flight->total_m,
                  flight->total_m / kMetresPerYard);
    return text.data();
}

void ShotLog::Print(const std::string& line) {
    std::fputs(line.c_str(), out_);
    std::fputc('\n', out_);
    std::fflush(out_);
}

void ShotLog::Line(const std::string& line) {
    const std::lock_guard<std::mutex> lock(mutex_);
    Print(line);
}

void ShotLog::Shot(const std::string& line, const std::vector<hlx_tools::FlatMember>& members) {
    const std::lock_guard<std::mutex> lock(mutex_);
    Print(line);
    if (record_ != nullptr && !record_->Append(hlx_tools::RecordLine(members))) {
        std::fputs("shot-service: cannot write the record file\n", stderr);
    }
}

}  // namespace hlx_service
