// seed-store: writes a big store for the benchmarks and the page, straight
// through the store interface (the writer's batches, the repeat rule, the
// flight of each shot), into SQLite or PostgreSQL.
//
//   seed-store --database URL --shots N [--bays 40] [--days 365] [--seed S]
//
// The shots end now and spread over the days before it: bays playing
// sessions of full shots or putts, with some re-posts the store keeps as
// repeats. The same arguments give the same shots.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>

#include "service/range_seed.h"

namespace {

struct Arguments {
    std::string database;
    shot_seed::RangePlan plan;
};

std::int64_t Number(const std::string& name, const std::string& text, std::int64_t low) {
    std::size_t end = 0;
    std::int64_t value = 0;
    try {
        value = std::stoll(text, &end);
    } catch (const std::exception&) {
        end = 0;
    }
    if (end == 0 || end != text.size() || value < low) {
        throw std::invalid_argument(name + " takes a whole number of at least " +
                                    std::to_string(low) + ", not \"" + text + "\"");
    }
    return value;
}

Arguments Parse(int argc, char** argv) {
    Arguments arguments;
    bool shots = false;
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (i + 1 >= argc) {
            throw std::invalid_argument(name + " needs a value");
        }
        const std::string value = argv[++i];
        if (name == "--database") {
            arguments.database = value;
        } else if (name == "--shots") {
            arguments.plan.shots = Number(name, value, 0);
            shots = true;
        } else if (name == "--bays") {
            arguments.plan.bays = static_cast<int>(Number(name, value, 1));
        } else if (name == "--days") {
            arguments.plan.days = static_cast<int>(Number(name, value, 1));
        } else if (name == "--seed") {
            arguments.plan.seed = static_cast<std::uint32_t>(Number(name, value, 0));
        } else {
            throw std::invalid_argument("unknown option " + name);
        }
    }
    if (arguments.database.empty() || !shots) {
        throw std::invalid_argument("--database and --shots are needed");
    }
    return arguments;
}

void Print(const char* what, const shot_seed::SeedCounts& counts) {
    std::printf(
        "%s %lld shots (%lld stored, %lld repeats, %lld putts, %lld sessions) in %.1f s: %.0f "
        "shots/s\n",
        what, static_cast<long long>(counts.shots), static_cast<long long>(counts.stored),
        static_cast<long long>(counts.repeats), static_cast<long long>(counts.putts),
        static_cast<long long>(counts.sessions), counts.seconds,
        counts.seconds > 0 ? static_cast<double>(counts.shots) / counts.seconds : 0.0);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    try {
        Arguments arguments = Parse(argc, argv);
        arguments.plan.now_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::system_clock::now().time_since_epoch())
                                    .count();
        const auto counts = shot_seed::SeedRange(
            arguments.database, arguments.plan,
            [](const shot_seed::SeedCounts& so_far) { Print("so far", so_far); });
        Print("seeded", counts);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "seed-store: %s\n", error.what());
        std::fprintf(stderr,
                     "usage: seed-store --database URL --shots N [--bays 40] [--days 365] "
                     "[--seed S]\n");
        return 2;
    }
}
