/*
 * Serves httplib's reads from the held request text by advancing a cursor over it, collects every
 * write into one string, and takes the two ends from the connection.
 */
#include "buffered_stream.h"

#include <algorithm>

namespace hlx_tools {

ssize_t BufferedStream::read(char* ptr, size_t size) {
    // Returns 0 once all of the request has been read.
    const std::size_t count = std::min(size, request_.size() - read_);
    std::copy_n(request_.data() + read_, count, ptr);
    read_ += count;
    return static_cast<ssize_t>(count);
}

ssize_t BufferedStream::write(const char* ptr, size_t size) {
    // Never short: the whole answer stays in memory until the gate sends it.
    written_.append(ptr, size);
    return static_cast<ssize_t>(size);
}

void BufferedStream::get_remote_ip_and_port(std::string& ip, int& port) const {
    ip = connection_.ends().remote_address;
    port = connection_.ends().remote_port;
}

void BufferedStream::get_local_ip_and_port(std::string& ip, int& port) const {
    ip = connection_.ends().local_address;
    port = connection_.ends().local_port;
}

}  // namespace hlx_tools
