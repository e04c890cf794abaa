// host-sim: a command-line host application. It loads the library at run
// time, resolves its nine exports by their exact names and calls them the way
// a simulator would.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "hlx_build_settings.h"
#include "sdk_exports.h"
#include "upload_watch.h"

namespace {

// Only pasted into kUsage's help text; NameShotServer builds the real path from
// HLX::settings::kConfigDir.
#define CONFIG_FILE "<configuration folder>CorvantisSDK.xml"

// Printed for help and after an unknown command; the defaults it lists are the fallbacks passed to
// Options in Device and the Play functions.
constexpr char kUsage[] =
    "usage: host-sim [--library PATH] COMMAND [options]\n"
    "\n"
    "commands:\n"
    "  device-info        print the records GetDeviceInfo makes from the device data\n"
    "  full-shot          SendBallData, then SendSpinData and SendClubData a moment later\n"
    "  putt               SendPuttBallLaunch, then SendPuttBallData and SendPuttDownswingData\n"
    "  encrypt --hex HEX  EncryptRMX of the bytes, printed as hex\n"
    "  decrypt --hex HEX  DecryptRMX of the bytes, printed as hex\n"
    "\n"
    "options:\n"
    "  --library PATH     the library to load (default: next to host-sim)\n"
    "  --type TEXT --serial TEXT --hardware TEXT --firmware WORD --revision N\n"
    "                     device data (LM-2, LM2-000123, HW-B, 0x01020304, 7)\n"
    "  --shot-server HOST point the library at HOST first, by writing its configuration\n"
    "                     file (" CONFIG_FILE
    ")\n"
    "  --shots N          open N shots (default 1) ...\n"
    "  --gap-ms MS        ... MS milliseconds apart (default 2000); shot i adds i mph\n"
    "  --wait             stay until the upload is over: until each shot's worker has\n"
    "                     written its outcome to the upload log (CORVANTIS_SDK_LOG, or a\n"
    "                     private one), at most its delay (10 s, putt 15 s) and the\n"
    "                     exchanges' bound after the last shot\n"
    "  --capacity N       output buffer size for encrypt/decrypt (default: input length)\n"
    "full-shot values (mph, degrees, rpm):\n"
    "  --ball-speed 150 --azimuth 1.5 --elevation 12 --back-spin 2500 --side-spin -300\n"
    "  --club-speed 100 --attack -2.5 --club-path 1.2 --face 0.4 --loft 14 --follow-up-ms 500\n"
    "  --no-spin --no-club   leave out a follow-up call\n"
    "putt values (mph, degrees, millimetres, feet):\n"
    "  --ball-speed 8 --azimuth 0.5 --elevation 2 --carry-mm 250 --total-mm 3500\n"
    "  --stimp-ft 10 --club-speed 5 --algorithm 1\n";

// Options that take no value; any other argument beginning with -- consumes the next argument as
// its value, even one that itself starts with --.
const std::set<std::string> kFlags = {"--wait", "--no-spin", "--no-club", "--help"};

// Parsed command line: values are keyed without the leading dashes and flags keep them, so a
// caller asks Real("ball-speed", ...) but Has("--wait").
struct Options {
    // A bare file name unless --library gives a path, so the platform loader's own search rules
    // decide which file opens.
    std::string library = hlx_tools::LibraryFileName();
    std::string command;
    std::map<std::string, std::string> values;
    std::set<std::string> flags;

    bool Has(const std::string& flag) const { return flags.count(flag) != 0; }
    std::string Text(const std::string& name, const std::string& fallback) const {
        const auto it = values.find(name);
        return it == values.end() ? fallback : it->second;
    }
    // strtof with no end check: text that is not a number reads as 0, and "12abc" reads as 12.
    float Real(const std::string& name, float fallback) const {
        const auto it = values.find(name);
        return it == values.end() ? fallback : std::strtof(it->second.c_str(), nullptr);
    }
    // Base 0 accepts decimal, 0x hex and leading-zero octal: "0x01020304" is the default firmware
    // word, while "010" reads as 8.
    std::uint32_t Number(const std::string& name, std::uint32_t fallback) const {
        const auto it = values.find(name);
        return it == values.end()
                   ? fallback
                   : static_cast<std::uint32_t>(std::strtoul(it->second.c_str(), nullptr, 0));
    }
};

// Walks argv once, sorting each argument into a flag, an option with its value, or the single
// command word; --library is kept out of values, and a repeated option keeps its last value.
Options Parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (kFlags.count(arg) != 0) {
            options.flags.insert(arg);
        } else if (arg.rfind("--", 0) == 0) {
            // An option given as the last argument has nothing left to take as its value.
            if (i + 1 >= argc) {
                throw std::runtime_error("option " + arg + " needs a value");
            }
            const std::string value = argv[++i];
            if (arg == "--library") {
                options.library = value;
            } else {
                options.values[arg.substr(2)] = value;
            }
        } else if (options.command.empty()) {
            options.command = arg;
        } else {
            // A second bare word is rejected rather than ignored.
            throw std::runtime_error("unexpected argument " + arg);
        }
    }
    return options;
}

