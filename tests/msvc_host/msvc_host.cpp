// A host built the way an MSVC release program is: compiled for the MSVC ABI
// (clang++ --target=x86_64-pc-windows-msvc) and linked by lld-link against
// CorvantisSDK.lib. No MSVC headers exist on the build machine, so it lays
// out std::string itself and allocates and frees its blocks itself, from what
// Microsoft's library does in a release build (operator new -> HeapAlloc on
// the process heap; big blocks aligned to 32 with the raw address before the
// text; release checks that address). None of this is shared with the
// library, so that a wrong rule in the library cannot pass by agreeing with
// itself. It runs freestanding: no C runtime, only kernel32.
#include <stddef.h>
#include <stdint.h>

#include "hlx/exports.h"
#include "hlx/host_records.h"

extern "C" {
__declspec(dllimport) void* __stdcall GetProcessHeap();
__declspec(dllimport) void* __stdcall HeapAlloc(void* heap, unsigned long flags, size_t bytes);
__declspec(dllimport) int __stdcall HeapFree(void* heap, unsigned long flags, void* block);
__declspec(dllimport) size_t __stdcall HeapSize(void* heap, unsigned long flags, const void* block);
__declspec(dllimport) int __stdcall HeapValidate(void* heap, unsigned long flags,
                                                 const void* block);
__declspec(dllimport) int __stdcall HeapLock(void* heap);
__declspec(dllimport) int __stdcall HeapUnlock(void* heap);
__declspec(dllimport) void* __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(void* file, const void* data, unsigned long length,
                                              unsigned long* written, void* overlapped);
__declspec(dllimport) __declspec(noreturn) void __stdcall ExitProcess(unsigned code);
__declspec(dllimport) const char* __stdcall GetCommandLineA();
__declspec(dllimport) void* __stdcall CreateFileA(const char* name, unsigned long access,
                                                  unsigned long share, void* security,
                                                  unsigned long disposition, unsigned long flags,
                                                  void* copyFrom);
__declspec(dllimport) int __stdcall ReadFile(void* file, void* data, unsigned long length,
                                             unsigned long* read, void* overlapped);
__declspec(dllimport) int __stdcall CloseHandle(void* handle);
__declspec(dllimport) int __stdcall CreateDirectoryA(const char* name, void* security);
__declspec(dllimport) int __stdcall SetEnvironmentVariableA(const char* name, const char* value);
__declspec(dllimport) void __stdcall Sleep(unsigned long milliseconds);
__declspec(dllimport) unsigned long __stdcall GetModuleFileNameA(void* module, char* name,
                                                                 unsigned long size);
__declspec(dllimport) int __stdcall CreateProcessA(const char* application, char* commandLine,
                                                   void* processSecurity, void* threadSecurity,
                                                   int inheritHandles, unsigned long flags,
                                                   void* environment, const char* directory,
                                                   void* startupInfo, void* processInformation);
__declspec(dllimport) unsigned long __stdcall WaitForSingleObject(void* handle,
                                                                  unsigned long milliseconds);
__declspec(dllimport) int __stdcall GetExitCodeProcess(void* process, unsigned long* code);

// Marks a program that uses floating point; the C runtime would define it.
int _fltused = 0;

// Calls the compiler may emit for copies and zeroing.
void* memcpy(void* to, const void* from, size_t n) {
    volatile unsigned char* d = static_cast<unsigned char*>(to);
    const unsigned char* s = static_cast<const unsigned char*>(from);
    for (size_t i = 0; i < n; ++i)
        d[i] = s[i];
    return to;
}
void* memset(void* to, int value, size_t n) {
    volatile unsigned char* d = static_cast<unsigned char*>(to);
    for (size_t i = 0; i < n; ++i)
        d[i] = static_cast<unsigned char>(value);
    return to;
}
int memcmp(const void* a, const void* b, size_t n) {
    const unsigned char* x = static_cast<const unsigned char*>(a);
    const unsigned char* y = static_cast<const unsigned char*>(b);
    for (size_t i = 0; i < n; ++i) {
        if (x[i] != y[i])
            return x[i] < y[i] ? -1 : 1;
    }
    return 0;
}
}

