/*
 * Adds two GET routes to the server: one returns the built-in page, the other the store's JSON,
 * limited by an after id when one is given and valid.
 */
#include "page_routes.h"

#include <httplib.h>

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>

#include "page.h"

namespace hlx_tools {

namespace {

std::optional<std::uint64_t> MessageId(const std::string& text) {
    std::uint64_t id = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, id);
    // Rejects an empty value, a sign, trailing text and anything past 64 bits; for example, "12x"
    // stops at x and fails.
    if (text.empty() || error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return id;
}

}  // namespace

void RegisterPageRoutes(httplib::Server& server, const MessageStore& store) {
    server.Get(kPagePath, [](const httplib::Request&, httplib::Response& response) {
        response.set_header("Cache-Control", "no-store");
        const std::string_view page = PageHtml();
        response.set_content(page.data(), page.size(), "text/html; charset=utf-8");
    });
    server.Get(
        kMessagesPath, [&store](const httplib::Request& request, httplib::Response& response) {
            // Without ?after, every kept message is returned, since ids start at 1.
            std::uint64_t after = 0;
            if (request.has_param("after")) {
                const std::optional<std::uint64_t> id = MessageId(request.get_param_value("after"));
                if (!id) {
                    response.status = 400;
                    response.set_content("after: not a message id\n", "text/plain");
                    return;
                }
                after = *id;
            }
            // Keeps a browser from reusing an earlier list on the page's next refresh.
            response.set_header("Cache-Control", "no-store");
            response.set_content(store.ToJson(after), "application/json; charset=utf-8");
        });
}

}  // namespace hlx_tools
