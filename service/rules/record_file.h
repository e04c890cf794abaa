// The file in which every valid message is kept, one JSON line each.
#ifndef HLX_TOOLS_RECORD_FILE_H
#define HLX_TOOLS_RECORD_FILE_H

#include <fstream>
#include <string>
#include <vector>

#include "flat_object_reader.h"

namespace hlx_tools {

// The members as one compact JSON object on one line, in their order.
std::string RecordLine(const std::vector<FlatMember>& members);

class RecordFile {
  public:
    // Opens the file for appending; an empty path records nothing.
    explicit RecordFile(const std::string& path);

    bool failed() const { return failed_; }

    // Appends the line and a line feed and flushes, so a reader sees whole
    // lines only; false when the write failed.
    bool Append(const std::string& line);

  private:
    std::ofstream out_;
    bool failed_ = false;
};

}  // namespace hlx_tools

#endif