// HeapWalk's entry, as winbase.h lays it out on x64.
struct HeapEntry {
    void* lpData;
    unsigned long cbData;
    unsigned char cbOverhead;
    unsigned char iRegionIndex;
    unsigned short wFlags;
    unsigned char rest[24];
};
extern "C" __declspec(dllimport) int __stdcall HeapWalk(void* heap, HeapEntry* entry);
constexpr unsigned short kEntryBusy = 0x0004;

namespace {

// ---- Output -----------------------------------------------------------------

// What a run keeps: its failure count and its buffers. It lives on the heap
// (the program has no stack probes, so big frames are out).
struct Run {
    int failures;
    char buffers[3][9000];
    char old[9000];
};

Run* run = nullptr;  // set once, first thing in each entry point

void StartRun() {
    run = static_cast<Run*>(HeapAlloc(GetProcessHeap(), 0, sizeof(Run)));
    memset(run, 0, sizeof(Run));
}

void Write(const char* text) {
    unsigned long n = 0, written = 0;
    while (text[n] != 0)
        ++n;
    WriteFile(GetStdHandle(static_cast<unsigned long>(-11)), text, n, &written, nullptr);
}

void WriteNumber(size_t value) {
    char digits[24];
    int i = 23;
    digits[i] = 0;
    do {
        digits[--i] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    Write(digits + i);
}

void Check(bool ok, const char* what, size_t detail = 0) {
    if (!ok) {
        ++run->failures;
        Write("FAIL ");
        Write(what);
        Write(" (");
        WriteNumber(detail);
        Write(")\n");
    }
}

// ---- std::string as an MSVC x64 release program has it -----------------------

// 16 bytes of text or a pointer, then size and capacity; capacity 15 means
// the text is inline.
struct MsString {
    union {
        char inlineText[16];
        char* heapText;
    };
    size_t size;
    size_t capacity;
};
static_assert(sizeof(MsString) == 32, "std::string is 32 bytes");

const char* Text(const MsString& s) {
    return s.capacity > 15 ? s.heapText : s.inlineText;
}

// operator new for a text of `capacity` characters and its terminator.
char* NewText(size_t capacity) {
    const size_t bytes = capacity + 1;
    void* const heap = GetProcessHeap();
    if (bytes < 4096) {
        return static_cast<char*>(HeapAlloc(heap, 0, bytes));
    }
    // Over-allocated by 8 + 31, aligned to 32, raw address just before.
    char* const raw = static_cast<char*>(HeapAlloc(heap, 0, bytes + 39));
    if (raw == nullptr)
        return nullptr;
    char* const user =
        reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(raw) + 39) & ~uintptr_t{31});
    reinterpret_cast<char**>(user)[-1] = raw;
    return user;
}

// operator delete as a release program does it; a big block whose raw address
// is not 8 to 39 bytes before the text would end the program.
void DeleteText(char* text, size_t capacity) {
    void* block = text;
    if (capacity + 1 >= 4096) {
        char* const raw = reinterpret_cast<char**>(text)[-1];
        const size_t distance = static_cast<size_t>(text - raw);
        Check(distance >= 8 && distance <= 39,
              "a big block's raw address is 8 to 39 bytes before it", distance);
        if (distance < 8 || distance > 39)
            ExitProcess(3);  // the host's fast fail
        block = raw;
    }
    Check(HeapValidate(GetProcessHeap(), 0, block) != 0, "the block belongs to the process heap");
    HeapFree(GetProcessHeap(), 0, block);
}

void Construct(MsString& s) {
    memset(&s, 0, sizeof s);
    s.capacity = 15;
}

void Destroy(MsString& s) {
    if (s.capacity > 15)
        DeleteText(s.heapText, s.capacity);
    Construct(s);
}

// A string built from n bytes: capacity 15, or n rounded up to 15 mod 16.
void Build(MsString& s, const char* bytes, size_t n) {
    Construct(s);
    char* text = s.inlineText;
    if (n > 15) {
        s.capacity = n | 15;
        text = s.heapText = NewText(s.capacity);
        Check(text != nullptr, "host allocation", n);
    }
    memcpy(text, bytes, n);
    text[n] = 0;
    s.size = n;
}

