#include "shot_log.h"

namespace hlx_service {

void ShotLog::Print(const std::string& line) {
    std::fputs(line.c_str(), out_);
    std::fputc('\n', out_);
    std::fflush(out_);
}

void ShotLog::Line(const std::string& line) {
    const std::lock_guard<std::mutex> lock(mutex_);
    Print(line);
}

void ShotLog::Shot(const std::string& line, const std::vector<hlx_tools::FlatMember>& members) {
    const std::lock_guard<std::mutex> lock(mutex_);
    Print(line);
    if (record_ != nullptr && !record_->Append(hlx_tools::RecordLine(members))) {
        std::fputs("shot-service: cannot write the record file\n", stderr);
    }
}

}  // namespace hlx_service
