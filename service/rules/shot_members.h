// The members of a shot message: their keys, the order they stand in and the
// form each value must take.
#ifndef HLX_TOOLS_SHOT_MEMBERS_H
#define HLX_TOOLS_SHOT_MEMBERS_H

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace hlx_tools {

enum class ValueForm {
    kText,        // any text, may be empty
    kCaller,      // the constant "SDK"
    kVersion,     // four dotted unsigned numbers
    kReal,        // "%f" text of a number
    kEfficiency,  // "%f" text, only right after the club speed
    kInteger,     // 0 to 254
    kShotType,    // "Shot" or "Putt"
};

struct MemberRule {
    std::string_view key;
    ValueForm form;
    bool required;
};

inline constexpr std::size_t kShotMemberCount = 40;

// Every member a message may hold, in the order in which they must stand.
const std::array<MemberRule, kShotMemberCount>& ShotMemberRules();

// Position of a key in ShotMemberRules(), or nothing for an unknown key.
std::optional<std::size_t> ShotMemberPosition(std::string_view key);

}  // namespace hlx_tools

#endif