// What the block behind a heap text must look like when the library made it.
void CheckBlock(const MsString& s, const char* what) {
    if (s.capacity <= 15)
        return;
    const char* block = s.heapText;
    size_t bytes = s.capacity + 1;
    if (bytes >= 4096) {
        Check(reinterpret_cast<uintptr_t>(s.heapText) % 32 == 0, what, s.capacity);
        block = reinterpret_cast<char* const*>(s.heapText)[-1];
        bytes += 39;
    }
    Check(HeapSize(GetProcessHeap(), 0, block) == bytes, "block size on the process heap", bytes);
}

// ---- The records ----------------------------------------------------------------

}  // namespace

namespace HLX {
class DeviceInfo {
  public:
    MsString DeviceType;
    MsString DeviceSerialNumber;
    MsString Spare1;
    MsString Spare2;
    MsString DeviceHardwareVersion;
    uint32_t Spare3;
};
class VersionInfo {
  public:
    uint32_t Major, Minor, Build, Revision;
};
static_assert(sizeof(DeviceInfo) == 168, "DeviceInfo is 168 bytes");
}  // namespace HLX

namespace {

struct Device {
    HLX::DeviceInfo info;
    HLX::VersionInfo version;
};

// The five strings of the record, in their order.
template <class Action>
void ForEachString(HLX::DeviceInfo& info, Action action) {
    MsString* const strings[] = {&info.DeviceType, &info.DeviceSerialNumber, &info.Spare1,
                                 &info.Spare2, &info.DeviceHardwareVersion};
    for (MsString* s : strings)
        action(*s);
}

void ConstructAll(Device& d) {
    ForEachString(d.info, [](MsString& s) { Construct(s); });
    d.info.Spare3 = 0xA5A5A5A5u;
    d.version = {};
}

void DestroyAll(Device& d) {
    ForEachString(d.info, [](MsString& s) { Destroy(s); });
}

// Bytes with zero bytes inside, different per seed.
void Fill(char* bytes, size_t n, unsigned seed) {
    for (size_t i = 0; i < n; ++i) {
        bytes[i] = static_cast<char>(i % 9 == 4 ? 0 : 'A' + (i * 7 + seed) % 26);
    }
}

// The capacity the MSVC rules give a string of capacity `old` assigned n bytes.
size_t ExpectedCapacity(size_t old, size_t n) {
    if (n <= old)
        return old;
    const size_t grown = old + old / 2;
    return (n | 15) > grown ? (n | 15) : grown;
}

// One text GetDeviceInfo wrote over `before` (capacity and text pointer).
void CheckText(const MsString& s, const char* bytes, size_t n, size_t oldCapacity,
               const char* oldText, const char* what) {
    Check(s.size == n, what, s.size);
    Check(s.capacity == ExpectedCapacity(oldCapacity, n), what, s.capacity);
    Check(memcmp(Text(s), bytes, n) == 0, what, n);
    Check(Text(s)[n] == 0, "terminated", n);
    if (n <= oldCapacity && oldCapacity > 15) {
        Check(s.heapText == oldText, "assigned in place", n);
    }
    CheckBlock(s, what);
}

const char spareText[] = "a spare text long enough for a heap block";

// GetDeviceInfo into `d` as it is, with texts of the given lengths.
void CallAndCheck(Device& d, const size_t (&lengths)[3], unsigned seed) {
    char(&buffers)[3][9000] = run->buffers;
    for (int i = 0; i < 3; ++i)
        Fill(buffers[i], lengths[i], seed + static_cast<unsigned>(i));
    MsString* const fields[3] = {&d.info.DeviceType, &d.info.DeviceSerialNumber,
                                 &d.info.DeviceHardwareVersion};
    size_t oldCapacity[3];
    const char* oldText[3];
    for (int i = 0; i < 3; ++i) {
        oldCapacity[i] = fields[i]->capacity;
        oldText[i] = Text(*fields[i]);
    }
    MsString spare1, spare2;
    memcpy(&spare1, &d.info.Spare1, sizeof spare1);
    memcpy(&spare2, &d.info.Spare2, sizeof spare2);

    GetDeviceInfo(buffers[0], static_cast<uint32_t>(lengths[0]), buffers[1],
                  static_cast<uint32_t>(lengths[1]), buffers[2], static_cast<uint32_t>(lengths[2]),
                  0x0A0B0C0Du, 77u, d.info, d.version);

    const char* const names[3] = {"DeviceType", "DeviceSerialNumber", "DeviceHardwareVersion"};
    for (int i = 0; i < 3; ++i) {
        CheckText(*fields[i], buffers[i], lengths[i], oldCapacity[i], oldText[i], names[i]);
    }
    Check(memcmp(&spare1, &d.info.Spare1, sizeof spare1) == 0, "Spare1 untouched");
    Check(memcmp(&spare2, &d.info.Spare2, sizeof spare2) == 0, "Spare2 untouched");
    Check(d.info.Spare3 == 0xA5A5A5A5u, "Spare3 untouched");
    Check(d.version.Major == 10 && d.version.Minor == 11 && d.version.Build == 0x0C0D &&
              d.version.Revision == 77,
          "VersionInfo");
}

const size_t kLengths[] = {0, 1, 15, 16, 31, 4079, 4080, 4095, 4096, 5000, 8999};
constexpr size_t kCount = sizeof kLengths / sizeof kLengths[0];

// Fresh records, and records whose texts already hold heap content of every
// size, for every length: then each string is released by the host's rules.
void DeviceInfoRound(unsigned round) {
    for (size_t a = 0; a < kCount; ++a) {
        Device d;
        ConstructAll(d);
        const size_t fresh[3] = {kLengths[a], kLengths[(a + 3) % kCount],
                                 kLengths[(a + 7) % kCount]};
        CallAndCheck(d, fresh, round + static_cast<unsigned>(a));
        DestroyAll(d);

        for (size_t b = 0; b < kCount; ++b) {
            ConstructAll(d);
            char* const old = run->old;
            Fill(old, kLengths[b], 99);
            Build(d.info.DeviceType, old, kLengths[b]);
            Build(d.info.DeviceSerialNumber, old, kLengths[(b + 1) % kCount]);
            Build(d.info.DeviceHardwareVersion, old, kLengths[(b + 5) % kCount]);
            Build(d.info.Spare1, spareText, sizeof spareText - 1);
            Build(d.info.Spare2, spareText, 5);
            const size_t lengths[3] = {kLengths[a], kLengths[(a + b) % kCount], kLengths[b]};
            CallAndCheck(d, lengths, round * 31 + static_cast<unsigned>(b));
            Check(memcmp(Text(d.info.Spare1), spareText, sizeof spareText) == 0, "Spare1 text");
            DestroyAll(d);
        }
    }
}

size_t BusyBlocks() {
    void* const heap = GetProcessHeap();
    HeapLock(heap);
    HeapEntry entry;
    memset(&entry, 0, sizeof entry);
    size_t busy = 0;
    while (HeapWalk(heap, &entry)) {
        if (entry.wFlags & kEntryBusy)
            ++busy;
    }
    HeapUnlock(heap);
    return busy;
}

void Ciphers() {
    // The first block of the cipher's test vectors: the built-in key and IV.
    static const unsigned char vectorCipher[16] = {0x17, 0xae, 0xae, 0xa7, 0xf4, 0x29, 0xb4, 0x69,
                                                   0x86, 0x6e, 0x10, 0xe5, 0x27, 0x5b, 0x78, 0x7a};
    unsigned char vectorPlain[16], vectorOut[16];
    for (unsigned i = 0; i < 16; ++i)
        vectorPlain[i] = static_cast<unsigned char>(37 * i + 11);
    uint32_t vectorIn = 16, vectorOutLength = 16;
    EncryptRMX(vectorPlain, &vectorIn, vectorOut, &vectorOutLength);
    Check(vectorOutLength == 16 && memcmp(vectorOut, vectorCipher, 16) == 0,
          "EncryptRMX gives the known bytes");

    unsigned char plain[48], cipher[48], back[48];
    for (unsigned i = 0; i < 48; ++i)
        plain[i] = static_cast<unsigned char>(i * 5 + 1);
    uint32_t inLength = 48, outLength = 48;
    EncryptRMX(plain, &inLength, cipher, &outLength);
    Check(outLength == 48, "EncryptRMX length", outLength);
    Check(memcmp(plain, cipher, 48) != 0, "EncryptRMX changes the bytes");
    inLength = 48;
    outLength = 48;
    DecryptRMX(cipher, &inLength, back, &outLength);
    Check(outLength == 48, "DecryptRMX length", outLength);
    Check(memcmp(plain, back, 48) == 0, "DecryptRMX undoes EncryptRMX");
}

bool Contains(const char* text, const char* word) {
    for (; *text != 0; ++text) {
        size_t i = 0;
        while (word[i] != 0 && text[i] == word[i])
            ++i;
        if (word[i] == 0)
            return true;
    }
    return false;
}

size_t Count(const char* text, const char* word) {
    size_t n = 0;
    for (; *text != 0; ++text) {
        size_t i = 0;
        while (word[i] != 0 && text[i] == word[i])
            ++i;
        n += word[i] == 0;
    }
    return n;
}

constexpr unsigned long kGenericRead = 0x80000000ul, kGenericWrite = 0x40000000ul;
constexpr unsigned long kShareAll = 7, kCreateAlways = 2, kOpenExisting = 3;
void* const kInvalidHandle = reinterpret_cast<void*>(~uintptr_t{0});

// The whole file into `text` (at most size - 1 bytes, then a zero); empty if
// it cannot be read.
void ReadWhole(const char* path, char* text, unsigned long size) {
    unsigned long read = 0;
    void* const file =
        CreateFileA(path, kGenericRead, kShareAll, nullptr, kOpenExisting, 0, nullptr);
    if (file != kInvalidHandle) {
        ReadFile(file, text, size - 1, &read, nullptr);
        CloseHandle(file);
    }
    text[read] = 0;
}

const char kLogPath[] = "C:\\ProgramData\\Corvantis\\msvc_host_upload.log";

// The six shot exports as this host calls them, towards a host where nothing
// listens. Each returns at once; the two workers the opening calls start
// (after 10 and 15 s) each find the putt the last calls made, fail to reach
// the service, and say so in the upload log the host turned on.
void Shots() {
    CreateDirectoryA("C:\\ProgramData\\Corvantis", nullptr);
    void* const config = CreateFileA("C:\\ProgramData\\Corvantis\\CorvantisSDK.xml", kGenericWrite,
                                     0, nullptr, kCreateAlways, 0, nullptr);
    static const char line[] = "<sdkServer>127.0.0.47</sdkServer>\r\n";
    unsigned long written = 0;
    Check(config != kInvalidHandle &&
              WriteFile(config, line, sizeof line - 1, &written, nullptr) != 0,
          "configuration written");
    CloseHandle(config);
    Check(SetEnvironmentVariableA("CORVANTIS_SDK_LOG", kLogPath) != 0, "upload log named");

    char type[] = "LM-2";
    char serial[] = "MSVC-1";
    char hardware[] = "HW";
    const HLX::BallData ball{150.0f, 1.5f, 12.0f};
    const HLX::SpinData spin{2500.0f, -300.0f};
    HLX::ClubData club;
    float* const clubFloats = &club.ClubSpeed_MS;
    for (int i = 0; i < 12; ++i)
        clubFloats[i] = static_cast<float>(i);
    const HLX::PuttBallLaunch launch{8.0f, 0.5f, 2.0f};
    HLX::PuttBallData putt;
    float* const puttFloats = &putt.BallSpeed_MS;
    for (int i = 0; i < 13; ++i)
        puttFloats[i] = static_cast<float>(i);
    HLX::PuttDownswingData downswing;
    memset(&downswing, 0, sizeof downswing);
    downswing.Algorithm = HLX::kNoAlgorithm;
    SendBallData(&ball, type, 4, serial, 6, hardware, 2, 0x01020304u, 7);
    SendSpinData(&spin, type, 4, serial, 6, hardware, 2, 0x01020304u, 7);
    SendClubData(&club, type, 4, serial, 6, hardware, 2, 0x01020304u, 7);
    SendPuttBallLaunch(&launch, type, 4, serial, 6, hardware, 2, 0x01020304u, 7);
    SendPuttBallData(&putt, type, 4, serial, 6, hardware, 2, 0x01020304u, 7);
    SendPuttDownswingData(&downswing, type, 4, serial, 6, hardware, 2, 0x01020304u, 7);

    // Both lines are written by 15 s plus a refused connection; a minute is
    // the bound on a loaded machine.
    char* const log = run->buffers[0];
    for (int i = 0; i < 600; ++i) {
        ReadWhole(kLogPath, log, sizeof run->buffers[0]);
        if (Count(log, "\n") >= 2)
            break;
        Sleep(100);
    }
    Check(Count(log, "\n") == 2, "two upload log lines", Count(log, "\n"));
    Check(Contains(log, "\"worker\":1,") && Contains(log, "\"worker\":2,"),
          "a line from each opening call's worker");
    Check(Count(log,
                "\"kind\":\"putt\",\"serial\":\"MSVC-1\",\"followUps\":[\"putt-ball\","
                "\"putt-downswing\"],\"host\":\"127.0.0.47\"") == 2,
          "each worker took the putt the host described, for the configured host");
    Check(Count(log, "\"outcome\":\"unreachable\"") == 2, "nothing listens there");
}

}  // namespace

