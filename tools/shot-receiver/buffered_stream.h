// A request handed to httplib from memory, and its answer kept there, so
// that the gate decides alone what is read from and written to the socket.
#ifndef HLX_TOOLS_BUFFERED_STREAM_H
#define HLX_TOOLS_BUFFERED_STREAM_H

#include <httplib.h>

#include <string>

#include "client_connection.h"

namespace hlx_tools {

class BufferedStream final : public httplib::Stream {
  public:
    // request: the whole request as httplib is to read it. The connection
    // gives the ends and the socket that httplib asks the stream for.
    BufferedStream(std::string request, const ClientConnection& connection)
        : request_(std::move(request)), connection_(connection) {}

    bool is_readable() const override { return read_ < request_.size(); }
    // Always: whether the client is still there is the gate's concern.
    bool is_writable() const override { return true; }
    ssize_t read(char* ptr, size_t size) override;
    using httplib::Stream::write;
    ssize_t write(const char* ptr, size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& port) const override;
    void get_local_ip_and_port(std::string& ip, int& port) const override;
    socket_t socket() const override { return connection_.socket(); }

    // What httplib wrote: the whole answer.
    const std::string& written() const { return written_; }

  private:
    const std::string request_;
    std::size_t read_ = 0;
    std::string written_;
    const ClientConnection& connection_;
};

}  // namespace hlx_tools

#endif
