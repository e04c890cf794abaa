// The receiver's live page and the API it reads, beside the shot path.
#ifndef HLX_TOOLS_PAGE_ROUTES_H
#define HLX_TOOLS_PAGE_ROUTES_H

#include "message_store.h"

namespace httplib {
class Server;
}  // namespace httplib

namespace hlx_tools {

inline constexpr char kPagePath[] = "/";
inline constexpr char kMessagesPath[] = "/api/messages";

// GET / serves the page; GET /api/messages the store's messages, newest
// first, and with ?after=ID only those newer than that id (what the page
// asks for each time it refreshes).
void RegisterPageRoutes(httplib::Server& server, const MessageStore& store);

}  // namespace hlx_tools

#endif