extern "C" void HostMain() {
    StartRun();
    Ciphers();
    DeviceInfoRound(0);
    // From the counted rounds on, every block the library hands over must come
    // back to the heap through the host's own release. Round 0 warms up, as in
    // the HostString test.
    size_t before = 0;
    for (unsigned round = 0; round <= 1000 && run->failures == 0; ++round) {
        if (round == 1)
            before = BusyBlocks();
        Device d;
        ConstructAll(d);
        Build(d.info.DeviceType, spareText, 20);
        Build(d.info.DeviceSerialNumber, spareText, 3);
        const size_t lengths[3] = {kLengths[round % kCount], kLengths[(round / kCount) % kCount],
                                   5000};
        CallAndCheck(d, lengths, round);
        DestroyAll(d);
    }
    DeviceInfoRound(1);
    // A leak of one block a round leaves 1,000 more. Wine finishes a few
    // allocations of its own at a moment of its choosing, so a handful is
    // allowed, as in the HostString test.
    const size_t after = BusyBlocks();
    Write("busy blocks on the process heap after the warm-up and after 1,000 rounds: ");
    WriteNumber(before);
    Write(", ");
    WriteNumber(after);
    Write("\n");
    Check(after + 8 >= before && after <= before + 8, "busy heap blocks after 1,000 rounds", after);
    Check(HeapValidate(GetProcessHeap(), 0, nullptr) != 0, "process heap valid");
    Shots();
    if (run->failures == 0) {
        Write("OK: an MSVC-built host filled and freed every text by its own rules\n");
    }
    ExitProcess(run->failures == 0 ? 0 : 1);
}

