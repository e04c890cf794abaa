// The shot-service program, run on a loopback address of each test's own,
// spoken to over HTTP and stopped by signals.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <boost/asio/connect.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ball_flight.h"
#include "service/other_connection.h"
#include "service/raw_client.h"
#include "service/service_fixture.h"
#include "service/shot_messages.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using shot_messages::Replaced;
namespace fs = std::filesystem;

constexpr char kPath[] = "/api/shot/sdkshot";

int Status(BeastClient& client, const std::string& body) {
    const auto answer = client.PostJson(kPath, body);
    return answer ? answer->status : -1;
}

std::string Body(BeastClient& client, const std::string& target) {
    const auto answer = client.Get(target);
    EXPECT_TRUE(answer && answer->status == 200) << target;
    return answer ? answer->body : std::string();
}

TEST_F(ShotServiceTest, StoresWhatItAnswers200AndServesItBack) {
    const std::string record = (dir_ / "record.jsonl").string();
    // Shots of a day ago and older go; these stay.
    auto service = Start("127.0.0.190", {"--record", record, "--keep-days", "1"});
    ASSERT_TRUE(service);
    BeastClient client = ClientFor("127.0.0.190");

    EXPECT_EQ(Status(client, shot_messages::kFullShot), 200);
    EXPECT_EQ(Status(client, shot_messages::kPutt), 200);
    EXPECT_EQ(Status(client, shot_messages::kPutt), 200);  // a repeat: one shot
    const auto rejected =
        client.PostJson(kPath, Replaced(shot_messages::kBallOnly, "\"Shot\"}", "\"Drive\"}"));
    ASSERT_TRUE(rejected);
    EXPECT_EQ(rejected->status, 400);
    EXPECT_EQ(rejected->body, "\"ShotType\" is \"Drive\", neither \"Shot\" nor \"Putt\"\n");
    const auto get = client.Get(kPath);
    ASSERT_TRUE(get);
    EXPECT_EQ(get->status, 405);
    EXPECT_EQ(get->Field("Allow"), "POST");
    const auto elsewhere = client.PostJson("/api/shot/other", shot_messages::kFullShot);
    ASSERT_TRUE(elsewhere);
    EXPECT_EQ(elsewhere->status, 404);

    const json shots = GetJson(client, "/api/shots");
    ASSERT_EQ(shots.at("shots").size(), 2u);
    EXPECT_EQ(shots.at("next"), nullptr);
    EXPECT_EQ(shots.at("shots")[0].at("kind"), "putt");
    const json& full = shots.at("shots")[1];
    EXPECT_EQ(full.at("from"), "127.0.0.1");
    EXPECT_EQ(full.at("device").at("serial"), "LM2-000123");
    EXPECT_EQ(full.at("values").at("BallSpeed_MS"), 67.056);
    EXPECT_EQ(full.at("values").size(), 17u);
    EXPECT_EQ(full.at("bay"), nullptr);
    const json all = GetJson(client, "/api/shots?repeats=1");
    ASSERT_EQ(all.at("shots").size(), 3u);
    EXPECT_EQ(all.at("shots")[0].at("repeatOf"), all.at("shots")[1].at("id"));
    const json rejections = WaitForList(client, "/api/rejections", "rejections", 1);
    ASSERT_EQ(rejections.at("rejections").size(), 1u);
    EXPECT_EQ(rejections.at("rejections")[0].at("status"), 400);
    const auto health = client.Get("/healthz");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200);
    EXPECT_EQ(health->body, "ok\n");
    const std::string metrics = Body(client, "/metrics");
    EXPECT_NE(metrics.find("\nshot_service_shots_stored_total 2\n"), std::string::npos) << metrics;
    EXPECT_NE(metrics.find("\nshot_service_repeats_total 1\n"), std::string::npos) << metrics;
    EXPECT_NE(metrics.find("\nshot_service_shots_removed_total 0\n"), std::string::npos) << metrics;
    EXPECT_NE(metrics.find("shot_service_http_responses_total{code=\"200\"}"), std::string::npos);
    // Every metric the documentation's table names is there.
    std::ifstream doc(HLX_SERVICE_DOC);
    std::size_t documented = 0;
    for (std::string line; std::getline(doc, line);) {
        for (std::size_t at = 0; line.rfind("| `shot_service_", 0) == 0 &&
                                 (at = line.find("`shot_service_", at)) != std::string::npos;) {
            const std::size_t end = line.find_first_of("`{", at + 1);
            const std::string name = line.substr(at + 1, end - at - 1);
            EXPECT_NE(metrics.find("\n# TYPE " + name + " "), std::string::npos) << name;
            ++documented;
            at = end;
        }
    }
    EXPECT_GE(documented, 10u) << "the metric table of " << HLX_SERVICE_DOC << " was not found";

    EXPECT_EQ(service->Stop(SIGTERM, 5s), 0) << service->output();
    const std::string& out = service->output();
    EXPECT_NE(out.find("\nShot from LM2-000123: ball 67.06 m/s (150.0 mph)"), std::string::npos)
        << out;
    EXPECT_NE(out.find("(repeat of #"), std::string::npos) << out;
    EXPECT_NE(out.find("\nrejected: \"ShotType\" is \"Drive\""), std::string::npos) << out;
    EXPECT_NE(out.find("POST /api/shot/sdkshot"), std::string::npos) << "no request log: " << out;
    EXPECT_NE(out.find("\nshot-service stopped\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\nkeep days: removed 0 shots received before "), std::string::npos) << out;

    // Every post recorded, the repeat too, with the token redacted.
    std::ifstream in(record);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(json::parse(lines[0]).at("SDKValidationToken"), "(redacted)");
    EXPECT_EQ(json::parse(lines[0]).at("ClosureRate_DEGS"), "1500.000000");

    // Started again on the same file, the shots are there.
    service = Start("127.0.0.190");
    ASSERT_TRUE(service);
    EXPECT_EQ(GetJson(client, "/api/shots").at("shots").size(), 2u);
    EXPECT_EQ(service->Stop(SIGINT, 5s), 0) << service->output();
}

