// The six shot exports: read the record, parse the device parameters into
// fresh records, then open or add to the pending shot.
#include <utility>

#include "hlx/exports.h"
#include "shot/shot_collection.h"
#include "shot/upload_worker.h"

namespace {

// BallData and PuttBallLaunch share one layout.
template <class Launch>
void Open(const Launch* record, const HLX::DeviceParams& params, std::uint8_t isPutt,
          std::chrono::milliseconds delay) {
    const Launch launch = HLX::ReadRecord(record);
    HLX::DeviceRecords device = HLX::ReadDevice(params);
    const std::uint64_t opening =
        HLX::OpenShot(HLX::SharedUploadState(),
                      {launch.BallSpeed_MS, launch.Azimuth_DEG, launch.Elevation_DEG},
                      std::move(device), isPutt);
    HLX::StartUploadWorker(opening, delay);
}

template <class Record, class Add>
void FollowUp(const Record* record, const HLX::DeviceParams& params, Add add) {
    const Record values = HLX::ReadRecord(record);
    const HLX::DeviceRecords device = HLX::ReadDevice(params);
    add(HLX::SharedUploadState(), values, device.device.DeviceSerialNumber);
}

}  // namespace

void SendBallData(const HLX::BallData* record, void* typeData, uint32_t typeLength,
                  void* serialData, uint32_t serialLength, void* hardwareData,
                  uint32_t hardwareLength, uint32_t firmwareWord, uint32_t firmwareRevision) {
    Open(record,
         {typeData, typeLength, serialData, serialLength, hardwareData, hardwareLength,
          firmwareWord, firmwareRevision},
         0, HLX::kFullShotDelay);
}

void SendPuttBallLaunch(const HLX::PuttBallLaunch* record, void* typeData, uint32_t typeLength,
                        void* serialData, uint32_t serialLength, void* hardwareData,
                        uint32_t hardwareLength, uint32_t firmwareWord, uint32_t firmwareRevision) {
    Open(record,
         {typeData, typeLength, serialData, serialLength, hardwareData, hardwareLength,
          firmwareWord, firmwareRevision},
         1, HLX::kPuttDelay);
}

void SendSpinData(const HLX::SpinData* record, void* typeData, uint32_t typeLength,
                  void* serialData, uint32_t serialLength, void* hardwareData,
                  uint32_t hardwareLength, uint32_t firmwareWord, uint32_t firmwareRevision) {
    FollowUp(record,
             {typeData, typeLength, serialData, serialLength, hardwareData, hardwareLength,
              firmwareWord, firmwareRevision},
             HLX::AddSpinData);
}

void SendClubData(const HLX::ClubData* record, void* typeData, uint32_t typeLength,
                  void* serialData, uint32_t serialLength, void* hardwareData,
                  uint32_t hardwareLength, uint32_t firmwareWord, uint32_t firmwareRevision) {
    FollowUp(record,
             {typeData, typeLength, serialData, serialLength, hardwareData, hardwareLength,
              firmwareWord, firmwareRevision},
             HLX::AddClubData);
}

void SendPuttBallData(const HLX::PuttBallData* record, void* typeData, uint32_t typeLength,
                      void* serialData, uint32_t serialLength, void* hardwareData,
                      uint32_t hardwareLength, uint32_t firmwareWord, uint32_t firmwareRevision) {
    FollowUp(record,
             {typeData, typeLength, serialData, serialLength, hardwareData, hardwareLength,
              firmwareWord, firmwareRevision},
             HLX::AddPuttBallData);
}

void SendPuttDownswingData(const HLX::PuttDownswingData* record, void* typeData,
                           uint32_t typeLength, void* serialData, uint32_t serialLength,
                           void* hardwareData, uint32_t hardwareLength, uint32_t firmwareWord,
                           uint32_t firmwareRevision) {
    FollowUp(record,
             {typeData, typeLength, serialData, serialLength, hardwareData, hardwareLength,
              firmwareWord, firmwareRevision},
             HLX::AddPuttDownswingData);
}