// A host of the SDK zip, linked against its CorvantisSDK.lib and run beside
// its DLL: the ciphers and the texts, without the configuration or shots.
extern "C" void PackageMain() {
    StartRun();
    Ciphers();
    DeviceInfoRound(0);
    if (run->failures == 0) {
        Write("OK: an MSVC-built host ran against the SDK zip's import library and DLL\n");
    }
    ExitProcess(run->failures == 0 ? 0 : 1);
}

// ---- What an MSVC host gets when the library throws ----------------------------
//
// Run against a test build of the DLL whose HeapAlloc refuses blocks over
// 1 MiB and whose CreateThread always fails. The library's C++ exception
// reaches this host as a structured exception with GCC's code.

namespace {

constexpr unsigned long kGccException = 0x20474343;  // "GCC "

unsigned long lastCode = 0;

int Filter(unsigned long code) {
    lastCode = code;
    return code == kGccException ? 1 : 0;  // EXCEPTION_EXECUTE_HANDLER or CONTINUE_SEARCH
}

// GetDeviceInfo runs out of memory on the serial number: the host catches the
// exception with __try/__except, finds the type written and the rest as it
// was, and goes on using the library.
void OutOfMemoryInGetDeviceInfo() {
    const size_t bigLength = (size_t{1} << 20) + 1;
    char* const big = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, bigLength));
    memset(big, 'x', bigLength);
    Device d;
    ConstructAll(d);
    Build(d.info.DeviceType, spareText, 30);
    Build(d.info.DeviceSerialNumber, spareText, 25);
    Build(d.info.DeviceHardwareVersion, spareText, 4);
    const char* const serialBefore = d.info.DeviceSerialNumber.heapText;
    char type[] = "LM-2";
    bool returned = false;
    __try {
        GetDeviceInfo(type, 4, big, static_cast<uint32_t>(bigLength), type, 4, 0x01020304u, 7,
                      d.info, d.version);
        returned = true;
    } __except (Filter(_exception_code())) {
    }
    Check(!returned && lastCode == kGccException, "GetDeviceInfo raised GCC's exception", lastCode);
    Check(d.info.DeviceType.size == 4 && memcmp(Text(d.info.DeviceType), "LM-2", 5) == 0,
          "the text before the failing one is written");
    Check(d.info.DeviceSerialNumber.size == 25 &&
              d.info.DeviceSerialNumber.heapText == serialBefore &&
              memcmp(Text(d.info.DeviceSerialNumber), spareText, 25) == 0,
          "the failing text is as it was");
    Check(d.info.DeviceHardwareVersion.size == 4 &&
              memcmp(Text(d.info.DeviceHardwareVersion), spareText, 4) == 0,
          "the text after the failing one is as it was");
    Check(d.version.Major == 0 && d.version.Revision == 0, "VersionInfo is as it was");

    // The library goes on working after the failure.
    const size_t lengths[3] = {16, 5000, 0};
    CallAndCheck(d, lengths, 3);
    DestroyAll(d);
    HeapFree(GetProcessHeap(), 0, big);
}

