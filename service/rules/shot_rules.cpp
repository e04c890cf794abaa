#include "shot_rules.h"

#include <array>
#include <optional>

#include "body_layout.h"
#include "printable.h"
#include "shot_members.h"
#include "value_forms.h"

namespace hlx_tools {

namespace {

std::string Key(std::string_view key) {
    return Quoted(key);
}

// Why a string value breaks the form of its member; empty when it keeps it.
std::string CheckValue(const MemberRule& rule, const std::string& value) {
    const std::string subject = Key(rule.key) + " is " + Quoted(value) + ", ";
    switch (rule.form) {
        case ValueForm::kText:
            return {};
        case ValueForm::kCaller:
            return value == "SDK" ? std::string() : subject + "not \"SDK\"";
        case ValueForm::kVersion:
            return IsVersionText(value) ? std::string() : subject + "not four dotted numbers";
        case ValueForm::kReal:
        case ValueForm::kEfficiency:
            return IsRealText(value) ? std::string() : subject + "not a number with six decimals";
        case ValueForm::kInteger:
            return IsAlgorithmText(value) ? std::string()
                                          : subject + "not an integer from 0 to 254";
        case ValueForm::kShotType:
            return value == "Shot" || value == "Putt" ? std::string()
                                                      : subject + "neither \"Shot\" nor \"Putt\"";
    }
    return {};
}

// Order, repeats, unknown keys and the place of "Efficiency".
void CheckMembers(const std::vector<FlatMember>& members, std::vector<std::string>& reasons) {
    const auto& rules = ShotMemberRules();
    std::array<bool, kShotMemberCount> seen{};
    std::optional<std::size_t> furthest;  // position of the furthest member so far
    const FlatMember* previous = nullptr;
    for (const FlatMember& member : members) {
        const std::optional<std::size_t> position = ShotMemberPosition(member.key);
        if (!position) {
            reasons.push_back("unknown member " + Key(member.key));
        } else if (seen[*position]) {
            reasons.push_back("member " + Key(member.key) + " appears more than once");
        } else {
            seen[*position] = true;
            if (furthest && *position < *furthest) {
                reasons.push_back("member " + Key(member.key) + " stands after " +
                                  Key(rules[*furthest].key));
            } else {
                furthest = position;
            }
            const MemberRule& rule = rules[*position];
            if (rule.form == ValueForm::kEfficiency &&
                (previous == nullptr || previous->key != "ClubSpeed_MS")) {
                reasons.push_back("member \"Efficiency\" does not follow \"ClubSpeed_MS\"");
            }
            if (!member.is_string) {
                reasons.push_back("member " + Key(member.key) + " is not a string");
            } else if (std::string why = CheckValue(rule, member.value); !why.empty()) {
                reasons.push_back(std::move(why));
            }
        }
        previous = &member;
    }
    for (std::size_t i = 0; i < rules.size(); ++i) {
        if (rules[i].required && !seen[i]) {
            reasons.push_back("missing member " + Key(rules[i].key));
        }
    }
}

}  // namespace

ShotMessage ReadShotMessage(std::string_view body) {
    FlatObject object = ReadFlatObject(body);
    ShotMessage message;
    if (!object.error.empty()) {
        message.reasons.push_back(std::move(object.error));
        return message;
    }
    if (std::string layout = CheckBodyLayout(body); !layout.empty()) {
        message.reasons.push_back(std::move(layout));
    }
    CheckMembers(object.members, message.reasons);
    message.members = std::move(object.members);
    return message;
}

std::vector<std::string> CheckShotMessage(std::string_view body) {
    return ReadShotMessage(body).reasons;
}

}  // namespace hlx_tools
