#include "shot_summary.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <optional>
#include <string_view>

#include "printable.h"

namespace hlx_tools {

namespace {

constexpr double kMetresPerSecondPerMph = 0.44704;

const FlatMember* Find(const std::vector<FlatMember>& members, std::string_view key) {
    for (const FlatMember& member : members) {
        if (member.key == key && member.is_string) {
            return &member;
        }
    }
    return nullptr;
}

std::string Fixed(double value, int decimals) {
    std::array<char, 64> text{};
    std::snprintf(text.data(), text.size(), "%.*f", decimals, value);
    return text.data();
}

class SummaryLine {
  public:
    explicit SummaryLine(const std::vector<FlatMember>& members) : members_(members) {}

    // "<label> <value><unit>", the value rounded to the given decimals.
    void Add(std::string_view key, std::string_view label, std::string_view unit, int decimals) {
        if (const auto value = Number(key)) {
            Append(std::string(label) + " " + Fixed(*value, decimals) + std::string(unit));
        }
    }

    // A speed sent in metres per second, shown in miles per hour as well.
    void AddSpeed(std::string_view key, std::string_view label) {
        if (const auto value = Number(key)) {
            Append(std::string(label) + " " + Fixed(*value, 2) + " m/s (" +
                   Fixed(*value / kMetresPerSecondPerMph, 1) + " mph)");
        }
    }

    std::string Text() const { return parts_.empty() ? "no measurements" : parts_; }

  private:
    std::optional<double> Number(std::string_view key) const {
        const FlatMember* member = Find(members_, key);
        if (member == nullptr) {
            return std::nullopt;
        }
        double value = 0;
        const std::string& text = member->value;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error != std::errc() || end != text.data() + text.size()) {
            return std::nullopt;
        }
        return value;
    }

    void Append(const std::string& part) {
        if (!parts_.empty()) {
            parts_ += ", ";
        }
        parts_ += part;
    }

    const std::vector<FlatMember>& members_;
    std::string parts_;
};

}  // namespace

std::string SummarizeShot(const std::vector<FlatMember>& members) {
    const FlatMember* kind = Find(members, "ShotType");
    const FlatMember* serial = Find(members, "DeviceSerialNumber");
    SummaryLine line(members);
    line.AddSpeed("BallSpeed_MS", "ball");
    line.Add("Elevation_DEG", "elevation", " deg", 2);
    line.Add("Azimuth_DEG", "azimuth", " deg", 2);
    line.Add("BackSpin_RPM", "back spin", " rpm", 0);
    line.Add("SideSpin_RPM", "side spin", " rpm", 0);
    line.Add("LaunchSpinTotal_RPM", "spin", " rpm", 0);
    line.AddSpeed("ClubSpeed_MS", "club");
    line.Add("Efficiency", "efficiency", "", 2);
    line.Add("FlightCarryDistance_M", "carry", " m", 3);
    line.Add("SkidDistance_MM", "skid", " mm", 1);
    line.Add("FlightTotalDistance_M", "total", " m", 3);
    return Printable(kind != nullptr ? kind->value : "?") + " from " +
           (serial == nullptr || serial->value.empty() ? "(no serial)" : Printable(serial->value)) +
           ": " + line.Text();
}

}  // namespace hlx_tools