// Device data as the host reads it from the launch monitor.
class Device {
  public:
    // Defaults mirror the sample device in kUsage; firmware and revision go through Number, so hex
    // is accepted for either.
    explicit Device(const Options& options)
        : type_(options.Text("type", "LM-2")),
          serial_(options.Text("serial", "LM2-000123")),
          hardware_(options.Text("hardware", "HW-B")),
          firmware_(options.Number("firmware", 0x01020304u)),
          revision_(options.Number("revision", 7)) {}

    // Calls one of the shot exports, or GetDeviceInfo's first eight
    // parameters, with this device's data.
    template <typename Record, typename Export>
    void Send(Export send, const Record& record) {
        // Passes the record's address, then three pointer/length pairs and two words; an empty
        // string goes in as a null pointer with length 0.
        send(&record, Data(type_), Length(type_), Data(serial_), Length(serial_), Data(hardware_),
             Length(hardware_), firmware_, revision_);
    }
    // The same eight device parameters as Send, followed by the two records GetDeviceInfo writes
    // into.
    void Describe(const hlx_tools::SdkExports& sdk, HLX::DeviceInfo& info,
                  HLX::VersionInfo& version) {
        sdk.GetDeviceInfo(Data(type_), Length(type_), Data(serial_), Length(serial_),
                          Data(hardware_), Length(hardware_), firmware_, revision_, info, version);
    }
    const std::string& serial() const { return serial_; }

  private:
    // Takes a non-const string because the exports take void*, which is why Send and Describe
    // cannot be const.
    static void* Data(std::string& text) { return text.empty() ? nullptr : text.data(); }
    // Byte count without a terminator, narrowed to the 32-bit width the exports take.
    static std::uint32_t Length(const std::string& text) {
        return static_cast<std::uint32_t>(text.size());
    }

    std::string type_;
    std::string serial_;
    std::string hardware_;
    std::uint32_t firmware_;
    std::uint32_t revision_;
};

// Keeps printable ASCII and writes every other byte, the backslash included, as \xHH, so the
// quoted output stays unambiguous: the bytes 'A', 0x00 and '\' print as A\x00\x5C.
std::string Printable(std::string_view bytes) {
    std::string out;
    for (const unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            // Room for the four characters of \xHH plus the terminator.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            out += escaped;
        }
    }
    return out;
}

