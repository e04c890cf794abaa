// Collecting a shot: what the six shot exports do after reading their record.
#ifndef HLX_SHOT_SHOT_COLLECTION_H
#define HLX_SHOT_SHOT_COLLECTION_H

#include <cstdint>
#include <cstring>

#include "device/device_texts.h"
#include "hlx/device_info.h"
#include "hlx/host_records.h"
#include "shot/upload_state.h"

namespace HLX {

// The eight device parameters that every shot export takes.
struct DeviceParams {
    void* typeData;
    std::uint32_t typeLength;
    void* serialData;
    std::uint32_t serialLength;
    void* hardwareData;
    std::uint32_t hardwareLength;
    std::uint32_t firmwareWord;
    std::uint32_t firmwareRevision;
};

struct DeviceRecords {
    DeviceTexts device;
    VersionInfo version;
};

// The device parameters read as GetDeviceInfo reads them, into the library's
// own strings.
DeviceRecords ReadDevice(const DeviceParams& params);

// Copies a host record byte for byte; the host's pointer need not be aligned.
template <class Record>
Record ReadRecord(const Record* record) {
    Record copy;
    std::memcpy(&copy, record, sizeof copy);
    return copy;
}

// The launch values that open a shot (BallData and PuttBallLaunch alike).
struct LaunchValues {
    float BallSpeed_MS;
    float Azimuth_DEG;
    float Elevation_DEG;
};

// Opening a shot, all but the worker start: empties the pending shot, stores
// the launch values, device, version and kind, and clears ShotSent. Returns
// the opening call's number (UploadState::OpenedShots after it).
std::uint64_t OpenShot(UploadState& state, const LaunchValues& launch, DeviceRecords records,
                       std::uint8_t isPutt);

// Adding to the shot: each merges its record when the pending serial number
// occurs within `serial`, and otherwise changes nothing.
void AddSpinData(UploadState& state, const SpinData& spin, const ByteString& serial);
void AddClubData(UploadState& state, const ClubData& club, const ByteString& serial);
void AddPuttBallData(UploadState& state, const PuttBallData& putt, const ByteString& serial);
void AddPuttDownswingData(UploadState& state, const PuttDownswingData& downswing,
                          const ByteString& serial);

}  // namespace HLX

#endif
