// The host string writer (the MSVC std::string rules that GetDeviceInfo
// follows for a Windows host's texts) through a sequence of assignments of any
// length, against a heap that hands out exact-size blocks, may refuse, and
// checks every free: each text reads back with its terminator, capacities
// follow the growth rule, big blocks are aligned with their raw address
// stored before them, a refused assignment leaves the string as it was, and
// nothing leaks.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <string>

#include "fuzz_check.h"
#include "hlx/msvc_string.h"

namespace {

using hlx_fuzz::Require;
namespace msvc = HLX::msvc;

class CheckingHeap {
  public:
    explicit CheckingHeap(FuzzedDataProvider& input) : input_(input) {}
    ~CheckingHeap() {
        for (const auto& block : live_) {
            std::free(block.first);
        }
    }
    void* Allocate(std::size_t bytes) {
        if (input_.ConsumeProbability<float>() < 0.1f) {
            return nullptr;  // out of memory
        }
        void* const block = std::malloc(bytes);
        if (block != nullptr) {
            live_[block] = bytes;
        }
        return block;
    }
    void Free(void* block) {
        Require(live_.erase(block) == 1, "only live blocks are freed");
        std::free(block);
    }
    bool Empty() const { return live_.empty(); }

  private:
    FuzzedDataProvider& input_;
    std::map<void*, std::size_t> live_;
};

// The capacity an assignment of n bytes must leave, written out from the
// rules rather than taken from the writer.
std::size_t ExpectedCapacity(std::size_t n, std::size_t old) {
    if (n <= old) {
        return old;
    }
    const std::size_t rounded = n | 15;
    return rounded > old + old / 2 ? rounded : old + old / 2;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    CheckingHeap heap(input);
    msvc::StringRep rep;
    msvc::Reset(rep);
    while (input.remaining_bytes() > 0) {
        // A text of up to 9000 bytes (past the 4096-byte big blocks) from a
        // short pattern, so that long texts need no long inputs.
        const std::size_t length = input.ConsumeIntegralInRange<std::size_t>(0, 9000);
        std::string pattern = input.ConsumeRandomLengthString(16);
        if (pattern.empty()) {
            pattern.assign(1, '\0');
        }
        std::string text(length, '\0');
        for (std::size_t i = 0; i < length; ++i) {
            text[i] = pattern[i % pattern.size()];
        }

        const msvc::StringRep before = rep;
        const std::string old(msvc::Data(rep), rep.size);
        try {
            msvc::Assign(rep, text.data(), text.size(), heap);
        } catch (const std::bad_alloc&) {
            Require(std::memcmp(&before, &rep, sizeof rep) == 0 &&
                        std::string(msvc::Data(rep), rep.size) == old,
                    "a refused assignment leaves the string as it was");
            continue;
        }
        Require(rep.size == length && std::memcmp(msvc::Data(rep), text.data(), length) == 0,
                "the string holds the text");
        Require(msvc::Data(rep)[length] == '\0', "the text is terminated");
        Require(rep.capacity == ExpectedCapacity(length, before.capacity),
                "the capacity follows the growth rule");
        Require(!msvc::OnHeap(before) || msvc::OnHeap(rep), "a heap string stays on the heap");
        if (rep.capacity + 1 >= msvc::kBigBlockBytes) {
            const auto user = reinterpret_cast<std::uintptr_t>(msvc::Data(rep));
            std::uintptr_t raw = 0;
            std::memcpy(&raw, msvc::Data(rep) - sizeof raw, sizeof raw);
            Require(user % 32 == 0 && user - raw >= 8 && user - raw <= 39,
                    "a big block is aligned, its raw address 8 to 39 bytes before");
        }
    }
    msvc::Release(rep, heap);
    Require(heap.Empty(), "every block is freed");
    return 0;
}