// Two digits per byte in either case: "0aFF" gives 0x0A, 0xFF, and "" gives no bytes. An odd digit
// count throws here, and a pair stoul cannot read throws std::invalid_argument; main's catch
// reports both.
std::vector<unsigned char> FromHex(const std::string& hex) {
    if (hex.size() % 2 != 0) {
        throw std::runtime_error("--hex needs an even number of hex digits");
    }
    std::vector<unsigned char> bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        bytes.push_back(static_cast<unsigned char>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

// Lowercase, two digits per byte; digits holds the two characters and the terminator.
std::string ToHex(const unsigned char* data, std::size_t size) {
    std::string hex;
    char digits[3];
    for (std::size_t i = 0; i < size; ++i) {
        std::snprintf(digits, sizeof digits, "%02x", data[i]);
        hex += digits;
    }
    return hex;
}

// What a host's installer or its user does to choose the shot service: the
// configuration file holds one line naming the host.
void NameShotServer(const std::string& host) {
    // The folder comes from the build settings and is created when missing; create_directories
    // throws on failure, which main reports.
    const std::filesystem::path folder = HLX::settings::kConfigDir;
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / "CorvantisSDK.xml";
    // trunc drops any earlier contents, so the file holds just this one line; a failed open also
    // shows up at the flush check below.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << "<sdkServer>" << host << "</sdkServer>\r\n";
    if (!out.flush()) {
        throw std::runtime_error("cannot write " + file.string());
    }
    std::printf("shot server: %s (in %s)\n", host.c_str(), file.string().c_str());
}

// Stays until every worker of the shots has written its line to the upload
// log, or past the longest its upload may take: the delay, then one exchange
// it may wait behind when several shots are pending, and its own.
int WaitForUpload(const hlx_tools::UploadWatch& watch, std::uint32_t workers,
                  std::chrono::seconds delay) {
    constexpr std::chrono::seconds kExchangeBound{60};
    constexpr std::chrono::seconds kMargin{10};
    // A second exchange is allowed only when several shots are pending: three full shots wait at
    // most 10 + 2*60 + 10 = 140 s, a single putt 15 + 60 + 10 = 85 s.
    const std::chrono::seconds bound = delay + (workers > 1 ? 2 : 1) * kExchangeBound + kMargin;
    std::printf("waiting for the upload ");
    std::fflush(stdout);
    // Wait prints a dot per second after this prefix, and the result line below ends it.
    const std::vector<std::string> lines = watch.Wait(workers, bound);
    std::string outcomes;
    for (const std::string& line : lines) {
        outcomes += (outcomes.empty() ? "" : ", ") + hlx_tools::DescribeOutcome(line);
    }
    // Fewer lines than workers means the bound ran out; the outcomes that did arrive are still
    // listed, and the exit code is 1.
    if (lines.size() < workers) {
        std::printf(" no outcome within %ld s (%zu of %u workers reported%s%s)\n",
                    static_cast<long>(bound.count()), lines.size(), workers,
                    outcomes.empty() ? "" : ": ", outcomes.c_str());
        return 1;
    }
    std::printf(" done: %s\n", outcomes.c_str());
    return 0;
}

// One GetDeviceInfo call fills both records, and the strings go through Printable so any control
// bytes in them stay visible.
int DeviceInfoCommand(const hlx_tools::SdkExports& sdk, Device& device) {
    HLX::DeviceInfo info;
    HLX::VersionInfo version;
    device.Describe(sdk, info, version);
    std::printf("DeviceInfo\n");
    std::printf("  DeviceType             \"%s\"\n", Printable(info.DeviceType).c_str());
    std::printf("  DeviceSerialNumber     \"%s\"\n", Printable(info.DeviceSerialNumber).c_str());
    std::printf("  DeviceHardwareVersion  \"%s\"\n", Printable(info.DeviceHardwareVersion).c_str());
    std::printf("VersionInfo\n");
    // Each version word is printed twice, once labelled and once in dotted form.
    std::printf("  Major %u  Minor %u  Build %u  Revision %u  (%u.%u.%u.%u)\n", version.Major,
                version.Minor, version.Build, version.Revision, version.Major, version.Minor,
                version.Build, version.Revision);
    return 0;
}

void PlayFullShot(const hlx_tools::SdkExports& sdk, Device& device, const Options& o,
                  float extraSpeed) {
    // extraSpeed tells repeated shots apart: with --shots 3 and the default 150, the ball speeds
    // are 150, 151 and 152.
    const HLX::BallData ball{o.Real("ball-speed", 150.0f) + extraSpeed, o.Real("azimuth", 1.5f),
                             o.Real("elevation", 12.0f)};
    device.Send(sdk.SendBallData, ball);
    std::printf("SendBallData: ball speed %.1f mph\n", ball.BallSpeed_MS);
    std::fflush(stdout);
    // Pause between the opening call and its follow-ups, --follow-up-ms, 500 ms by default.
    std::this_thread::sleep_for(std::chrono::milliseconds(o.Number("follow-up-ms", 500)));
    if (!o.Has("--no-spin")) {
        const HLX::SpinData spin{o.Real("back-spin", 2500.0f), o.Real("side-spin", -300.0f)};
        device.Send(sdk.SendSpinData, spin);
        std::printf("SendSpinData: back spin %.0f rpm\n", spin.BackSpin_RPM);
    }
    if (!o.Has("--no-club")) {
        // Value-initialised, so any field not assigned below is zero; fields that have no option
        // are set to HLX::kNotMeasured.
        HLX::ClubData club{};
        club.ClubSpeed_MS = o.Real("club-speed", 100.0f);
        club.ClubSpeedAtImpact_MS = HLX::kNotMeasured;
        club.AngleOfAttack_DEG = o.Real("attack", -2.5f);
        club.ClubPath_DEG = o.Real("club-path", 1.2f);
        club.FaceToTarget_DEG = o.Real("face", 0.4f);
        club.Lie_DEG = HLX::kNotMeasured;
        club.Loft_DEG = o.Real("loft", 14.0f);
        club.FaceImpactHorizontal_MM = HLX::kNotMeasured;
        club.FaceImpactVertical_MM = HLX::kNotMeasured;
        club.FAxis_DEG = HLX::kNotMeasured;
        club.ClosureRate_DEGS = HLX::kNotMeasured;
        device.Send(sdk.SendClubData, club);
        std::printf("SendClubData: club speed %.1f mph\n", club.ClubSpeed_MS);
    }
    std::fflush(stdout);
}

void PlayPutt(const hlx_tools::SdkExports& sdk, Device& device, const Options& o,
              float extraSpeed) {
    // extraSpeed is added as in PlayFullShot, so putt i is i faster than the first.
    const HLX::PuttBallLaunch launch{o.Real("ball-speed", 8.0f) + extraSpeed,
                                     o.Real("azimuth", 0.5f), o.Real("elevation", 2.0f)};
    device.Send(sdk.SendPuttBallLaunch, launch);
    std::printf("SendPuttBallLaunch: ball speed %.1f mph\n", launch.BallSpeed_MS);
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::milliseconds(o.Number("follow-up-ms", 500)));

    // Speed and elevation are copied from the launch record so both calls describe the same putt;
    // azimuth is not carried over, and the other fixed numbers have no option.
    HLX::PuttBallData ball{};
    ball.BallSpeed_MS = launch.BallSpeed_MS;
    ball.Elevation_DEG = launch.Elevation_DEG;
    ball.LaunchSpinTotal_RPM = 30.0f;
    ball.LaunchSpinAxis_DEG = 1.0f;
    // The --carry-mm and --total-mm values go into these fields unchanged.
    ball.FlightCarryDistance_M = o.Real("carry-mm", 250.0f);
    ball.IdealBallSpeed_RPM = HLX::kNotMeasured;
    ball.SkidDistance_MM = 180.0f;
    ball.FullRoll_RPM = HLX::kNotMeasured;
    ball.FlightTotalDistance_M = o.Real("total-mm", 3500.0f);
    ball.AzimuthDeflection_DEG = 0.2f;
    ball.DecelerationAfterRoll_MS2 = 0.6f;
    ball.Stimp_M = o.Real("stimp-ft", 10.0f);
    ball.TimeToFullRoll_S = 0.4f;
    device.Send(sdk.SendPuttBallData, ball);
    std::printf("SendPuttBallData: total distance %.0f mm\n", ball.FlightTotalDistance_M);

    HLX::PuttDownswingData downswing{};
    downswing.ClubSpeed_MS = o.Real("club-speed", 5.0f);
    downswing.AngleOfAttack_DEG = 1.0f;
    downswing.ClubPath_DEG = -0.5f;
    downswing.FaceToTarget_DEG = 0.1f;
    downswing.Lie_DEG = HLX::kNotMeasured;
    downswing.Loft_DEG = 3.0f;
    downswing.FaceImpactHorizontal_MM = HLX::kNotMeasured;
    downswing.FaceImpactVertical_MM = HLX::kNotMeasured;
    downswing.ClosureRate_DEGS = HLX::kNotMeasured;
    // The cast keeps only the low 8 bits: --algorithm 257 sends 1.
    downswing.Algorithm = static_cast<std::uint8_t>(o.Number("algorithm", 1));
    device.Send(sdk.SendPuttDownswingData, downswing);
    std::printf("SendPuttDownswingData: club speed %.1f mph\n", downswing.ClubSpeed_MS);
    std::fflush(stdout);
}

using Play = void (*)(const hlx_tools::SdkExports&, Device&, const Options&, float);

// Opens --shots shots --gap-ms apart, then waits for the upload if asked.
int ShotCommand(const hlx_tools::SdkExports& sdk, Device& device, const Options& o, Play play,
                std::chrono::seconds uploadDelay) {
    // The number of shots is also the number of log lines WaitForUpload waits for; 0 sends
    // nothing, and with --wait it returns at once.
    const std::uint32_t shots = o.Number("shots", 1);
    // Each opening call starts one worker, and each writes one line.
    std::optional<hlx_tools::UploadWatch> watch;
    // Built before the first shot, so its start offset, or its private log and the log variable,
    // are in place before any opening call.
    if (o.Has("--wait")) {
        watch.emplace();
    }
    for (std::uint32_t i = 0; i < shots; ++i) {
        if (i != 0) {
            // No pause before the first shot; each later one waits --gap-ms, 2000 ms by default,
            // on top of the previous shot's own follow-up pause.
            std::this_thread::sleep_for(std::chrono::milliseconds(o.Number("gap-ms", 2000)));
        }
        play(sdk, device, o, static_cast<float>(i));
    }
    // Without --wait the command returns as soon as the last call does.
    return watch ? WaitForUpload(*watch, shots, uploadDelay) : 0;
}

// EncryptRMX and DecryptRMX share this pointer type, so main passes either. Both lengths go by
// address: inLength holds the input size, outLength starts at the buffer capacity and is read back
// afterwards as the result size.
int CipherCommand(decltype(&::EncryptRMX) transform, const Options& o) {
    std::vector<unsigned char> input = FromHex(o.Text("hex", ""));
    std::uint32_t inLength = static_cast<std::uint32_t>(input.size());
    // Defaults to the input length; a capacity of 0 gives an empty buffer, which is passed as a
    // null pointer.
    const std::uint32_t capacity = o.Number("capacity", inLength);
    std::vector<unsigned char> output(capacity);
    std::uint32_t outLength = capacity;
    transform(input.empty() ? nullptr : input.data(), &inLength,
              output.empty() ? nullptr : output.data(), &outLength);
    // Prints at most capacity bytes: if outLength comes back as 20 with a capacity of 16, 16 bytes
    // are shown and the note below gives both numbers.
    const std::size_t copied = outLength < capacity ? outLength : capacity;
    std::printf("%s\n", ToHex(output.data(), copied).c_str());
    if (outLength > capacity) {
        std::printf("(result is %u bytes; %u fit the buffer)\n", outLength, capacity);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const Options options = Parse(argc, argv);
        // With no command, usage is printed and the exit code is 2; --help or the help command
        // print it and exit 0.
        if (options.command.empty() || options.Has("--help") || options.command == "help") {
            std::fputs(kUsage, stdout);
            return options.command.empty() && !options.Has("--help") ? 2 : 0;
        }
        // Loaded and fully resolved before any command runs, encrypt and decrypt included; a
        // missing file or export throws to the catch below. The library stays loaded until main
        // returns, so it outlives any upload wait.
        hlx_tools::SharedLibrary library(options.library);
        const hlx_tools::SdkExports sdk = hlx_tools::ResolveExports(library);
        std::printf("loaded %s: all nine exports resolved\n", options.library.c_str());
        // The configuration file is written after the library loads but before any export is
        // called.
        if (options.values.count("shot-server") != 0) {
            NameShotServer(options.values.at("shot-server"));
        }
        Device device(options);
        if (options.command == "device-info") {
            return DeviceInfoCommand(sdk, device);
        }
        if (options.command == "full-shot") {
            // 10 s for a full shot and 15 s for a putt are the upload delays WaitForUpload adds to
            // its bound.
            return ShotCommand(sdk, device, options, PlayFullShot, std::chrono::seconds(10));
        }
        if (options.command == "putt") {
            return ShotCommand(sdk, device, options, PlayPutt, std::chrono::seconds(15));
        }
        if (options.command == "encrypt" || options.command == "decrypt") {
            return CipherCommand(options.command == "encrypt" ? sdk.EncryptRMX : sdk.DecryptRMX,
                                 options);
        }
        // An unknown command is only detected after the library has loaded and resolved.
        std::fprintf(stderr, "host-sim: unknown command %s\n\n%s", options.command.c_str(), kUsage);
        return 2;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "host-sim: %s\n", error.what());
        return 1;
    }
}
