// The order the overview lists bays in: the bays file's bays as the file
// lists them, each whether it has a shot or not, so that a silent bay shows;
// then the others (unmapped serials, labels no longer in the file) in
// natural order, Bay 2 before Bay 10.
#ifndef HLX_SERVICE_BAY_ORDER_H
#define HLX_SERVICE_BAY_ORDER_H

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shot_store.h"

namespace hlx_service {

// True when a comes before b with runs of digits compared as numbers.
bool NaturallyBefore(std::string_view a, std::string_view b);

// The stored bays arranged, with an empty summary for every file bay the
// store has none for; `only` keeps just the bay a query names.
std::vector<BaySummary> ArrangeBays(std::vector<BaySummary> stored,
                                    const std::vector<std::string>& file_order,
                                    const std::optional<std::string>& only);

}  // namespace hlx_service

#endif
