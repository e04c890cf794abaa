#include "stored_members.h"

#include <charconv>
#include <system_error>
#include <utility>

#include "shot_members.h"

namespace hlx_service {

namespace {

constexpr std::string_view kTokenKey = "SDKValidationToken";

ColumnType TypeOf(hlx_tools::ValueForm form) {
    switch (form) {
        case hlx_tools::ValueForm::kReal:
        case hlx_tools::ValueForm::kEfficiency:
            return ColumnType::kReal;
        case hlx_tools::ValueForm::kInteger:
            return ColumnType::kInteger;
        default:
            return ColumnType::kText;
    }
}

template <class Number>
StoredValue ParseNumber(std::string_view text) {
    Number value{};
    const char* const end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end) {
        return std::monostate{};
    }
    return value;
}

// Where the text members land in a StoredShot.
struct TextField {
    std::string_view key;
    std::string StoredShot::*field;
};
constexpr TextField kTextFields[] = {
    {"DeviceType", &StoredShot::device_type},
    {"DeviceSerialNumber", &StoredShot::device_serial},
    {"DeviceFirmwareVersion", &StoredShot::firmware},
    {"DeviceHardwareVersion", &StoredShot::hardware},
    {"Company", &StoredShot::company},
    {"Facility", &StoredShot::facility},
    {"BayID", &StoredShot::bay_id},
    {"SessionGuid", &StoredShot::session_guid},
    {"CallerApplication", &StoredShot::caller_application},
};

}  // namespace

std::vector<StoredMember> StoredMembers() {
    std::vector<StoredMember> members;
    const auto& rules = hlx_tools::ShotMemberRules();
    for (std::size_t i = 0; i < rules.size(); ++i) {
        if (rules[i].key != kTokenKey) {
            members.push_back({rules[i].key, TypeOf(rules[i].form), i});
        }
    }
    return members;
}

StoredValue ParseStoredValue(ColumnType type, std::string_view text) {
    switch (type) {
        case ColumnType::kReal:
            return ParseNumber<double>(text);
        case ColumnType::kInteger:
            return ParseNumber<std::int64_t>(text);
        case ColumnType::kText:
            break;
    }
    return std::string(text);
}

void SetTextMember(StoredShot& shot, std::string_view key, std::string text) {
    if (key == "ShotType") {
        shot.putt = text == "Putt";
        return;
    }
    for (const TextField& field : kTextFields) {
        if (field.key == key) {
            shot.*field.field = std::move(text);
            return;
        }
    }
}

}  // namespace hlx_service
