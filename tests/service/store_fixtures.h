// Shots for the store's tests, a folder that goes away with the test, and a
// bounded wait for an Insert's answer.
#ifndef HLX_TESTS_SERVICE_STORE_FIXTURES_H
#define HLX_TESTS_SERVICE_STORE_FIXTURES_H

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "service/temp_folder.h"
#include "shot_store.h"

namespace store_fixtures {

using Members = std::vector<std::pair<std::string, std::string>>;

inline constexpr const char* kToken = "tok-secret-4711";

// A message's members in their order: the device part, `measures` (in
// message order), then the kind. The body is the members without the token,
// as the front passes it on.
inline hlx_service::ShotRecord MakeShot(const std::string& serial, std::int64_t received_ms,
                                        const Members& measures, bool putt = false,
                                        std::optional<std::string> bay = std::nullopt) {
    hlx_service::ShotRecord shot;
    shot.received_ms = received_ms;
    shot.from = "192.0.2.7";
    shot.bay = std::move(bay);
    shot.members = {{"SDKValidationToken", kToken},
                    {"SessionGuid", "{6F9619FF-8B86-D011-B42D-00C04FC964FF}"},
                    {"Company", "Corvantis Zizere"},
                    {"Facility", "Corvantis Range"},
                    {"BayID", "10"},
                    {"DeviceType", "LM-2"},
                    {"DeviceSerialNumber", serial},
                    {"DeviceFirmwareVersion", "1.2.3.7"},
                    {"DeviceHardwareVersion", "HW-B"},
                    {"CallerApplication", "SDK"}};
    shot.members.insert(shot.members.end(), measures.begin(), measures.end());
    shot.members.emplace_back("ShotType", putt ? "Putt" : "Shot");
    shot.body = "{";
    for (const auto& [key, value] : shot.members) {
        shot.body += "\"" + key + "\":\"" + (key == "SDKValidationToken" ? "***" : value) + "\",";
    }
    shot.body.back() = '}';
    return shot;
}

// Inserts and waits (generously) for the answer.
inline hlx_service::InsertResult InsertAndWait(hlx_service::ShotStore& store,
                                               hlx_service::ShotRecord shot) {
    auto answer = std::make_shared<std::promise<hlx_service::InsertResult>>();
    std::future<hlx_service::InsertResult> result = answer->get_future();
    store.Insert(std::move(shot),
                 [answer](hlx_service::InsertResult r) { answer->set_value(std::move(r)); });
    if (result.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        ADD_FAILURE() << "no answer to an insert within 60 s";
        return {};
    }
    return result.get();
}

// A fresh folder for a store's files, removed at the end.
class TempFolder : public ::TempFolder {
  public:
    TempFolder() : ::TempFolder("hlx-store") {}
};

inline std::string ReadBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

}  // namespace store_fixtures

#endif