TEST_F(ShotServiceTest, AWrongTokenIs403AndNoTokenAppearsAnywhere) {
    WriteFile("tokens.txt", "range-secret-A1\n\nrange-secret-B2\r\n");
    auto service = Start("127.0.0.191", {"--tokens", (dir_ / "tokens.txt").string()});
    ASSERT_TRUE(service);
    BeastClient client = ClientFor("127.0.0.191");
    const std::string wrong = Replaced(shot_messages::kFullShot, "tok-7", "wrong-secret-C3");
    const std::string right = Replaced(shot_messages::kFullShot, "tok-7", "range-secret-B2");
    // Bodies that hold the token but cannot be read as a shot: cut inside
    // the token, the key in lower case (whole, and with the body broken),
    // single-quoted, and after a stray quotation mark.
    const std::string lower = Replaced(right, "SDKValidationToken", "sdkValidationToken");
    const std::string malformed[] = {
        right.substr(0, right.find("secret-B2") + 4),
        lower,
        lower.substr(0, lower.size() - 1) + ",}",
        R"j({'SDKValidationToken':'range-secret-B2',"BayID":"10"})j",
        R"j({"BayID":"10"","SDKValidationToken":"range-secret-B2"})j",
    };

    EXPECT_EQ(Status(client, wrong), 403);
    EXPECT_EQ(Status(client, shot_messages::kPutt), 403);  // an empty token
    EXPECT_EQ(Status(client, right), 200);
    for (const std::string& body : malformed) {
        EXPECT_EQ(Status(client, body), 400) << body;
    }
    // A post that does not say JSON: 415, whatever its body.
    const auto form = client.Request(boost::beast::http::verb::post, kPath, right, "text/plain");
    ASSERT_TRUE(form);
    EXPECT_EQ(form->status, 415);

    const json rejections = WaitForList(client, "/api/rejections", "rejections", 8);
    ASSERT_EQ(rejections.at("rejections").size(), 8u);
    EXPECT_EQ(rejections.at("rejections")[0].at("status"), 415);
    EXPECT_EQ(rejections.at("rejections")[7].at("status"), 403);
    EXPECT_EQ(GetJson(client, "/api/shots").at("shots").size(), 1u);
    std::string seen = rejections.dump() + Body(client, "/api/shots?repeats=1") +
                       Body(client, "/api/shots.csv?repeats=1") + Body(client, "/") +
                       Body(client, "/api/bays") + Body(client, "/metrics");
    for (const json& rejection : rejections.at("rejections")) {
        seen += Body(client, "/api/rejections/" + rejection.at("id").dump());
    }
    EXPECT_EQ(service->Stop(SIGTERM, 5s), 0) << service->output();
    const std::string everything = seen + service->output() + FileBytes("shots.db");
    EXPECT_GT(FileBytes("shots.db").size(), 0u);
    for (const char* secret : {"wrong-secret", "range-secret", "secret-C3", "secret-B2", "secr"}) {
        EXPECT_EQ(everything.find(secret), std::string::npos) << secret;
    }
}

// Tokens as an editor leaves them, read again on SIGHUP; guesses are limited.
TEST_F(ShotServiceTest, TheTokensFileIsTrimmedReadAgainOnSighupAndGuessesAreLimited) {
    WriteFile("tokens.txt", "  range-secret-A1 \t\r\n");
    auto service = Start("127.0.0.242", {"--tokens", (dir_ / "tokens.txt").string()}, true);
    ASSERT_TRUE(service);
    BeastClient client = ClientFor("127.0.0.242");
    const auto with_token = [](const std::string& token, const std::string& session) {
        return Replaced(Replaced(shot_messages::kFullShot, "tok-7", token), "\"SessionGuid\":\"\"",
                        "\"SessionGuid\":\"" + session + "\"");
    };
    EXPECT_EQ(Status(client, with_token("range-secret-A1", "s1")), 200);

    WriteFile("tokens.txt", "range-secret-B2\n");
    service->Signal(SIGHUP);
    ASSERT_TRUE(service->WaitForLine("tokens: 1 accepted from ", 10s)) << service->output();
    EXPECT_EQ(Status(client, with_token("range-secret-B2", "s2")), 200);
    EXPECT_EQ(Status(client, with_token("range-secret-A1", "s3")), 403);

    // A file without a token keeps the tokens read before, and says so.
    WriteFile("tokens.txt", "\n \n");
    service->Signal(SIGHUP);
    ASSERT_TRUE(service->WaitForLine("shot-service: the tokens file ", 10s)) << service->output();
    EXPECT_NE(service->output().find("holds no token; keeping the tokens read before"),
              std::string::npos)
        << service->output();
    EXPECT_EQ(Status(client, with_token("range-secret-B2", "s4")), 200);

    // Twenty refused tokens within the minute, then 429 for the right one too.
    for (int i = 1; i < 20; ++i) {
        ASSERT_EQ(Status(client, with_token("guess-" + std::to_string(i), "g")), 403) << i;
    }
    const auto limited = client.PostJson(kPath, with_token("range-secret-B2", "s5"));
    ASSERT_TRUE(limited);
    EXPECT_EQ(limited->status, 429);
    const int retry = std::stoi(limited->Field("Retry-After"));
    EXPECT_GE(retry, 1);
    EXPECT_LE(retry, 60);
    EXPECT_EQ(GetJson(client, "/api/shots").at("shots").size(), 3u);
    EXPECT_EQ(service->Stop(SIGTERM, 5s), 0) << service->output();
    EXPECT_EQ(service->output().find("range-secret"), std::string::npos) << service->output();
}

TEST_F(ShotServiceTest, OnlyMappedBaysRefusesDevicesTheBaysFileDoesNotName) {
    WriteFile("bays.csv", "LM2-000123,Bay 1\n");
    auto service =
        Start("127.0.0.243", {"--bays", (dir_ / "bays.csv").string(), "--only-mapped-bays"});
    ASSERT_TRUE(service);
    BeastClient client = ClientFor("127.0.0.243");
    EXPECT_EQ(Status(client, shot_messages::kFullShot), 200);
    const auto made_up =
        client.PostJson(kPath, Replaced(shot_messages::kFullShot, "LM2-000123", "LM2-999999"));
    ASSERT_TRUE(made_up);
    EXPECT_EQ(made_up->status, 403);
    EXPECT_EQ(made_up->body, "the device \"LM2-999999\" is not named in the bays file\n");
    const json rejections = WaitForList(client, "/api/rejections", "rejections", 1);
    EXPECT_EQ(rejections.at("rejections")[0].at("status"), 403);
    const json bays = GetJson(client, "/api/bays").at("bays");
    ASSERT_EQ(bays.size(), 1u);
    EXPECT_EQ(bays[0].at("bay"), "Bay 1");
    EXPECT_EQ(service->Stop(SIGTERM, 5s), 0) << service->output();
}

TEST_F(ShotServiceTest, EveryMalformedQueryParameterIs400) {
    auto service = Start("127.0.0.192");
    ASSERT_TRUE(service);
    BeastClient client = ClientFor("127.0.0.192");
    ASSERT_EQ(Status(client, shot_messages::kFullShot), 200);
    const struct {
        const char* target;
        const char* reason;
    } cases[] = {
        {"/api/shots?limit=0", "limit: \"0\" is not a whole number from 1 to 1000"},
        {"/api/shots?limit=1001", "limit: \"1001\""},
        {"/api/shots?limit=-1", "limit: \"-1\""},
        {"/api/shots?limit=", "limit: \"\""},
        {"/api/shots?limit=1e2", "limit: \"1e2\""},
        {"/api/shots?before=0", "before: \"0\" is not a shot id"},
        {"/api/shots?before=x", "before: \"x\""},
        {"/api/shots?kind=Shot", "kind: \"Shot\" is neither shot nor putt"},
        {"/api/shots?since=2026-13-01T00:00:00Z", "since: \"2026-13-01T00:00:00Z\""},
        {"/api/shots?until=today", "until: \"today\""},
        {"/api/shots?since=2026-12-13T05:35:02", "since: \"2026-12-13T05:35:02\""},
        {"/api/shots?repeats=2", "repeats: \"2\" is neither 0 nor 1"},
        {"/api/shots?bay=a&bay=b", "bay: given more than once"},
        {"/api/shots?device=%G1", "bad percent-encoding in \"device=%G1\""},
        {"/api/shots?device=%4", "bad percent-encoding"},
        {"/api/shots?sort=id", "unknown parameter \"sort\""},
        {"/api/shots.csv?kind=all", "kind: \"all\""},
        {"/api/shots.csv?limit=5000", "limit: \"5000\""},
        {"/api/bays?limit=1", "unknown parameter \"limit\""},
        {"/api/rejections?limit=0", "limit: \"0\""},
        {"/api/rejections?limit=abc", "limit: \"abc\""},
        {"/api/rejections?kind=shot", "unknown parameter \"kind\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        const auto answer = client.Get(c.target);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 400);
        EXPECT_EQ(answer->body.rfind(c.reason, 0), 0u) << answer->body;
    }
    // Well-formed ones, in every form, are answered.
    for (const char* target :
         {"/api/shots?since=2020-01-01T00:00:00.5%2B01:00&until=99999999999999&kind=shot&limit=1",
          "/api/shots?since=2020-01-01T01:00:00+01:00", "/api/shots?bay=Bay+1&device=%41",
          "/api/shots.csv?repeats=0", "/api/rejections?limit=1000"}) {
        const auto answer = client.Get(target);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 200) << target << ": " << answer->body;
    }
    EXPECT_EQ(GetJson(client, "/api/shots?since=2020-01-01T01:00:00+01:00").at("shots").size(), 1u);
    EXPECT_EQ(service->Stop(SIGTERM, 5s), 0) << service->output();
}