// SendBallData cannot start its worker thread. The exception passes library
// frames that have clean-up to run, which GCC's unwinder cannot hand to a
// foreign handler: the process ends with GCC's exception code. Run in a
// child process (command line "thread-start"); returning exits with 2.
void ThreadStartFailure() {
    char serial[] = "SN";
    const HLX::BallData ball{150.0f, 1.5f, 12.0f};
    SendBallData(&ball, serial, 2, serial, 2, serial, 2, 0, 0);
    ExitProcess(2);
}

struct ProcessInformation {
    void* process;
    void* thread;
    unsigned long processId;
    unsigned long threadId;
};

// This program again with `argument`; its exit code, or 1 when it cannot run.
unsigned long RunChild(const char* argument) {
    char* const commandLine = run->buffers[1];
    commandLine[0] = '"';
    const unsigned long n = GetModuleFileNameA(nullptr, commandLine + 1, 4000);
    size_t end = 1 + n;
    commandLine[end++] = '"';
    commandLine[end++] = ' ';
    for (size_t i = 0; argument[i] != 0; ++i)
        commandLine[end++] = argument[i];
    commandLine[end] = 0;
    unsigned char startup[104];  // STARTUPINFOA on x64
    memset(startup, 0, sizeof startup);
    startup[0] = sizeof startup;
    ProcessInformation child;
    memset(&child, 0, sizeof child);
    if (n == 0 || CreateProcessA(nullptr, commandLine, nullptr, nullptr, 0, 0, nullptr, nullptr,
                                 startup, &child) == 0) {
        return 1;
    }
    unsigned long code = 1;
    WaitForSingleObject(child.process, 0xFFFFFFFFul);
    GetExitCodeProcess(child.process, &code);
    CloseHandle(child.thread);
    CloseHandle(child.process);
    return code;
}

}  // namespace

extern "C" void FaultsMain() {
    StartRun();
    if (Contains(GetCommandLineA(), "thread-start")) {
        ThreadStartFailure();
    }
    OutOfMemoryInGetDeviceInfo();
    const unsigned long code = RunChild("thread-start");
    Check(code == kGccException, "a failed thread start ends the host with GCC's exception", code);
    if (run->failures == 0) {
        Write(
            "OK: an MSVC-built host caught GetDeviceInfo's out-of-memory exception and was "
            "ended by a failed thread start\n");
    }
    ExitProcess(run->failures == 0 ? 0 : 1);
}
