// Command line of shot-service.
#ifndef HLX_SERVICE_SERVICE_OPTIONS_H
#define HLX_SERVICE_SERVICE_OPTIONS_H

#include <cstddef>
#include <string>
#include <vector>

#include "ball_flight.h"

namespace hlx_service {

struct ServiceOptions {
    std::string address;
    int port = 80;
    std::string database = "sqlite:shots.db";
    std::size_t database_pool = 4;     // reading connections to a database server
    std::string tokens_path;           // empty: every token is accepted
    std::string bays_path;             // empty: no bay labels
    std::string read_users_path;       // empty: anyone may read
    std::string read_address;          // with read_port: reads on a listener of their own
    int read_port = -1;                // -1: reads on the main listener
    std::string tls_certificate_path;  // with tls_key_path: the read listener speaks HTTPS
    std::string tls_key_path;
    bool only_mapped_bays = false;  // refuse devices the bays file does not name
    std::size_t max_connections = 10000;
    std::size_t max_connections_per_sender = 256;
    unsigned threads = 2;
    unsigned read_threads = 0;   // reads of the store at once; 0: one per core
    std::size_t read_queue = 0;  // reads waiting at most; 0: 64 per read thread
    std::string record_path;     // empty: record nothing
    int status = 200;            // answer to a stored shot
    int delay_ms = 0;            // wait before answering a post
    bool drop = false;           // close the connection instead of answering a post
    FlightConditions flight;     // the range's air and ground, for the ball flight
    int keep_days = 0;           // 0: shots are kept for ever
    bool help = false;
};

struct ParsedOptions {
    ServiceOptions options;
    std::string error;  // empty when the command line is valid
};

// args excludes the program name.
ParsedOptions ParseServiceOptions(const std::vector<std::string>& args,
                                  const std::string& default_address);

// --read-threads and --read-queue with their defaults filled in.
unsigned ReadThreads(const ServiceOptions& options);
std::size_t ReadQueue(const ServiceOptions& options);

std::string ServiceUsage(const std::string& default_address);

}  // namespace hlx_service

#endif
