// Command line of the shot receiver.
#ifndef HLX_TOOLS_RECEIVER_OPTIONS_H
#define HLX_TOOLS_RECEIVER_OPTIONS_H

#include <string>
#include <vector>

namespace hlx_tools {

struct ReceiverOptions {
    std::string address;
    int port = 80;
    std::string record_path;  // empty: record nothing
    int status = 200;         // answer to a valid message
    int delay_ms = 0;         // wait before answering
    bool drop = false;        // close the connection instead of answering
    bool help = false;
};

struct ParsedOptions {
    ReceiverOptions options;
    std::string error;  // empty when the command line is valid
};

// args excludes the program name.
ParsedOptions ParseReceiverOptions(const std::vector<std::string>& args,
                                   const std::string& default_address);

std::string ReceiverUsage(const std::string& default_address);

}  // namespace hlx_tools

#endif
