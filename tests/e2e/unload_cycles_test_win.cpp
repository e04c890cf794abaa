// A host that loads the library, uses it and unloads it, a thousand times:
// each FreeLibrary releases what the load and the calls built (the upload
// state, its texts and locks), also after upload workers ran and ended, so
// the heaps end where they were after the first cycle.
#include <malloc.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <iterator>
#include <string>

#include "config_folder.h"
#include "recording_server.h"
#include "sdk_exports.h"
#include "support/busy_blocks_win.h"

namespace {

using namespace std::chrono_literals;

constexpr char kServer[] = "127.0.0.46";
constexpr wchar_t kModuleName[] = L"CorvantisSDK.dll";
constexpr int kCycles = 1000;
// Cycles that open shots: each waits out the real 10 s upload delay, so only
// a few do. Cycle 0 is the warm-up.
constexpr int kWorkerCycles[] = {0, 400, 800};
constexpr int kShotsPerWorkerCycle = 3;  // one posts, the others find it sent

// ntdll's DLL notifications (not declared by MinGW's headers).
struct NtText {
    USHORT length;  // in bytes
    USHORT maximumLength;
    PWSTR buffer;
};
struct DllNotification {
    ULONG flags;
    const NtText* fullName;
    const NtText* baseName;
    void* base;
    ULONG imageSize;
};
using NotifyFunction = void(NTAPI*)(ULONG reason, const DllNotification* data, void* context);
using RegisterFunction = LONG(NTAPI*)(ULONG flags, NotifyFunction notify, void* context,
                                      void** cookie);
using UnregisterFunction = LONG(NTAPI*)(void* cookie);
constexpr ULONG kDllUnloaded = 2;

template <class Function>
Function NtdllFunction(const char* name) {
    return reinterpret_cast<Function>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), name)));
}

// Signals when the library's module is unmapped, on whichever thread drops
// the last reference (an upload worker's FreeLibraryAndExitThread).
class UnloadWatch {
  public:
    UnloadWatch() : event_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {
        const auto registerNotification =
            NtdllFunction<RegisterFunction>("LdrRegisterDllNotification");
        if (event_ != nullptr && registerNotification != nullptr) {
            registerNotification(0, &Notify, event_, &cookie_);
        }
    }
    ~UnloadWatch() {
        if (cookie_ != nullptr) {
            NtdllFunction<UnregisterFunction>("LdrUnregisterDllNotification")(cookie_);
        }
        if (event_ != nullptr) {
            CloseHandle(event_);
        }
    }
    UnloadWatch(const UnloadWatch&) = delete;
    UnloadWatch& operator=(const UnloadWatch&) = delete;

    bool Active() const { return cookie_ != nullptr; }
    // Forgets the unloads so far: Wait then waits for the next one.
    void Arm() const { ResetEvent(event_); }
    bool Wait(DWORD milliseconds) const {
        return WaitForSingleObject(event_, milliseconds) == WAIT_OBJECT_0;
    }

  private:
    static void NTAPI Notify(ULONG reason, const DllNotification* data, void* event) {
        const std::size_t length = std::wcslen(kModuleName);
        if (reason == kDllUnloaded && data->baseName->length == length * sizeof(wchar_t) &&
            _wcsnicmp(data->baseName->buffer, kModuleName, length) == 0) {
            SetEvent(static_cast<HANDLE>(event));
        }
    }

    HANDLE event_;
    void* cookie_ = nullptr;
};

// Whether the library's module is mapped now. Asking takes the loader lock,
// so an unload under way on another thread has finished by the answer.
bool ModuleMapped() {
    HMODULE module = nullptr;
    return GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, kModuleName, &module) !=
           0;
}

// A system library the SDK imports, held loaded for the whole test, so that
// only the SDK's own load and unload run in each cycle.
class HeldLibrary {
  public:
    explicit HeldLibrary(const wchar_t* name) : module_(LoadLibraryW(name)) {}
    ~HeldLibrary() {
        if (module_ != nullptr) {
            FreeLibrary(module_);
        }
    }
    HeldLibrary(const HeldLibrary&) = delete;
    HeldLibrary& operator=(const HeldLibrary&) = delete;
    bool Loaded() const { return module_ != nullptr; }

  private:
    HMODULE module_;
};

// The heaps a cycle allocates from: the process heap (the host's texts,
// the system's own blocks) and the C runtime's, behind the library's
// operator new (under Wine msvcrt.dll keeps a heap of its own).
struct Heaps {
    int process;
    int runtime;
};

Heaps BusyBlocks() {
    return {hlx_test::BusyBlocks(GetProcessHeap()),
            hlx_test::BusyBlocks(reinterpret_cast<HANDLE>(_get_heap_handle()))};
}

// Device texts longer than a short string holds, so that the library's
// copies of them are heap blocks.
struct HostDevice {
    std::string type = "LM-2 launch monitor, bay unit";
    std::string serial = "LM2-000123-UNLOAD-CYCLES";
    std::string hardware = "hardware revision B, second batch";
};

