// The shot message from device texts of any bytes and records of any floats,
// opened and added to as the exports do: the body is always valid JSON in the
// message layout (checked byte by byte by the tests' strict reader, UTF-8
// included), its members stand in their fixed order, its texts give the
// device's bytes back, and the shot service's rules accept it.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "device_input.h"
#include "exact_buffer.h"
#include "fuzz_check.h"
#include "hlx/host_records.h"
#include "shot/message_fixtures.h"
#include "shot/shot_body_parser.h"
#include "shot/shot_collection.h"
#include "shot/shot_message.h"
#include "shot_rules.h"

namespace {

using hlx_fuzz::Require;

// A record from the input's bytes; each 4-byte field for which `unmeasured`
// has its bit set holds the no-value marker instead, which plain bytes rarely
// hit (in the downswing record's last field that is the "no algorithm" code).
template <class Record>
Record ConsumeRecord(FuzzedDataProvider& input) {
    std::vector<std::uint8_t> bytes = input.ConsumeBytes<std::uint8_t>(sizeof(Record));
    bytes.resize(sizeof(Record));
    const auto unmeasured = input.ConsumeIntegral<std::uint16_t>();
    for (std::size_t field = 0; field < sizeof(Record) / 4 && field < 16; ++field) {
        if ((unmeasured >> field) & 1u) {
            std::memcpy(bytes.data() + 4 * field, &HLX::kNotMeasured, 4);
        }
    }
    Record record;
    std::memcpy(&record, bytes.data(), sizeof record);
    return record;
}

// Keys stand in the order of the full list, the ten texts first and the kind
// last.
bool KeysInTheirOrder(const hlx_test::Members& members) {
    const std::vector<std::string>& all = hlx_test::kAllKeys;
    if (members.size() < 11 || members.back().first != all.back()) {
        return false;
    }
    std::size_t next = 0;
    for (std::size_t i = 0; i < members.size(); ++i) {
        while (next < all.size() && all[next] != members[i].first) {
            ++next;
        }
        if (next == all.size() || (i < 10 && next != i)) {
            return false;
        }
        ++next;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const hlx_fuzz::DeviceInput device = hlx_fuzz::ConsumeDeviceInput(input);
    HLX::UploadState state;
    state.SDKValidationToken = input.ConsumeRandomLengthString();
    state.Company = input.ConsumeRandomLengthString();

    const hlx_fuzz::ExactBuffer type(device.type);
    const hlx_fuzz::ExactBuffer serial(device.serial);
    const hlx_fuzz::ExactBuffer hardware(device.hardware);
    const HLX::DeviceParams params{type.data(),         type.length(),          serial.data(),
                                   serial.length(),     hardware.data(),        hardware.length(),
                                   device.firmwareWord, device.firmwareRevision};
    const auto launch = ConsumeRecord<HLX::BallData>(input);
    const std::uint8_t isPutt = input.ConsumeBool() ? 1 : 0;
    HLX::OpenShot(state, {launch.BallSpeed_MS, launch.Azimuth_DEG, launch.Elevation_DEG},
                  HLX::ReadDevice(params), isPutt);
    // Follow-up records of the same device, whichever the input picks.
    const auto follow = input.ConsumeIntegral<std::uint8_t>();
    if (follow & 1u) {
        HLX::AddSpinData(state, ConsumeRecord<HLX::SpinData>(input), device.serial);
    }
    if (follow & 2u) {
        HLX::AddClubData(state, ConsumeRecord<HLX::ClubData>(input), device.serial);
    }
    if (follow & 4u) {
        HLX::AddPuttBallData(state, ConsumeRecord<HLX::PuttBallData>(input), device.serial);
    }
    if (follow & 8u) {
        HLX::AddPuttDownswingData(state, ConsumeRecord<HLX::PuttDownswingData>(input),
                                  device.serial);
    }

    const HLX::ShotSnapshot snapshot = HLX::TakeSnapshot(state);
    const std::string body = HLX::BuildShotMessage(snapshot);
    const std::optional<hlx_test::Members> members = hlx_test::ParseShotBody(body);
    Require(members.has_value(), "the body is valid JSON in the message layout");
    Require(KeysInTheirOrder(*members), "the members stand in their fixed order");
    Require((*members)[0].second == snapshot.SDKValidationToken &&
                (*members)[2].second == snapshot.Company && (*members)[5].second == device.type &&
                (*members)[6].second == device.serial && (*members)[8].second == device.hardware,
            "the texts give their bytes back");
    Require(members->back().second == (isPutt == 1 ? "Putt" : "Shot"), "the kind is last");
    Require(hlx_tools::CheckShotMessage(body).empty(), "the shot service accepts the body");
    return 0;
}
