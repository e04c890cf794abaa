#include "stored_members.h"

#include <charconv>
#include <system_error>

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

}  // namespace hlx_service
