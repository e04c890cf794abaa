// The range's bays file: which bay each launch monitor stands in. CSV lines
// "serial,bay label"; spaces around a field are trimmed, a field may be
// quoted (RFC 4180, "" for a quote inside), and blank lines and lines that
// start with # are skipped.
#ifndef HLX_SERVICE_BAYS_FILE_H
#define HLX_SERVICE_BAYS_FILE_H

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace hlx_service {

using BayMap = std::map<std::string, std::string>;  // device serial -> bay label

struct ParsedBays {
    BayMap bays;
    std::vector<std::string> order;  // each bay label once, as the file first names it
    std::string error;               // "line N: why", empty when every line was read
};

ParsedBays ParseBays(std::string_view text);

// Reads and parses the file; an unreadable file is an error too.
ParsedBays ReadBaysFile(const std::string& path);

}  // namespace hlx_service

#endif
