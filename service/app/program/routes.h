// Every path the service answers, written as its API description writes
// them (a `{id}` stands for one path segment), with what answers it, what
// that reads, on which listener and to whom. The router, the listeners'
// roles, the access check and the test of the description all read this
// one table.
#ifndef HLX_SERVICE_ROUTES_H
#define HLX_SERVICE_ROUTES_H

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "shot_intake.h"

namespace hlx_service {

// What answers a route.
enum class RouteAnswer {
    kPost,
    kPage,
    kDescription,
    kHealth,
    kMetrics,
    kShots,
    kShotsCsv,
    kTrajectory,
    kBays,
    kSessions,
    kRejections,
    kRejection,
};

// What a route's answer is drawn from: memory (the page, the description,
// counters) or a trivial query, answered at once; or the shots and refusals
// stored, read on a read thread and tagged, so that a poll of an unchanged
// answer is a 304 without reading.
enum class RouteReads { kNoShot, kShots };

// Who a route is for: the bays (the posts' listener, a token), the staff
// (the reads' listener, a read user) or anyone (both listeners, no login).
enum class RouteFor { kBays, kStaff, kAnyone };

struct Route {
    std::string_view path;
    RouteAnswer answer;
    RouteReads reads;
    RouteFor serves;
    std::string_view allow;  // the methods, as an Allow field lists them

    bool Allows(std::string_view method) const;
};

inline constexpr std::string_view kReadMethods = "GET, HEAD";

inline constexpr std::array<Route, 12> kRoutes = {{
    {kShotPath, RouteAnswer::kPost, RouteReads::kNoShot, RouteFor::kBays, "POST"},
    {"/", RouteAnswer::kPage, RouteReads::kNoShot, RouteFor::kStaff, kReadMethods},
    {"/api/openapi.json", RouteAnswer::kDescription, RouteReads::kNoShot, RouteFor::kStaff,
     kReadMethods},
    {"/api/shots", RouteAnswer::kShots, RouteReads::kShots, RouteFor::kStaff, kReadMethods},
    {"/api/shots.csv", RouteAnswer::kShotsCsv, RouteReads::kShots, RouteFor::kStaff, kReadMethods},
    {"/api/shots/{id}/trajectory", RouteAnswer::kTrajectory, RouteReads::kShots, RouteFor::kStaff,
     kReadMethods},
    {"/api/bays", RouteAnswer::kBays, RouteReads::kShots, RouteFor::kStaff, kReadMethods},
    {"/api/sessions", RouteAnswer::kSessions, RouteReads::kShots, RouteFor::kStaff, kReadMethods},
    {"/api/rejections", RouteAnswer::kRejections, RouteReads::kShots, RouteFor::kStaff,
     kReadMethods},
    {"/api/rejections/{id}", RouteAnswer::kRejection, RouteReads::kShots, RouteFor::kStaff,
     kReadMethods},
    {"/healthz", RouteAnswer::kHealth, RouteReads::kNoShot, RouteFor::kAnyone, kReadMethods},
    {"/metrics", RouteAnswer::kMetrics, RouteReads::kNoShot, RouteFor::kStaff, kReadMethods},
}};

// A path matched: its route, and the text its `{id}` stood for (empty for
// a route without one).
struct RoutedPath {
    const Route* route = nullptr;
    std::string id;
};

// The route that path matches, none when none does.
std::optional<RoutedPath> RouteOf(std::string_view path);

}  // namespace hlx_service

#endif
