/*
 * Orders the bay summaries for the overview. ArrangeBays walks the bays file's labels in order,
 * moving each summary it finds out of the stored list and making an empty mapped one for each
 * label it does not find. It then sorts what is left with NaturallyBefore and appends it.
 * NaturallyBefore compares two labels character by character, but reads a run of digits on both
 * sides as one number.
 */
#include "bay_order.h"

#include <algorithm>
#include <utility>

#include "bay_figures.h"

namespace hlx_service {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The digit run at the start of text, without its leading zeros.
std::string_view Number(std::string_view text, std::size_t& length) {
    length = 0;
    while (length < text.size() && IsDigit(text[length])) {
        ++length;
    }
    std::string_view digits = text.substr(0, length);
    while (digits.size() > 1 && digits.front() == '0') {
        digits.remove_prefix(1);
    }
    return digits;
}

}  // namespace

bool NaturallyBefore(std::string_view a, std::string_view b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            std::size_t a_length = 0, b_length = 0;
            const std::string_view x = Number(a.substr(i), a_length);
            const std::string_view y = Number(b.substr(j), b_length);
            // With leading zeros gone, a longer run is the larger number: "10" has 2 digits and
            // "2" has 1, so Bay 2 comes first. Runs of equal length compare as text, which matches
            // numeric order, and no run is ever converted, so none can overflow.
            if (x.size() != y.size()) {
                return x.size() < y.size();
            }
            if (x != y) {
                return x < y;
            }
            // The numbers are equal, so each side skips its whole run; the two lengths differ when
            // leading zeros differ, as with "07" and "7".
            i += a_length;
            j += b_length;
            continue;
        }
        if (a[i] != b[j]) {
            // Other characters compare as unsigned bytes, so bytes above 0x7F sort after ASCII
            // whether or not char is signed.
            return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
        }
        ++i;
        ++j;
    }
    if (i < a.size() || j < b.size()) {
        return j < b.size();  // a ran out first: the shorter comes first
    }
    // Example: "Bay 07" and "Bay 7" both end here; plain comparison puts "Bay 07" first because
    // '0' < '7'.
    return a < b;  // equal but for leading zeros: still one order
}

std::vector<BaySummary> ArrangeBays(std::vector<BaySummary> stored,
                                    const std::vector<std::string>& file_order,
                                    const std::optional<std::string>& only) {
    std::vector<BaySummary> arranged;
    for (const std::string& label : file_order) {
        if (only && *only != label) {
            continue;
        }
        // Linear search for each file label. A found summary is erased from stored, so it is not
        // appended a second time among the others.
        const auto found = std::find_if(stored.begin(), stored.end(),
                                        [&](const BaySummary& bay) { return bay.bay == label; });
        if (found == stored.end()) {
            BaySummary silent;
            silent.bay = label;
            silent.mapped = true;
            BayFigures().Into(silent);  // no shot: counts of 0, as a bay quiet in the range has
            arranged.push_back(std::move(silent));
        } else {
            arranged.push_back(std::move(*found));
            stored.erase(found);
        }
    }
    // What remains are stored bays the file does not name; they follow the file's bays in natural
    // order.
    std::sort(stored.begin(), stored.end(), [](const BaySummary& a, const BaySummary& b) {
        return NaturallyBefore(a.bay, b.bay);
    });
    for (BaySummary& bay : stored) {
        arranged.push_back(std::move(bay));
    }
    return arranged;
}

}  // namespace hlx_service
