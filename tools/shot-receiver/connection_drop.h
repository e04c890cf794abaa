// Ends the connection that a request came on without answering it.
#ifndef HLX_TOOLS_CONNECTION_DROP_H
#define HLX_TOOLS_CONNECTION_DROP_H

namespace httplib {
struct Request;
}

namespace hlx_tools {

// Shuts the connection's socket down in both directions, so the client sees
// it closed and the answer that the server writes afterwards goes nowhere.
// False when the socket was not found.
bool DropConnection(const httplib::Request& request);

}  // namespace hlx_tools

#endif
