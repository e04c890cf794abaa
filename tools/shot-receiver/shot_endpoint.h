// What the receiver does with each request on the shot path.
#ifndef HLX_TOOLS_SHOT_ENDPOINT_H
#define HLX_TOOLS_SHOT_ENDPOINT_H

#include <mutex>

#include "message_store.h"
#include "receiver_options.h"
#include "record_file.h"

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace hlx_tools {

inline constexpr char kShotPath[] = "/api/shot/sdkshot";

class GatedServer;

class ShotEndpoint {
  public:
    ShotEndpoint(const ReceiverOptions& options, RecordFile& record, MessageStore& store)
        : options_(options), record_(record), store_(store) {}

    // Routes POST on the shot path here and answers other methods there with
    // 405; every other path gets httplib's 404. With the drop option the
    // server closes the connection of each post instead of answering it.
    void Register(GatedServer& server);

    // Checks the message, prints and records it, keeps it for the page (an
    // invalid one too), then answers as the options say: 400 with one reason
    // per line for an invalid message.
    void HandlePost(const httplib::Request& request, httplib::Response& response);

  private:
    const ReceiverOptions& options_;
    RecordFile& record_;
    MessageStore& store_;
    std::mutex output_;  // keeps printed lines and record lines whole and in step
};

}  // namespace hlx_tools

#endif
