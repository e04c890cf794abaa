#include "bays_file.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

namespace hlx_service {

namespace {

std::string_view Trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The fields of one line, or nothing with `why` set.
std::optional<std::vector<std::string>> Fields(std::string_view line, std::string& why) {
    std::vector<std::string> fields;
    std::size_t at = 0;
    for (;;) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) {
            ++at;
        }
        std::string field;
        if (at < line.size() && line[at] == '"') {
            ++at;
            for (;;) {
                if (at >= line.size()) {
                    why = "a quoted field is not closed";
                    return std::nullopt;
                }
                if (line[at] == '"') {
                    if (at + 1 < line.size() && line[at + 1] == '"') {
                        field += '"';
                        at += 2;
                        continue;
                    }
                    ++at;
                    break;
                }
                field += line[at++];
            }
            while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) {
                ++at;
            }
            if (at < line.size() && line[at] != ',') {
                why = "text after a quoted field";
                return std::nullopt;
            }
        } else {
            const std::size_t comma = line.find(',', at);
            const std::string_view raw = line.substr(
                at, comma == std::string_view::npos ? std::string_view::npos : comma - at);
            if (raw.find('"') != std::string_view::npos) {
                why = "a quote inside an unquoted field";
                return std::nullopt;
            }
            field = std::string(Trimmed(raw));
            at = comma == std::string_view::npos ? line.size() : comma;
        }
        fields.push_back(std::move(field));
        if (at >= line.size()) {
            return fields;
        }
        ++at;  // the comma
    }
}

}  // namespace

ParsedBays ParseBays(std::string_view text) {
    ParsedBays parsed;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        text.remove_prefix(3);  // a byte order mark, as some editors write
    }
    std::map<std::string, int> line_of;
    for (int number = 1; !text.empty(); ++number) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        const std::string_view content = Trimmed(line);
        if (content.empty() || content.front() == '#') {
            continue;
        }
        const std::string where = "line " + std::to_string(number) + ": ";
        std::string why;
        const auto fields = Fields(line, why);
        if (!fields) {
            parsed.error = where + why;
            return parsed;
        }
        if (fields->size() != 2) {
            parsed.error = where + "expected serial,bay label, found " +
                           std::to_string(fields->size()) + " fields";
            return parsed;
        }
        const std::string& serial = (*fields)[0];
        const std::string& label = (*fields)[1];
        if (serial.empty() || label.empty()) {
            parsed.error = where + (serial.empty() ? "empty serial" : "empty bay label");
            return parsed;
        }
        const auto [earlier, added] = line_of.emplace(serial, number);
        if (!added) {
            parsed.error =
                where + "the serial stands on line " + std::to_string(earlier->second) + " already";
            return parsed;
        }
        if (std::find(parsed.order.begin(), parsed.order.end(), label) == parsed.order.end()) {
            parsed.order.push_back(label);
        }
        parsed.bays.emplace(serial, label);
    }
    return parsed;
}

ParsedBays ReadBaysFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        ParsedBays failed;
        failed.error = "cannot read " + path;
        return failed;
    }
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ParsedBays parsed = ParseBays(text);
    if (!parsed.error.empty()) {
        parsed.error = path + ", " + parsed.error;
    }
    return parsed;
}

}  // namespace hlx_service
