// Which requests the front refuses itself, and why, in words a client's
// developer can act on. Beast's strict parser decides most of it; these are
// its verdicts put into reasons, and the checks it leaves to a server.
#ifndef HLX_SERVICE_REQUEST_CHECKS_H
#define HLX_SERVICE_REQUEST_CHECKS_H

#include <boost/beast/http/message.hpp>
#include <boost/system/error_code.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "http_front.h"

namespace hlx_service {

struct Refusal {
    int status = 0;
    std::string reason;  // one line, valid UTF-8
};

// Why Beast's parser would not take a head; raw holds the head's bytes as
// they came, so that the reason can quote the line at fault.
Refusal HeadErrorRefusal(const boost::system::error_code& error, std::string_view raw,
                         const FrontLimits& limits);

// What Beast's parser takes but the front does not: another version than
// HTTP/1.0 or 1.1, a target that is not visible ASCII, a folded line, a Host
// missing or twice, a list as Content-Length, Transfer-Encoding, a body over
// the limit, a coded body. Nothing when the request is taken.
std::optional<Refusal> CheckHead(const boost::beast::http::request_header<>& head,
                                 std::string_view raw, const FrontLimits& limits);

// A line of the head ended by a bare line feed, seen before the head ends.
Refusal BareLineFeedRefusal();

// A request begun but not whole when its time ran out (408), or when the
// client ended its sending side (400).
Refusal TimedOutRefusal(bool head_done, const FrontLimits& limits);
Refusal CutShortRefusal(bool head_done);

}  // namespace hlx_service

#endif
