#include "shot_intake.h"

#include "printable.h"
#include "received_post.h"
#include "refusal_record.h"
#include "shot_flight.h"
#include "shot_rules.h"
#include "shot_summary.h"
#include "token_redaction.h"

namespace hlx_service {

namespace {

constexpr char kTokenRefused[] = "the validation token is not accepted";

std::string Joined(const std::vector<std::string>& parts, const char* separator) {
    std::string text;
    for (const std::string& part : parts) {
        if (!text.empty()) {
            text += separator;
        }
        text += part;
    }
    return text;
}

constexpr char kNotJson[] = "a shot is posted as Content-Type: application/json";

// The media type without its parameters, as RFC 9110 compares it: letter
// case aside, so "Application/JSON; charset=utf-8" is JSON too.
bool IsJsonType(std::string_view type) {
    type = type.substr(0, type.find(';'));
    while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) {
        type.remove_suffix(1);
    }
    while (!type.empty() && (type.front() == ' ' || type.front() == '\t')) {
        type.remove_prefix(1);
    }
    constexpr std::string_view kJson = "application/json";
    if (type.size() != kJson.size()) {
        return false;
    }
    for (std::size_t i = 0; i < type.size(); ++i) {
        const char c = type[i] >= 'A' && type[i] <= 'Z' ? char(type[i] - 'A' + 'a') : type[i];
        if (c != kJson[i]) {
            return false;
        }
    }
    return true;
}

const std::string* Value(const std::vector<hlx_tools::FlatMember>& members, std::string_view key) {
    for (const hlx_tools::FlatMember& member : members) {
        if (member.key == key) {
            return &member.value;
        }
    }
    return nullptr;
}

HttpAnswer Plain(int status, std::string body) {
    HttpAnswer answer;
    answer.status = status;
    answer.content_type = "text/plain; charset=utf-8";
    answer.body = std::move(body);
    return answer;
}

}  // namespace

std::int64_t SystemMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void ShotIntake::KeepRefusal(const std::string& from, int status,
                             const std::vector<std::string>& reasons, std::string body) {
    store_.AddRejection(RefusalRecord(clock_(), from, status, reasons, std::move(body)));
}

void ShotIntake::KeepFrontRefusal(const FrontRefusal& refusal) {
    KeepRefusal(refusal.from, refusal.status, {hlx_tools::ShownReason(refusal.reason)},
                hlx_tools::ShownBody(refusal.body));
}

HttpAnswer ShotIntake::TokenRefused(const std::string& from, std::string body) {
    guesses_.Refused(from, clock_());
    log_.Line(std::string("refused: ") + kTokenRefused);
    KeepRefusal(from, 403, {kTokenRefused}, std::move(body));
    return Plain(403, std::string(kTokenRefused) + "\n");
}

void ShotIntake::Post(const HttpRequest& request, const AnswerSender& answer) {
    const std::int64_t received_ms = clock_();
    if (tokens_ != nullptr) {
        if (const std::int64_t wait_ms = guesses_.WaitMs(request.from, received_ms); wait_ms > 0) {
            // Not kept among the refusals: a guesser would fill them.
            HttpAnswer limited = Plain(429, "too many refused tokens from this sender; wait\n");
            limited.fields.emplace_back("Retry-After", std::to_string((wait_ms + 999) / 1000));
            answer(std::move(limited));
            return;
        }
    }
    if (!IsJsonType(request.content_type)) {
        // Keeps a web page from posting through a browser as a simple form.
        KeepRefusal(request.from, 415, {kNotJson}, hlx_tools::ShownBody(request.body));
        HttpAnswer refused = Plain(415, std::string(kNotJson) + "\n");
        refused.fields.emplace_back("Accept-Post", "application/json");
        answer(std::move(refused));
        return;
    }
    // From here on only the safe form of the body is used.
    hlx_tools::ReceivedPost post = hlx_tools::ReceivePost(request.body);
    if (!post.reasons.empty()) {
        log_.Line("rejected: " + Joined(post.reasons, "; "));
        KeepRefusal(request.from, 400, post.reasons, post.body);
        answer(Plain(400, Joined(post.reasons, "\n") + "\n"));
        return;
    }
    if (tokens_ != nullptr && !tokens_->Get()->Accepts(post.token.value_or(std::string()))) {
        answer(TokenRefused(request.from, std::move(post.body)));
        return;
    }
    post.token.reset();

    ShotRecord record;
    record.received_ms = received_ms;
    record.from = request.from;
    const std::string* serial = Value(post.members, "DeviceSerialNumber");
    record.bay = bays_.LabelOf(serial != nullptr ? *serial : std::string());
    if (!record.bay && bay_rule_ == BayRule::kMappedOnly) {
        const std::string reason = "the device " +
                                   hlx_tools::Quoted(serial != nullptr ? *serial : std::string()) +
                                   " is not named in the bays file";
        log_.Line("refused: " + reason);
        KeepRefusal(request.from, 403, {reason}, std::move(post.body));
        answer(Plain(403, reason + "\n"));
        return;
    }
    record.body = std::move(post.body);
    for (const hlx_tools::FlatMember& member : post.members) {
        if (!hlx_tools::NamesTokenKey(member.key)) {
            record.members.emplace_back(member.key, member.value);
        }
    }
    record.flight = FlyShot(LaunchOfMembers(record.members), conditions_);
    record.flight_conditions = conditions_text_;
    const std::optional<FlightFigures> flight = record.flight;
    store_.Insert(std::move(record), [this, answer, members = std::move(post.members),
                                      flight](const InsertResult& result) {
        if (result.outcome == InsertOutcome::kUnavailable) {
            log_.Line("not stored, answered 503: " + result.error);
            HttpAnswer unavailable = Plain(503, "the shot store is unavailable; try again\n");
            unavailable.fields.emplace_back("Retry-After", "1");
            answer(std::move(unavailable));
            return;
        }
        std::string line = hlx_tools::SummarizeShot(members) + FlightSummary(flight);
        if (result.repeat_of) {
            line += " (repeat of #" + std::to_string(*result.repeat_of) + ")";
        }
        if (answers_.drop) {
            line += " (dropped)";
        } else if (answers_.status != 200) {
            line += " (answered " + std::to_string(answers_.status) + ")";
        }
        log_.Shot(line, members);
        HttpAnswer stored;
        stored.status = answers_.status;
        stored.delay = answers_.delay;
        stored.drop = answers_.drop;
        answer(std::move(stored));
    });
}

}  // namespace hlx_service