template <typename Send, typename Record>
void Call(Send send, const Record& record, HostDevice& d) {
    send(&record, d.type.data(), static_cast<uint32_t>(d.type.size()), d.serial.data(),
         static_cast<uint32_t>(d.serial.size()), d.hardware.data(),
         static_cast<uint32_t>(d.hardware.size()), 0x01020304u, 7);
}

// Loads the library, uses every kind of export, unloads it. With `shots`,
// opens shots whose workers outlive the FreeLibrary.
void Cycle(int shots) {
    hlx_tools::SharedLibrary library(HLX_LIBRARY_PATH);
    const hlx_tools::SdkExports sdk = hlx_tools::ResolveExports(library);
    HostDevice device;

    HLX::DeviceInfo info;
    HLX::VersionInfo version;
    sdk.GetDeviceInfo(device.type.data(), static_cast<uint32_t>(device.type.size()),
                      device.serial.data(), static_cast<uint32_t>(device.serial.size()),
                      device.hardware.data(), static_cast<uint32_t>(device.hardware.size()),
                      0x01020304u, 7, info, version);
    ASSERT_EQ(info.DeviceSerialNumber, device.serial);

    unsigned char plain[32];
    unsigned char cipher[32];
    unsigned char back[32];
    for (unsigned i = 0; i < sizeof plain; ++i) {
        plain[i] = static_cast<unsigned char>(i * 3 + 1);
    }
    uint32_t inLength = sizeof plain;
    uint32_t outLength = sizeof cipher;
    sdk.EncryptRMX(plain, &inLength, cipher, &outLength);
    inLength = outLength;
    outLength = sizeof back;
    sdk.DecryptRMX(cipher, &inLength, back, &outLength);
    ASSERT_EQ(outLength, sizeof plain);
    ASSERT_EQ(std::memcmp(plain, back, sizeof plain), 0);

    for (int shot = 0; shot < shots; ++shot) {
        Call(sdk.SendBallData, HLX::BallData{150.0f, 1.5f, 12.0f}, device);
    }
    // Merged into the pending shot, or into nothing when there is none.
    Call(sdk.SendSpinData, HLX::SpinData{2500.0f, -300.0f}, device);
    library.Unload();
}

bool IsWorkerCycle(int cycle) {
    for (const int c : kWorkerCycles) {
        if (c == cycle) {
            return true;
        }
    }
    return false;
}

TEST(UnloadCycles, EachUnloadReleasesWhatTheLoadAndTheCallsBuilt) {
    const HeldLibrary wininet(L"wininet.dll");
    const HeldLibrary bcrypt(L"bcrypt.dll");
    const HeldLibrary advapi32(L"advapi32.dll");
    ASSERT_TRUE(wininet.Loaded() && bcrypt.Loaded() && advapi32.Loaded());
    const UnloadWatch unloaded;
    ASSERT_TRUE(unloaded.Active()) << "no DLL notifications";
    hlx_test::RecordingServer server(kServer, hlx_test::Answer{200, {"ok"}});
    hlx_test::NameShotServer(kServer);

    Heaps before{};
    std::size_t posts = 0;
    int workerResidue = 0;  // C runtime heap blocks the worker cycles left
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        SCOPED_TRACE(cycle);
        const bool workers = IsWorkerCycle(cycle);
        const Heaps start = BusyBlocks();
        unloaded.Arm();
        ASSERT_NO_FATAL_FAILURE(Cycle(workers ? kShotsPerWorkerCycle : 0));
        if (workers) {
            // The workers keep the module until the last of them ends.
            ASSERT_TRUE(server.WaitForRequests(++posts, 60s));
            ASSERT_TRUE(unloaded.Wait(60000)) << "the workers never let the module go";
        }
        ASSERT_FALSE(ModuleMapped());
        if (cycle == 0) {
            before = BusyBlocks();  // whatever the process allocates once is there now
        } else if (workers) {
            workerResidue += BusyBlocks().runtime - start.runtime;
        }
    }
    EXPECT_EQ(server.Requests().size(), posts);
    EXPECT_TRUE(HeapValidate(GetProcessHeap(), 0, nullptr));
    // A leak of one block a cycle leaves 999 more. Wine finishes a few
    // allocations of its own at a moment of its choosing, as in the
    // HostString test, so a handful is allowed on each heap. On the C
    // runtime's heap the worker cycles are left out: MinGW's thread library
    // keeps a record of each thread that used it, which nothing frees, and
    // the recording server keeps each post.
    const Heaps after = BusyBlocks();
    std::printf(
        "busy blocks after the first cycle and after %d: process heap %d, %d; "
        "C runtime heap %d, %d, of which %d from the %zu later worker cycles\n",
        kCycles, before.process, after.process, before.runtime, after.runtime, workerResidue,
        std::size(kWorkerCycles) - 1);
    EXPECT_GE(after.process, before.process - 8);
    EXPECT_LE(after.process, before.process + 8);
    EXPECT_GE(after.runtime - workerResidue, before.runtime - 8);
    EXPECT_LE(after.runtime - workerResidue, before.runtime + 8);
}

}  // namespace