TEST_F(ShotServiceTest, AnswersStoredShotsAsTheTestFlagsSay) {
    struct Case {
        std::vector<std::string> args;
        int status;  // 0: no answer at all
        std::chrono::milliseconds at_least;
    };
    const Case cases[] = {
        {{"--status", "201"}, 201, 0ms},
        {{"--status", "503"}, 503, 0ms},
        {{"--drop"}, 0, 0ms},
        {{"--delay-ms", "400"}, 200, 400ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--database", "sqlite::memory:"});
        auto service = Start("127.0.0.198", args);
        ASSERT_TRUE(service);
        BeastClient client = ClientFor("127.0.0.198");
        // The answer these flags choose is a test's, not the service's as
        // described: it is posted without the description's check.
        BeastClient unchecked("127.0.0.198", 80, 10s, BeastClient::Connections::kOnePerRequest);
        const auto started = std::chrono::steady_clock::now();
        const auto answer = unchecked.PostJson(kPath, shot_messages::kPutt);
        const auto took = std::chrono::steady_clock::now() - started;
        if (c.status == 0) {
            EXPECT_FALSE(answer) << "answered " << answer->status;
        } else {
            ASSERT_TRUE(answer) << unchecked.error_message();
            EXPECT_EQ(answer->status, c.status);
        }
        EXPECT_GE(took, c.at_least);
        // Stored all the same; the chosen answer is for stored shots only.
        EXPECT_EQ(GetJson(client, "/api/shots").at("shots").size(), 1u);
        const auto rejected =
            client.PostJson(kPath, Replaced(shot_messages::kBallOnly, "\"Shot\"}", "\"Drive\"}"));
        ASSERT_TRUE(rejected);
        EXPECT_EQ(rejected->status, 400);
        EXPECT_EQ(service->Stop(SIGTERM, 5s), 0) << service->output();
    }
}

// Runs Python's csv module on the export and returns its rows as JSON.
json ReadWithPythonCsv(const fs::path& file) {
    PipedProcess python("/usr/bin/python3",
                        {"-c",
                         "import csv, json, sys\n"
                         "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                         "    print(json.dumps(list(csv.DictReader(f, strict=True))))\n",
                         file.string()});
    EXPECT_EQ(python.WaitForExit(30s), 0);
    return json::parse(python.output());
}

TEST_F(ShotServiceTest, TheCsvExportAgreesWithTheJsonApi) {
    WriteFile("bays.csv", "LM2-000123,\"Bay 1, north\"\n");
    auto service = Start("127.0.0.193", {"--bays", (dir_ / "bays.csv").string()});
    ASSERT_TRUE(service);
    BeastClient client = ClientFor("127.0.0.193");
    const std::vector<std::string> bodies = {
        shot_messages::kFullShot,
        Replaced(shot_messages::kFullShot, "\"-0.000000\"", "\"12.500000\""),  // it flies
        shot_messages::kPutt,                                                  // mapped to its bay
        Replaced(shot_messages::kBallOnly, "LM2-000123", R"(LM2-\"7\",\nx)"),
        Replaced(shot_messages::kBallOnly, "LM2-000123", "=HYPERLINK(1)"),
        Replaced(shot_messages::kBallOnly, "LM2-000123", "caf\u00e9"),
        shot_messages::kEmptyState,
        shot_messages::kPutt,  // a repeat
        // Values that are not finite: stored, but with no number to show.
        Replaced(Replaced(Replaced(shot_messages::kBallOnly, "\"44.703999\"", "\"nan\""),
                          "\"-1.200000\"", "\"inf\""),
                 "\"12.500000\"", "\"-inf\""),
    };
    for (const std::string& body : bodies) {
        ASSERT_EQ(Status(client, body), 200);
    }
    const json shots = GetJson(client, "/api/shots?repeats=1");
    const auto csv = client.Get("/api/shots.csv?repeats=1");
    ASSERT_TRUE(csv);
    EXPECT_EQ(csv->status, 200);
    EXPECT_EQ(csv->Field("Content-Type").rfind("text/csv", 0), 0u);
    EXPECT_EQ(csv->body.rfind("id,receivedAt,bay,kind,deviceSerial,", 0), 0u);
    std::ofstream(dir_ / "shots.csv", std::ios::binary) << csv->body;
    const json rows = ReadWithPythonCsv(dir_ / "shots.csv");

    ASSERT_EQ(rows.size(), shots.at("shots").size());
    ASSERT_EQ(rows.size(), bodies.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        const json& shot = shots.at("shots")[i];
        const json& row = rows[i];
        EXPECT_EQ(row.at("id"), std::to_string(shot.at("id").get<int>()));
        EXPECT_EQ(row.at("receivedAt"), shot.at("receivedAt"));
        EXPECT_EQ(row.at("bay"), shot.at("bay").is_null() ? "" : shot.at("bay").get<std::string>());
        EXPECT_EQ(row.at("kind"), shot.at("kind"));
        EXPECT_EQ(row.at("from"), shot.at("from"));
        EXPECT_EQ(row.at("repeatOf"), shot.at("repeatOf").is_null()
                                          ? ""
                                          : std::to_string(shot.at("repeatOf").get<int>()));
        // The text as sent, but a formula's with its guard.
        const std::string serial = shot.at("device").at("serial");
        EXPECT_EQ(row.at("deviceSerial"), serial.rfind("=", 0) == 0 ? "'" + serial : serial);
        EXPECT_EQ(row.at("firmware"), shot.at("device").at("firmware"));
        EXPECT_EQ(row.at("company"), shot.at("company"));
        std::size_t cells = 0;
        for (const auto& [column, cell] : row.items()) {
            if (column.find('_') == std::string::npos && column != "Efficiency" &&
                column != "Algorithm") {
                continue;  // not a measurement
            }
            const json& values = shot.at("values");
            if (!values.contains(column)) {
                EXPECT_EQ(cell, "") << column;
                continue;
            }
            ++cells;
            EXPECT_EQ(std::stod(cell.get<std::string>()), values.at(column).get<double>())
                << column;
        }
        EXPECT_EQ(cells, shot.at("values").size());
        // The flight's seven figures, empty without flight.
        const json& flight = shot.at("flight");
        for (const char* column : {"carryM", "totalM", "apexM", "offlineM", "totalOfflineM",
                                   "flightTimeS", "landingAngleDeg"}) {
            const std::string cell = row.at(column);
            if (flight.is_null()) {
                EXPECT_EQ(cell, "") << column;
            } else {
                EXPECT_EQ(std::stod(cell), flight.at(column).get<double>()) << column;
            }
        }
    }
    EXPECT_TRUE(shots.at("shots")[7].at("flight").is_object());
    const json& nonFinite = shots.at("shots")[0];
    EXPECT_EQ(nonFinite.at("values"), json::object()) << nonFinite;
    for (const char* column : {"BallSpeed_MS", "Azimuth_DEG", "Elevation_DEG"}) {
        EXPECT_EQ(rows[0].at(column), "") << column;
    }
    // The bay's figures leave them out: the two full shots' finite ball
    // speeds are all they count.
    const json bays = GetJson(client, "/api/bays?bay=Bay%201%2C%20north");
    const json& speed = bays.at("bays")[0].at("shotMeasures").at("BallSpeed_MS");
    EXPECT_EQ(speed.at("count"), 2) << bays;
    EXPECT_DOUBLE_EQ(speed.at("mean").get<double>(), 67.056) << bays;
    EXPECT_EQ(rows[6].at("bay"), "Bay 1, north");
    EXPECT_EQ(rows[5].at("deviceSerial"), "LM2-\"7\",\nx");
    EXPECT_EQ(rows[4].at("deviceSerial"), "'=HYPERLINK(1)");

    // An HTTP/1.0 client (nginx's proxy by default) reads the same CSV,
    // without chunks, ended by the close.
    RawClient old_client("127.0.0.193", 80);
    ASSERT_TRUE(old_client.Send("GET /api/shots.csv?repeats=1 HTTP/1.0\r\n\r\n"));
    ASSERT_TRUE(old_client.ReadUntilClosed(5s));
    const std::string& received = old_client.received();
    const std::size_t head_end = received.find("\r\n\r\n");
    ASSERT_NE(head_end, std::string::npos) << received;
    const std::string head = received.substr(0, head_end + 2);
    EXPECT_EQ(head.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << head;
    EXPECT_EQ(head.find("Transfer-Encoding"), std::string::npos) << head;
    EXPECT_EQ(received.substr(head_end + 4), csv->body);
    EXPECT_EQ(service->Stop(SIGTERM, 5s), 0) << service->output();
}

// Requests as clients other than the library send them: an absolute-form
// target is routed by its path, a method HTTP does not define is 501, and a
// browser that takes gzip gets the page and the JSON gzip-coded.
TEST_F(ShotServiceTest, AnswersRequestsAsClientsSendThem) {
    auto service = Start("127.0.26.10");
    ASSERT_TRUE(service);
    const struct {
        const char* request;
        const char* status_line;
        const char* has;
    } cases[] = {
        {"GET http://127.0.26.10/healthz HTTP/1.1\r\nHost: 127.0.26.10\r\n", "HTTP/1.1 200 OK",
         "\r\n\r\nok\n"},
        {"BREW / HTTP/1.1\r\nHost: 127.0.26.10\r\n", "HTTP/1.1 501 Not Implemented",
         "is not known here"},
        {"GET / HTTP/1.1\r\nHost: 127.0.26.10\r\nAccept-Encoding: gzip, deflate, br\r\n",
         "HTTP/1.1 200 OK", "Content-Encoding: gzip\r\n"},
        {"GET /api/shots HTTP/1.1\r\nHost: 127.0.26.10\r\nAccept-Encoding: gzip\r\n",
         "HTTP/1.1 200 OK", "Content-Encoding: gzip\r\n"},
        {"GET /api/shots HTTP/1.0\r\n", "HTTP/1.1 200 OK", "Vary: Accept-Encoding\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        RawClient client("127.0.26.10", 80);
        ASSERT_TRUE(client.Send(std::string(c.request) + "Connection: close\r\n\r\n"));
        ASSERT_TRUE(client.ReadUntilClosed(5s));
        EXPECT_EQ(client.received().rfind(std::string(c.status_line) + "\r\n", 0), 0u)
            << client.received();
        EXPECT_NE(client.received().find(c.has), std::string::npos) << client.received();
    }
    EXPECT_EQ(service->Stop(SIGTERM, 5s), 0) << service->output();
}

// The launch the tests post in full: ball speed, elevation, azimuth, back and side spin.
std::string FlyingShot(const std::string& ball_speed, const std::string& azimuth) {
    return Replaced(Replaced(Replaced(shot_messages::kFullShot, "\"-0.000000\"", "\"11.500000\""),
                             "\"67.056000\"", "\"" + ball_speed + "\""),
                    "\"Azimuth_DEG\":\"0.000000\"", "\"Azimuth_DEG\":\"" + azimuth + "\"");
}

TEST_F(ShotServiceTest, ServesEachShotsFlightAndComputesItAgainWhenTheConditionsChange) {
    auto service = Start("127.0.0.199");
    ASSERT_TRUE(service);
    BeastClient client = ClientFor("127.0.0.199");
    const struct {
        std::string body;
        std::optional<hlx_service::Launch> launch;  // none: no flight
    } shots[] = {
        {FlyingShot("55.000000", "1.000000"), hlx_service::Launch{55, 11.5, 1, 3000, -250.5}},
        {FlyingShot("63.500000", "-2.000000"), hlx_service::Launch{63.5, 11.5, -2, 3000, -250.5}},
        {FlyingShot("71.250000", "0.500000"), hlx_service::Launch{71.25, 11.5, 0.5, 3000, -250.5}},
        {shot_messages::kBallOnly, std::nullopt},  // no back spin
        {shot_messages::kPutt, std::nullopt},
    };
    for (const auto& shot : shots) {
        ASSERT_EQ(Status(client, shot.body), 200);
    }
    // Each shot's flight as the model computes its launch under `conditions`.
    const auto expect_flights = [&](const hlx_service::FlightConditions& conditions) {
        const json served = GetJson(client, "/api/shots").at("shots");
        ASSERT_EQ(served.size(), std::size(shots));
        for (std::size_t i = 0; i < std::size(shots); ++i) {
            const json& flight = served[std::size(shots) - 1 - i].at("flight");
            const auto expected = shots[i].launch
                                      ? hlx_service::ComputeFlight(*shots[i].launch, conditions)
                                      : std::nullopt;
            ASSERT_EQ(flight.is_null(), !expected) << i;
            if (expected) {
                EXPECT_EQ(flight.at("carryM"), expected->carry_m) << i;
                EXPECT_EQ(flight.at("totalOfflineM"), expected->total_offline_m) << i;
                EXPECT_EQ(flight.at("landingAngleDeg"), expected->landing_angle_deg) << i;
            }
        }
    };
    expect_flights({});

    // A bay's carry, total and offline: the mean and spread of its shots'.
    const json served = GetJson(client, "/api/shots").at("shots");
    const json measures = GetJson(client, "/api/bays").at("bays")[0].at("shotMeasures");
    for (const char* key : {"carryM", "totalM", "offlineM"}) {
        double sum = 0, square = 0;
        int count = 0;
        for (const json& shot : served) {
            if (!shot.at("flight").is_null()) {
                const double value = shot.at("flight").at(key);
                ++count;
                sum += value;
                square += value * value;
            }
        }
        ASSERT_EQ(count, 3) << key;
        const double mean = sum / count;
        EXPECT_EQ(measures.at(key).at("count"), 3) << key;
        EXPECT_NEAR(measures.at(key).at("mean").get<double>(), mean, 1e-9 * std::abs(mean) + 1e-12)
            << key;
        EXPECT_NEAR(measures.at(key).at("stddev").get<double>(),
                    std::sqrt(std::max(0.0, square / count - mean * mean)), 1e-6)
            << key;
    }

    // The path of a shot with flight, and 404 for one without or no shot.
    const json& driver = served[2];
    const json trajectory =
        GetJson(client, "/api/shots/" + std::to_string(driver.at("id").get<int>()) + "/trajectory");
    EXPECT_EQ(trajectory.at("id"), driver.at("id"));
    EXPECT_EQ(trajectory.at("flight"), driver.at("flight"));
    ASSERT_GE(trajectory.at("points").size(), 2u);
    EXPECT_EQ(trajectory.at("points")[0].at("timeS"), 0.0);
    for (const std::string& id : {served[1].at("id").dump(), served[0].at("id").dump(),
                                  std::string("999"), std::string("x")}) {
        const auto answer = client.Get("/api/shots/" + id + "/trajectory");
        ASSERT_TRUE(answer) << id;
        EXPECT_EQ(answer->status, 404) << id;
    }
    EXPECT_EQ(service->Stop(SIGTERM, 5s), 0) << service->output();
    EXPECT_EQ(service->output().find("flight: computing"), std::string::npos) << service->output();

    // Higher up and on firm ground: every stored shot computed again at start.
    const std::vector<std::string> higher = {"--altitude-m", "1600", "--ground", "firm"};
    hlx_service::FlightConditions conditions;
    conditions.altitude_m = 1600;
    conditions.ground = hlx_service::Ground::kFirm;
    service = Start("127.0.0.199", higher);
    ASSERT_TRUE(service);
    expect_flights(conditions);
    EXPECT_EQ(service->Stop(SIGTERM, 5s), 0) << service->output();
    const std::string& out = service->output();
    EXPECT_NE(out.find("flight: computing the flight of 5 stored shots (model " +
                       std::to_string(hlx_service::kBallFlightModelVersion) +
                       ", alt=1600;t=25;rh=50;ground=firm)\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("flight: computed the flight of 5 stored shots in "), std::string::npos)
        << out;
    // Started again under the same conditions, nothing is computed.
    service = Start("127.0.0.199", higher);
    ASSERT_TRUE(service);
    EXPECT_EQ(service->Stop(SIGTERM, 5s), 0) << service->output();
    EXPECT_EQ(service->output().find("flight: computing"), std::string::npos) << service->output();
}

// A value far past any measurement (1 and 200 zeros) is stored and served
// with its shot but left out of the bays' figures. Summed, its square was
// infinite, and taking it out again for the flight under other conditions
// stopped the start.
TEST_F(ShotServiceTest, AValueBeyondTheFiguresNeverStopsAStartUnderOtherConditions) {
    auto service = Start("127.0.0.201");
    ASSERT_TRUE(service);
    BeastClient client = ClientFor("127.0.0.201");
    const std::string huge = "1" + std::string(200, '0') + ".000000";
    for (const std::string& efficiency : {std::string("1.300000"), huge, std::string("1.400000")}) {
        ASSERT_EQ(Status(client, Replaced(shot_messages::kFullShot, "\"Efficiency\":\"1.500000\"",
                                          "\"Efficiency\":\"" + efficiency + "\"")),
                  200);
    }
    EXPECT_EQ(service->Stop(SIGTERM, 5s), 0) << service->output();

    service = Start("127.0.0.201", {"--altitude-m", "1000"});
    ASSERT_TRUE(service);
    const json bays = GetJson(client, "/api/bays").at("bays");
    ASSERT_EQ(bays.size(), 1u);
    const json& measure = bays[0].at("shotMeasures").at("Efficiency");
    EXPECT_EQ(measure.at("count"), 2);
    EXPECT_NEAR(measure.at("mean").get<double>(), 1.35, 1e-12);
    EXPECT_NEAR(measure.at("stddev").get<double>(), 0.05, 1e-12);
    EXPECT_EQ(GetJson(client, "/api/shots").at("shots")[1].at("values").at("Efficiency"), 1e200);
    EXPECT_EQ(service->Stop(SIGTERM, 5s), 0) << service->output();
}

TEST_F(ShotServiceTest, TheBaysFileIsReadAgainOnSighup) {
    WriteFile("bays.csv", "# serial,bay\nLM2-000123, Bay 1\n");
    auto service = Start("127.0.0.194", {"--bays", (dir_ / "bays.csv").string()}, true);
    ASSERT_TRUE(service);
    BeastClient client = ClientFor("127.0.0.194");
    const auto bay_of_next_shot = [&client](const std::string& session) {
        const std::string body = Replaced(shot_messages::kBallOnly, "\"SessionGuid\":\"\"",
                                          "\"SessionGuid\":\"" + session + "\"");
        EXPECT_EQ(Status(client, body), 200);
        return GetJson(client, "/api/shots?limit=1").at("shots")[0].at("bay");
    };
    EXPECT_EQ(bay_of_next_shot("s1"), "Bay 1");

    // Read again: the new label for the next shot, the stored one kept.
    WriteFile("bays.csv", "LM2-000123,Bay One\nLM2-000124,Bay Two\n");
    service->Signal(SIGHUP);
    ASSERT_TRUE(service->WaitForLine("bays: 2 devices mapped from ", 10s)) << service->output();
    EXPECT_EQ(bay_of_next_shot("s2"), "Bay One");
    EXPECT_EQ(GetJson(client, "/api/shots").at("shots")[1].at("bay"), "Bay 1");

    // A file with a mistake keeps the labels read before, and says so.
    WriteFile("bays.csv", "LM2-000123,Bay Three,extra\n");
    service->Signal(SIGHUP);
    ASSERT_TRUE(service->WaitForLine("shot-service: ", 10s)) << service->output();
    EXPECT_NE(
        service->output().find(
            "line 1: expected serial,bay label, found 3 fields; keeping the bays read before"),
        std::string::npos)
        << service->output();
    EXPECT_EQ(bay_of_next_shot("s3"), "Bay One");

    // The per-bay figures follow the labels the shots were stored with: the
    // file's bays first in its order, Bay Two silent, then the label it no
    // longer has.
    const json bays = GetJson(client, "/api/bays").at("bays");
    std::vector<std::string> labels;
    for (const json& bay : bays) {
        labels.push_back(bay.at("bay"));
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"Bay One", "Bay Two", "Bay 1"}));
    EXPECT_EQ(bays[1].at("latest"), nullptr);
    EXPECT_EQ(service->Stop(SIGTERM, 5s), 0) << service->output();
}

TEST_F(ShotServiceTest, RefusesADatabaseItCannotTakeAndLeavesItAsItWas) {
    const fs::path not_database = dir_ / "notes.db";
    const fs::path newer = dir_ / "newer.db";
    std::ofstream(not_database, std::ios::binary) << std::string(3000, 'x') << "\nnot SQLite\n";
    PipedProcess make(
        "/usr/bin/python3",
        {"-c",
         "import sqlite3, sys\n"
         "db = sqlite3.connect(sys.argv[1])\n"
         "db.executescript('CREATE TABLE shots (id INTEGER); PRAGMA user_version=999;')\n"
         "db.close()\n",
         newer.string()});
    ASSERT_EQ(make.WaitForExit(30s), 0);
    for (const fs::path& file : {not_database, newer}) {
        SCOPED_TRACE(file.string());
        std::ifstream in(file, std::ios::binary);
        const std::string before{std::istreambuf_iterator<char>(in),
                                 std::istreambuf_iterator<char>()};
        PipedProcess service(HLX_SHOT_SERVICE, {"--address", "127.0.0.195", "--port", "80",
                                                "--database", "sqlite:" + file.string()});
        EXPECT_EQ(service.WaitForExit(10s), 2);
        EXPECT_EQ(service.output().find("listening"), std::string::npos) << service.output();
        std::ifstream again(file, std::ios::binary);
        const std::string after{std::istreambuf_iterator<char>(again),
                                std::istreambuf_iterator<char>()};
        EXPECT_EQ(after, before);
        EXPECT_FALSE(fs::exists(file.string() + "-wal"));
    }
}

// One process writes an SQLite file: a second service on it is refused at
// start, and the first goes on; programs that only read it still can.
TEST_F(ShotServiceTest, ASecondServiceOnTheSameFileIsRefusedAndTheFirstGoesOn) {
    auto first = Start("127.0.0.246");
    ASSERT_TRUE(first);
    BeastClient client = ClientFor("127.0.0.246");
    EXPECT_EQ(Status(client, shot_messages::kFullShot), 200);

    const fs::path file = dir_ / "shots.db";
    PipedProcess second("/bin/sh", {"-c", "exec \"$0\" \"$@\" 2>&1", HLX_SHOT_SERVICE, "--address",
                                    "127.0.0.247", "--port", "80", "--database", database_});
    EXPECT_EQ(second.WaitForExit(10s), 2) << second.output();
    EXPECT_NE(second.output().find("shot-service: cannot open the shot store " + file.string() +
                                   ": another process (pid "),
              std::string::npos)
        << second.output();
    EXPECT_EQ(second.output().find("listening"), std::string::npos) << second.output();

    EXPECT_EQ(other_connection::Run(file, "SELECT count(*) FROM shots", true), "1");
    EXPECT_EQ(Status(client, shot_messages::kPutt), 200);
    EXPECT_EQ(GetJson(client, "/api/shots").at("shots").size(), 2u);
    EXPECT_EQ(first->Stop(SIGTERM, 5s), 0) << first->output();
}

TEST_F(ShotServiceTest, StopsOnSigtermWithinFiveSecondsWhileAClientIdles) {
    auto service = Start("127.0.0.196", {"--database", "sqlite::memory:"});
    ASSERT_TRUE(service);
    BeastClient client = ClientFor("127.0.0.196");
    EXPECT_EQ(Status(client, shot_messages::kFullShot), 200);
    // A connection that sends nothing, and one with half a request.
    const auto connect_idle = [](const char* bytes) {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(80);
        inet_pton(AF_INET, "127.0.0.196", &address.sin_addr);
        EXPECT_EQ(connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(send(fd, bytes, std::strlen(bytes), 0), static_cast<ssize_t>(std::strlen(bytes)));
        return fd;
    };
    const int idle = connect_idle("");
    const int half = connect_idle("POST /api/shot/sdkshot HTTP/1.1\r\nHost: x\r\n");
    EXPECT_EQ(service->Stop(SIGTERM, 5s), 0) << service->output();
    close(idle);
    close(half);
}

// After SIGTERM the service takes no new connection, while an answer in
// flight (held by --delay-ms) still goes out.
TEST_F(ShotServiceTest, TakesNoNewConnectionAfterSigterm) {
    auto service = Start("127.0.0.208", {"--database", "sqlite::memory:", "--delay-ms", "3000"});
    ASSERT_TRUE(service);
    auto in_flight = std::async(std::launch::async, [] {
        BeastClient client = ClientFor("127.0.0.208");
        return Status(client, shot_messages::kFullShot);
    });
    // The shot's line comes once it is stored; its answer waits out the delay.
    ASSERT_TRUE(service->WaitForLine("Shot from ", 10s)) << service->output();
    service->Signal(SIGTERM);
    ASSERT_TRUE(service->WaitForLine("stopped listening on 127.0.0.208 port 80", 10s))
        << service->output();
    BeastClient late("127.0.0.208", 80, 2s);
    const auto answer = late.Get("/healthz");
    EXPECT_FALSE(answer) << "answered " << answer->status << " after SIGTERM";
    EXPECT_EQ(in_flight.get(), 200);
    EXPECT_EQ(service->WaitForExit(10s), 0) << service->output();
    // The post was still in flight when the port closed.
    const std::string& out = service->output();
    EXPECT_LT(out.find("\nstopped listening on "), out.find(" POST /api/shot/sdkshot 200 ")) << out;
}

TEST_F(ShotServiceTest, ReadsNeedAReadUserOnAListenerOfTheirOwn) {
    // Made with `htpasswd -B -C 5 -b -n USER PASSWORD`.
    const std::string staff =
        "range-staff:$2y$05$rG.H3GChy19oO9t7XT6snu8fU8L6UgkMSYVeYtRoCW89dzZrp.FrO\n";
    const std::string coach =
        "coach:$2y$05$2IQmJPO3kQUZNoHZTa2rseOuWfj/Yd7ieLmGCColGb9CGxfdkBQZy\n";
    WriteFile("users", staff);
    auto service = Start("127.0.0.230",
                         {"--read-users", (dir_ / "users").string(), "--read-port", "8080"}, true);
    ASSERT_TRUE(service);
    EXPECT_NE(service->output().find("open http://127.0.0.230:8080/ to watch the shots"),
              std::string::npos)
        << service->output();

    // Bays post on the main listener, which serves nothing else but health.
    BeastClient bays = ClientFor("127.0.0.230");
    EXPECT_EQ(Status(bays, shot_messages::kFullShot), 200);
    for (const auto& [target, status] : std::vector<std::pair<std::string, int>>{
             {"/healthz", 200}, {"/", 404}, {"/api/shots", 404}, {"/metrics", 404}}) {
        const auto reply = bays.Get(target);
        ASSERT_TRUE(reply) << target;
        EXPECT_EQ(reply->status, status) << target;
    }

    // Staff read on the other, with a read user's name and password.
    BeastClient reads = ClientFor("127.0.0.230", 8080);
    auto reply = reads.Get("/api/shots");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 401);
    EXPECT_EQ(reply->Field("WWW-Authenticate"), "Basic realm=\"shot-service\", charset=\"UTF-8\"");
    reads.Authorize("Basic cmFuZ2Utc3RhZmY6ZmFpcndheSA3IQ==");  // range-staff:fairway 7!
    EXPECT_EQ(GetJson(reads, "/api/shots").at("shots").size(), 1u);
    reply = reads.Get("/");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    EXPECT_NE(reply->Field("Content-Security-Policy").find("frame-ancestors 'none'"),
              std::string::npos);
    EXPECT_EQ(reply->Field("X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(reads.PostJson(kPath, shot_messages::kFullShot)->status, 404);

    // A header line with a space before its colon is refused, and the
    // credential it holds is not shown among the refusals read users see.
    RawClient malformed("127.0.0.230", 8080);
    ASSERT_TRUE(
        malformed.Send("GET /api/shots HTTP/1.1\r\nHost: range\r\n"
                       "Authorization : Basic cmFuZ2Utc3RhZmY6ZmFpcndheSA3IQ==\r\n\r\n"));
    EXPECT_TRUE(malformed.ReadUntilClosed(5s));
    EXPECT_EQ(malformed.received().rfind("HTTP/1.1 400 ", 0), 0u) << malformed.received();
    // A refusal is kept after its answer went out: wait for it.
    const json refusals = WaitForList(reads, "/api/rejections", "rejections", 1).at("rejections");
    ASSERT_EQ(refusals.size(), 1u) << refusals.dump();
    EXPECT_EQ(refusals[0].at("status"), 400);
    EXPECT_NE(refusals[0].at("reasons")[0].get<std::string>().find("the header \"Authorization\""),
              std::string::npos)
        << refusals.dump();
    EXPECT_EQ(refusals.dump().find("cmFuZ2Ut"), std::string::npos) << refusals.dump();
    EXPECT_EQ(malformed.received().find("cmFuZ2Ut"), std::string::npos);

    // The users file read again on SIGHUP: a user taken out is out at once.
    WriteFile("users", coach);
    service->Signal(SIGHUP);
    ASSERT_TRUE(service->WaitForLine("read users: 1 from ", 10s)) << service->output();
    EXPECT_EQ(reads.Get("/api/shots")->status, 401);
    reads.Authorize("Basic Y29hY2g6cGluOmhpZ2g=");  // coach:pin:high
    EXPECT_EQ(reads.Get("/api/shots")->status, 200);
    // A file with a mistake keeps the users read before, and says so.
    WriteFile("users", "coach:pin:high\n");
    service->Signal(SIGHUP);
    ASSERT_TRUE(service->WaitForLine("shot-service: ", 10s)) << service->output();
    EXPECT_NE(service->output().find("is not bcrypt ($2y$ or $2b$, as htpasswd -B writes); keeping "
                                     "the read users read before"),
              std::string::npos)
        << service->output();
    EXPECT_EQ(reads.Get("/api/shots")->status, 200);
    EXPECT_EQ(service->output().find("pin:high"), std::string::npos) << service->output();
    EXPECT_EQ(service->Stop(SIGTERM, 5s), 0) << service->output();

    // A users file that cannot be taken stops the start.
    PipedProcess refused(HLX_SHOT_SERVICE, {"--read-users", (dir_ / "absent").string(),
                                            "--database", database_, "--address", "127.0.0.230"});
    EXPECT_EQ(refused.WaitForExit(10s), 2);
}

// A certificate for CN=name, self-signed, with its key, in the folder.
void MakeCertificate(const fs::path& dir, const std::string& name) {
    const std::string command =
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 "
        "-nodes -days 1 -subj /CN=" +
        name + " -keyout '" + (dir / "key.pem").string() + "' -out '" +
        (dir / "cert.pem").string() + "' 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

struct TlsExchange {
    bool shaken = false;  // the handshake succeeded
    std::string subject;  // the server certificate's common name
    std::string answer;   // what came back to a GET /healthz
};

// A GET /healthz over TLS with the client held to the versions given. The
// client allows every cipher at every security level, so that only the
// server can refuse an old version.
TlsExchange TlsGet(const std::string& address, int port, int version) {
    namespace asio = boost::asio;
    TlsExchange exchange;
    asio::io_context io;
    asio::ssl::context context(asio::ssl::context::tls_client);
    SSL_CTX_set_security_level(context.native_handle(), 0);
    SSL_CTX_set_cipher_list(context.native_handle(), "ALL:@SECLEVEL=0");
    SSL_CTX_set_min_proto_version(context.native_handle(), version);
    SSL_CTX_set_max_proto_version(context.native_handle(), version);
    context.set_verify_mode(asio::ssl::verify_none);
    asio::ssl::stream<asio::ip::tcp::socket> stream(io, context);
    boost::system::error_code error;
    stream.lowest_layer().connect(
        {asio::ip::make_address(address), static_cast<unsigned short>(port)}, error);
    if (error) {
        return exchange;
    }
    stream.handshake(asio::ssl::stream_base::client, error);
    if (error) {
        return exchange;
    }
    exchange.shaken = true;
    if (X509* certificate = SSL_get1_peer_certificate(stream.native_handle())) {
        char name[256] = {};
        X509_NAME_get_text_by_NID(X509_get_subject_name(certificate), NID_commonName, name,
                                  sizeof name);
        exchange.subject = name;
        X509_free(certificate);
    }
    const std::string request = "GET /healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    asio::write(stream, asio::buffer(request), error);
    std::string answer(4096, '\0');
    const std::size_t got = asio::read(stream, asio::buffer(answer), error);
    exchange.answer = answer.substr(0, got);
    return exchange;
}

TEST_F(ShotServiceTest, TheReadListenerSpeaksOnlyTls12And13AndTakesANewCertificateOnSighup) {
    MakeCertificate(dir_, "first");
    auto service = Start("127.0.0.231",
                         {"--read-port", "443", "--tls-cert", (dir_ / "cert.pem").string(),
                          "--tls-key", (dir_ / "key.pem").string()},
                         true);
    ASSERT_TRUE(service);
    EXPECT_NE(service->output().find("open https://127.0.0.231/ to watch the shots"),
              std::string::npos)
        << service->output();
    for (const int version : {TLS1_2_VERSION, TLS1_3_VERSION}) {
        const TlsExchange exchange = TlsGet("127.0.0.231", 443, version);
        EXPECT_TRUE(exchange.shaken) << version;
        EXPECT_EQ(exchange.subject, "first");
        EXPECT_EQ(exchange.answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << exchange.answer;
    }
    for (const int version : {TLS1_VERSION, TLS1_1_VERSION}) {
        EXPECT_FALSE(TlsGet("127.0.0.231", 443, version).shaken) << version;
    }
    // Plain HTTP to the read listener is no request; bays post plain HTTP.
    BeastClient plain("127.0.0.231", 443, 5s, BeastClient::Connections::kOnePerRequest);
    EXPECT_FALSE(plain.Get("/healthz"));
    BeastClient bays = ClientFor("127.0.0.231");
    EXPECT_EQ(Status(bays, shot_messages::kFullShot), 200);

    // A renewed certificate is taken on SIGHUP, for the connections after it.
    MakeCertificate(dir_, "second");
    service->Signal(SIGHUP);
    ASSERT_TRUE(service->WaitForLine("TLS certificate read from ", 10s)) << service->output();
    EXPECT_EQ(TlsGet("127.0.0.231", 443, TLS1_3_VERSION).subject, "second");
    // A key that does not fit keeps the certificate before.
    WriteFile("key.pem", "not a key\n");
    service->Signal(SIGHUP);
    ASSERT_TRUE(service->WaitForLine("shot-service: ", 10s)) << service->output();
    EXPECT_NE(service->output().find("; keeping the certificate read before"), std::string::npos)
        << service->output();
    EXPECT_EQ(TlsGet("127.0.0.231", 443, TLS1_2_VERSION).subject, "second");
    EXPECT_EQ(service->Stop(SIGTERM, 5s), 0) << service->output();

    // A start without a usable certificate is refused.
    PipedProcess refused(
        HLX_SHOT_SERVICE,
        {"--read-port", "443", "--tls-cert", (dir_ / "cert.pem").string(), "--tls-key",
         (dir_ / "key.pem").string(), "--database", database_, "--address", "127.0.0.231"});
    EXPECT_EQ(refused.WaitForExit(10s), 2);
}

// A socket of the test's own, closed when it goes.
class IdleSocket {
  public:
    // Connected to address, port 80; fd() < 0 when it could not.
    explicit IdleSocket(const char* address) : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(80);
        inet_pton(AF_INET, address, &to.sin_addr);
        if (fd_ >= 0 && connect(fd_, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
            close(fd_);
            fd_ = -1;
        }
    }
    IdleSocket(IdleSocket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    IdleSocket& operator=(IdleSocket&&) = delete;
    ~IdleSocket() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    int fd() const { return fd_; }

  private:
    int fd_;
};

// systemd's default of 1,024 descriptors ran out long before --max-connections:
// posts then waited. The service raises its soft limit to the hard one and
// caps the connections at what that allows, so that the rest are refused
// and counted.
TEST_F(ShotServiceTest, ClampsTheConnectionsToTheDescriptorsAndSaysSo) {
    const char* const address = "127.0.0.234";
    auto service = Start(address, {"--max-connections", "1000"}, true,
                         "ulimit -S -n 100 && ulimit -H -n 200 && ");
    ASSERT_TRUE(service);
    // 200 descriptors (the hard limit, not the soft 100), 80 of them kept
    // for the service's own files.
    EXPECT_NE(service->output().find("connections: at most 120 open at once, not 1000: the "
                                     "process may open 200 file descriptors"),
              std::string::npos)
        << service->output();

    std::vector<IdleSocket> idle;
    for (int i = 0; i < 130; ++i) {
        idle.emplace_back(address);
        ASSERT_GE(idle.back().fd(), 0) << i;
    }
    // Those past the cap (accepted in order, the last ones) are closed at
    // once and counted, rather than left waiting for a descriptor.
    for (std::size_t i = 120; i < idle.size(); ++i) {
        pollfd entry{idle[i].fd(), POLLIN, 0};
        ASSERT_EQ(poll(&entry, 1, 5000), 1) << i;
        char byte = 0;
        EXPECT_EQ(recv(idle[i].fd(), &byte, 1, 0), 0) << i;
    }
    while (idle.size() > 100) {
        idle.pop_back();
    }
    // Room again once the service has seen those go; until then a new
    // connection is refused at once too, never left waiting.
    BeastClient client = ClientFor(address);
    int status = -1;
    for (const auto until = std::chrono::steady_clock::now() + 5s;
         status != 200 && std::chrono::steady_clock::now() < until;) {
        status = Status(client, shot_messages::kFullShot);
    }
    EXPECT_EQ(status, 200);
    const std::string metrics = Body(client, "/metrics");
    const std::string refused = "\nshot_service_refused_connections_total ";
    const std::size_t at = metrics.find(refused);
    ASSERT_NE(at, std::string::npos) << metrics;
    EXPECT_GE(std::stoi(metrics.substr(at + refused.size())), 10) << metrics.substr(at, 60);
    idle.clear();
    EXPECT_EQ(service->Stop(SIGTERM, 5s), 0) << service->output();
}

TEST_F(ShotServiceTest, RefusesBadCommandLinesWithTheUsage) {
    const std::vector<std::vector<std::string>> cases = {
        {"--port", "65536"}, {"--threads", "0"}, {"--max-connections", "x"}, {"--status", "600"},
        {"--bogus"},         {"--database"},     {"--only-mapped-bays"},     {"--keep-days", "0"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(::testing::PrintToString(args));
        std::vector<std::string> words = {"-c", "exec \"$0\" \"$@\" 2>&1", HLX_SHOT_SERVICE};
        words.insert(words.end(), args.begin(), args.end());
        PipedProcess service("/bin/sh", words);
        EXPECT_EQ(service.WaitForExit(10s), 2);
        EXPECT_EQ(service.output().rfind("shot-service: ", 0), 0u) << service.output();
        EXPECT_NE(service.output().find("usage: shot-service"), std::string::npos);
    }
    PipedProcess help(HLX_SHOT_SERVICE, {"--help"});
    EXPECT_EQ(help.WaitForExit(10s), 0);
    EXPECT_NE(help.output().find("--max-connections N"), std::string::npos) << help.output();
    PipedProcess tokens(HLX_SHOT_SERVICE,
                        {"--tokens", (dir_ / "absent.txt").string(), "--database", database_});
    EXPECT_EQ(tokens.WaitForExit(10s), 2);
    EXPECT_FALSE(fs::exists(dir_ / "shots.db"));
}

// The service serves its description, every path it names answers (and
// by ClientFor's check, as it says), and a path it does not name is 404.
TEST_F(ShotServiceTest, ServesWhatItsDescriptionNamesAndNothingElse) {
    auto service = Start("127.0.0.241");
    ASSERT_TRUE(service);
    BeastClient client = ClientFor("127.0.0.241");
    ASSERT_EQ(Status(client, FlyingShot("60.000000", "1.000000")), 200);  // shot 1, with flight
    const auto refused =
        client.PostJson(kPath, Replaced(shot_messages::kBallOnly, "\"Shot\"}", "\"Drive\"}"));
    ASSERT_TRUE(refused);
    ASSERT_EQ(refused->status, 400);
    WaitForList(client, "/api/rejections", "rejections", 1);  // refusal 1

    std::ifstream in(HLX_OPENAPI_DOC, std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto served = client.Get("/api/openapi.json");
    ASSERT_TRUE(served);
    EXPECT_EQ(served->status, 200);
    EXPECT_EQ(served->body, file);
    const auto document = nlohmann::ordered_json::parse(file);

    // Each path with its parameters filled in, asked as the document says.
    for (const auto& [path, item] : document.at("paths").items()) {
        std::string target = path;
        const std::size_t brace = target.find("{id}");
        if (brace != std::string::npos) {
            target.replace(brace, 4, "1");
        }
        if (path == "/api/sessions") {
            target += "?bay=LM2-000123";
        }
        const auto answer = item.contains("post") ? client.PostJson(target, shot_messages::kPutt)
                                                  : client.Get(target);
        ASSERT_TRUE(answer) << target;
        EXPECT_EQ(answer->status, 200) << target << ": " << answer->body;
        if (item.contains("get")) {
            const auto head = client.Request(boost::beast::http::verb::head, target);
            ASSERT_TRUE(head) << target;
            EXPECT_EQ(head->status, 200) << target;
        }
    }
    for (const char* unnamed :
         {"/api", "/api/", "/api/shot", "/api/shots/", "/api/shots/1", "/api/shots/1/trajectory/",
          "/api/shots/1/2/trajectory", "/api/rejections/", "/api/rejections/1/x",
          "/api/openapi.yaml", "/index.html", "/healthz/", "/metrics/x"}) {
        const auto answer = client.Get(unnamed);
        ASSERT_TRUE(answer) << unnamed;
        EXPECT_EQ(answer->status, 404) << unnamed;
    }

    // The CSV's header is the row the document describes: its columns in
    // order, the measurements between the fixed ones and the flight's.
    const auto csv = client.Get("/api/shots.csv");
    ASSERT_TRUE(csv);
    std::vector<std::string> header;
    const std::string first_line = csv->body.substr(0, csv->body.find("\r\n"));
    for (std::size_t start = 0; start <= first_line.size();) {
        const std::size_t comma = std::min(first_line.find(',', start), first_line.size());
        header.push_back(first_line.substr(start, comma - start));
        start = comma + 1;
    }
    std::vector<std::string> columns;
    for (const auto& [name, schema] :
         document.at("components").at("schemas").at("ShotsCsvRow").at("properties").items()) {
        columns.push_back(name);
    }
    const std::size_t flight = 7;
    ASSERT_GT(header.size(), columns.size());
    EXPECT_EQ(std::vector<std::string>(header.begin(), header.begin() + columns.size() - flight),
              std::vector<std::string>(columns.begin(), columns.end() - flight));
    EXPECT_EQ(std::vector<std::string>(header.end() - flight, header.end()),
              std::vector<std::string>(columns.end() - flight, columns.end()));
    EXPECT_EQ(service->Stop(SIGTERM, 5s), 0) << service->output();
}

}  // namespace
