#include "hlx/exports.h"

void SendBallData(const HLX::BallData*, void*, uint32_t, void*, uint32_t, void*, uint32_t, uint32_t,
                  uint32_t) {}
void SendPuttBallLaunch(const HLX::PuttBallLaunch*, void*, uint32_t, void*, uint32_t, void*,
                        uint32_t, uint32_t, uint32_t) {}
void SendSpinData(const HLX::SpinData*, void*, uint32_t, void*, uint32_t, void*, uint32_t, uint32_t,
                  uint32_t) {}
void SendClubData(const HLX::ClubData*, void*, uint32_t, void*, uint32_t, void*, uint32_t, uint32_t,
                  uint32_t) {}
void SendPuttBallData(const HLX::PuttBallData*, void*, uint32_t, void*, uint32_t, void*, uint32_t,
                      uint32_t, uint32_t) {}
void SendPuttDownswingData(const HLX::PuttDownswingData*, void*, uint32_t, void*, uint32_t, void*,
                           uint32_t, uint32_t, uint32_t) {}
