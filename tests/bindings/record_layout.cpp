// record_layout: prints the host records' layout and the no-value markers as
// the C++ compiler sees them, for the binding suites to compare against.
//
//   record <name> <size>
//   field <record> <member> <offset> <type>      type: float, uint8 or uint8[N]
//   constant <name> <hex of the little-endian bytes>
// It exits with 1 when the members listed for a record leave part of it out.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>

#include "hlx/host_records.h"

namespace {

template <typename Member>
struct TypeName;
template <>
struct TypeName<float> {
    static constexpr const char* kName = "float";
};
template <>
struct TypeName<std::uint8_t> {
    static constexpr const char* kName = "uint8";
};

template <typename Member>
std::string TypeText() {
    if constexpr (std::is_array_v<Member>) {
        return std::string(TypeName<std::remove_extent_t<Member>>::kName) + "[" +
               std::to_string(std::extent_v<Member>) + "]";
    } else {
        return TypeName<Member>::kName;
    }
}

// Prints the records and checks that each one's members, as listed, fill it
// from its first byte to its last, so that no member is left out.
class LayoutPrinter {
  public:
    void Record(const char* name, std::size_t size) {
        Close();
        std::printf("record %s %zu\n", name, size);
        record_ = name;
        size_ = size;
        end_ = 0;
    }
    void Field(const char* name, std::size_t offset, std::size_t size, const std::string& type) {
        std::printf("field %s %s %zu %s\n", record_, name, offset, type.c_str());
        if (offset != end_) {
            Fail(name);
        }
        end_ = offset + size;
    }
    // True when every record's listed members filled it.
    bool Close() {
        if (record_ != nullptr && end_ != size_) {
            Fail("the last member");
        }
        record_ = nullptr;
        return complete_;
    }

  private:
    void Fail(const char* where) {
        std::fprintf(stderr, "record_layout: %s: members missing before %s\n", record_, where);
        complete_ = false;
    }

    const char* record_ = nullptr;
    std::size_t size_ = 0;
    std::size_t end_ = 0;
    bool complete_ = true;
};

template <typename Value>
void PrintConstant(const char* name, const Value value) {
    unsigned char bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    std::printf("constant %s ", name);
    for (const unsigned char b : bytes) {
        std::printf("%02x", b);
    }
    std::printf("\n");
}

}  // namespace

// offsetof needs the member's name, so the member list is written once here.
#define RECORD(type) layout.Record(#type, sizeof(HLX::type))
#define FIELD(type, member)                                                       \
    layout.Field(#member, offsetof(HLX::type, member), sizeof(HLX::type::member), \
                 TypeText<std::remove_reference_t<decltype(std::declval<HLX::type&>().member)>>())

int main() {
    LayoutPrinter layout;
    RECORD(BallData);
    FIELD(BallData, BallSpeed_MS);
    FIELD(BallData, Azimuth_DEG);
    FIELD(BallData, Elevation_DEG);

    RECORD(PuttBallLaunch);
    FIELD(PuttBallLaunch, BallSpeed_MS);
    FIELD(PuttBallLaunch, Azimuth_DEG);
    FIELD(PuttBallLaunch, Elevation_DEG);

    RECORD(SpinData);
    FIELD(SpinData, BackSpin_RPM);
    FIELD(SpinData, SideSpin_RPM);

    RECORD(ClubData);
    FIELD(ClubData, ClubSpeed_MS);
    FIELD(ClubData, ClubSpeedAtImpact_MS);
    FIELD(ClubData, AngleOfAttack_DEG);
    FIELD(ClubData, ClubPath_DEG);
    FIELD(ClubData, FaceToTarget_DEG);
    FIELD(ClubData, Lie_DEG);
    FIELD(ClubData, Loft_DEG);
    FIELD(ClubData, FaceImpactHorizontal_MM);
    FIELD(ClubData, FaceImpactVertical_MM);
    FIELD(ClubData, FAxis_DEG);
    FIELD(ClubData, Reserved);
    FIELD(ClubData, ClosureRate_DEGS);

    RECORD(PuttBallData);
    FIELD(PuttBallData, BallSpeed_MS);
    FIELD(PuttBallData, Elevation_DEG);
    FIELD(PuttBallData, LaunchSpinTotal_RPM);
    FIELD(PuttBallData, LaunchSpinAxis_DEG);
    FIELD(PuttBallData, FlightCarryDistance_M);
    FIELD(PuttBallData, IdealBallSpeed_RPM);
    FIELD(PuttBallData, SkidDistance_MM);
    FIELD(PuttBallData, FullRoll_RPM);
    FIELD(PuttBallData, FlightTotalDistance_M);
    FIELD(PuttBallData, AzimuthDeflection_DEG);
    FIELD(PuttBallData, DecelerationAfterRoll_MS2);
    FIELD(PuttBallData, Stimp_M);
    FIELD(PuttBallData, TimeToFullRoll_S);

    RECORD(PuttDownswingData);
    FIELD(PuttDownswingData, ClubSpeed_MS);
    FIELD(PuttDownswingData, AngleOfAttack_DEG);
    FIELD(PuttDownswingData, ClubPath_DEG);
    FIELD(PuttDownswingData, FaceToTarget_DEG);
    FIELD(PuttDownswingData, Lie_DEG);
    FIELD(PuttDownswingData, Loft_DEG);
    FIELD(PuttDownswingData, FaceImpactHorizontal_MM);
    FIELD(PuttDownswingData, FaceImpactVertical_MM);
    FIELD(PuttDownswingData, ClosureRate_DEGS);
    FIELD(PuttDownswingData, Algorithm);
    FIELD(PuttDownswingData, Padding);

    const bool complete = layout.Close();

    PrintConstant("kNotMeasured", HLX::kNotMeasured);
    PrintConstant("kNoAlgorithm", HLX::kNoAlgorithm);
    return complete ? 0 : 1;
}
