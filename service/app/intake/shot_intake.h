// What the service does with a post to the shot path: checks the message,
// checks its token when a tokens file is given, computes its flight (here,
// on the connection's thread, so that the store's one writer stays lean),
// stores it, and answers once the store has committed it (or failed to). The
// body is made safe the moment it comes in: nothing further on sees its raw
// bytes.
#ifndef HLX_SERVICE_SHOT_INTAKE_H
#define HLX_SERVICE_SHOT_INTAKE_H

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "accepted_tokens.h"
#include "ball_flight.h"
#include "bay_labels.h"
#include "guess_limit.h"
#include "http_exchange.h"
#include "in_force.h"
#include "shot_log.h"
#include "shot_store.h"

namespace hlx_service {

inline constexpr char kShotPath[] = "/api/shot/sdkshot";

// How a stored shot is answered: a host's test of its error paths.
struct PostAnswers {
    int status = 200;
    std::chrono::milliseconds delay{0};
    bool drop = false;  // close the connection instead
};

// Which devices may post: any, or only those the bays file names.
enum class BayRule { kAny, kMappedOnly };

// Milliseconds since 1970, UTC.
using MsClock = std::function<std::int64_t()>;
std::int64_t SystemMs();

class ShotIntake {
  public:
    // tokens: null to accept every token. conditions: the range's, for the
    // flight computed with each accepted shot.
    ShotIntake(ShotStore& store, const InForce<AcceptedTokens>* tokens, const BayLabels& bays,
               ShotLog& log, PostAnswers answers, MsClock clock, FlightConditions conditions = {},
               BayRule bay_rule = BayRule::kAny)
        : store_(store),
          tokens_(tokens),
          bays_(bays),
          log_(log),
          answers_(answers),
          clock_(std::move(clock)),
          conditions_(conditions),
          conditions_text_(ConditionsText(conditions)),
          bay_rule_(bay_rule) {}

    void Post(const HttpRequest& request, const AnswerSender& answer);

    // Keeps a request the front refused, its body made safe here.
    void KeepFrontRefusal(const FrontRefusal& refusal);

    const FlightConditions& conditions() const { return conditions_; }
    const BayLabels& bays() const { return bays_; }

  private:
    // Keeps a refused message, best effort; body: already made safe.
    void KeepRefusal(const std::string& from, int status, const std::vector<std::string>& reasons,
                     std::string body);
    // A post refused for its token: 403, or 429 once the sender has had its
    // guesses for the minute.
    HttpAnswer TokenRefused(const std::string& from, std::string body);

    ShotStore& store_;
    const InForce<AcceptedTokens>* const tokens_;
    const BayLabels& bays_;
    ShotLog& log_;
    const PostAnswers answers_;
    const MsClock clock_;
    const FlightConditions conditions_;
    const std::string conditions_text_;  // written once, not for every shot
    const BayRule bay_rule_;
    GuessLimit guesses_;
};

}  // namespace hlx_service

#endif
