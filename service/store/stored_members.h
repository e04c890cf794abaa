// The members of a shot message as a store keeps them: every member but the
// token, each with the type of its column, and the typed value of a member's
// text. Engine-neutral, so that every backend types members alike.
#ifndef HLX_SERVICE_STORED_MEMBERS_H
#define HLX_SERVICE_STORED_MEMBERS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "shot_store.h"

namespace hlx_service {

enum class ColumnType { kText, kReal, kInteger };

struct StoredMember {
    std::string_view key;  // the message key, which is also the column's name
    ColumnType type;
    std::size_t rule_position;  // its place among all members of a message
};

// Every member of a message but the token, in the order the message holds them.
std::vector<StoredMember> StoredMembers();

// A member's value for its column: nothing (NULL) when a number does not parse.
using StoredValue = std::variant<std::monostate, std::string, double, std::int64_t>;

// Reads numbers in the classic form ("-12.500000", "inf", "nan") whatever the
// process locale.
StoredValue ParseStoredValue(ColumnType type, std::string_view text);

// Sets the StoredShot field a text member reads into (the kind for
// ShotType); a key with no field is left out.
void SetTextMember(StoredShot& shot, std::string_view key, std::string text);

}  // namespace hlx_service

#endif
