#include "record_file.h"

#include <nlohmann/json.hpp>

namespace hlx_tools {

std::string RecordLine(const std::vector<FlatMember>& members) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (const FlatMember& member : members) {
        object[member.key] = member.value;
    }
    return object.dump();
}

RecordFile::RecordFile(const std::string& path) {
    if (!path.empty()) {
        out_.open(path, std::ios::out | std::ios::app | std::ios::binary);
        failed_ = !out_.is_open();
    }
}

bool RecordFile::Append(const std::string& line) {
    if (!out_.is_open()) {
        return true;
    }
    out_ << line << '\n';
    out_.flush();
    return static_cast<bool>(out_);
}

}  // namespace hlx_tools
