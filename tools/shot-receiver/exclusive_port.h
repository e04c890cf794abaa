// How the receiver's listening socket is set up.
#ifndef HLX_TOOLS_EXCLUSIVE_PORT_H
#define HLX_TOOLS_EXCLUSIVE_PORT_H

namespace httplib {
class Server;
}

namespace hlx_tools {

// httplib sets SO_REUSEPORT by default, which lets a second receiver bind the
// same address and port and silently take half of the shots. Keep only
// SO_REUSEADDR, so a busy port fails to bind and a restart needs no wait.
void UseExclusivePort(httplib::Server& server);

}  // namespace hlx_tools

#endif
