// The MSVC string rules against heaps that record, refuse and check every
// block, so that a wrong size, alignment or free shows here (and under ASan)
// rather than in a host's heap.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "hlx/msvc_string.h"

namespace {

using HLX::msvc::StringRep;

// malloc and free, remembering every live block and its size.
class RecordingHeap {
  public:
    ~RecordingHeap() {
        for (const auto& block : live_) {
            std::free(block.first);
        }
    }
    void* Allocate(std::size_t bytes) {
        void* const block = std::malloc(bytes);
        live_[block] = bytes;
        requests.push_back(bytes);
        return block;
    }
    void Free(void* block) {
        ASSERT_EQ(live_.count(block), 1u) << "freed a block this heap did not give";
        live_.erase(block);
        std::free(block);
        ++frees;
    }
    std::size_t Live() const { return live_.size(); }
    bool Holds(const void* block) const { return live_.count(const_cast<void*>(block)) == 1; }
    std::size_t SizeOf(const void* block) const { return live_.at(const_cast<void*>(block)); }

    std::vector<std::size_t> requests;
    int frees = 0;

  private:
    std::map<void*, std::size_t> live_;
};

// Out of memory for every request.
struct EmptyHeap {
    void* Allocate(std::size_t) { return nullptr; }
    void Free(void*) { ADD_FAILURE() << "nothing to free"; }
};

StringRep Empty() {
    StringRep rep;
    std::memset(&rep, 0xCD, sizeof rep);  // as uninitialised memory would be
    HLX::msvc::Reset(rep);
    return rep;
}

std::string Text(std::size_t n) {
    std::string text(n, '\0');
    for (std::size_t i = 0; i < n; ++i) {
        text[i] = static_cast<char>(i % 7 == 3 ? 0 : 'a' + i % 26);  // zero bytes inside
    }
    return text;
}

std::string Held(const StringRep& rep) {
    return std::string(HLX::msvc::Data(rep), rep.size);
}

// Every invariant of a string the rules left: size, capacity, terminator,
// where the text lives, and for a heap text the block behind it.
void ExpectWellFormed(const StringRep& rep, const RecordingHeap& heap) {
    ASSERT_LE(rep.size, rep.capacity);
    EXPECT_EQ(HLX::msvc::Data(rep)[rep.size], '\0');
    if (!HLX::msvc::OnHeap(rep)) {
        EXPECT_EQ(rep.capacity, 15u);
        EXPECT_EQ(HLX::msvc::Data(rep), reinterpret_cast<const char*>(rep.buffer));
        return;
    }
    const char* const text = HLX::msvc::Data(rep);
    if (rep.capacity + 1 < 4096) {
        ASSERT_TRUE(heap.Holds(text));
        EXPECT_EQ(heap.SizeOf(text), rep.capacity + 1);
        return;
    }
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(text) % 32, 0u);
    void* raw = nullptr;
    std::memcpy(&raw, text - 8, sizeof raw);
    ASSERT_TRUE(heap.Holds(raw));
    EXPECT_EQ(heap.SizeOf(raw), rep.capacity + 1 + 39);
    const std::uintptr_t distance =
        reinterpret_cast<std::uintptr_t>(text) - reinterpret_cast<std::uintptr_t>(raw);
    EXPECT_GE(distance, 8u);
    EXPECT_LE(distance, 39u);
}

TEST(MsvcString, EmptyStringIsSizeZeroCapacityFifteenZeroedBuffer) {
    const StringRep rep = Empty();
    EXPECT_EQ(rep.size, 0u);
    EXPECT_EQ(rep.capacity, 15u);
    for (const unsigned char byte : rep.buffer) {
        EXPECT_EQ(byte, 0);
    }
}

TEST(MsvcString, FreshStringsTakeCapacityFifteenOrLengthRoundedUp) {
    struct Case {
        std::size_t length;
        std::size_t capacity;
        std::size_t blockBytes;  // requested from the heap; 0 for none
    };
    const Case cases[] = {
        {0, 15, 0},
        {1, 15, 0},
        {15, 15, 0},
        {16, 31, 32},
        {31, 31, 32},
        {32, 47, 48},
        {4079, 4079, 4080},
        {4080, 4095, 4096 + 39},
        {4095, 4095, 4096 + 39},
        {4096, 4111, 4112 + 39},
        {70000, 70015, 70016 + 39},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        RecordingHeap heap;
        StringRep rep = Empty();
        const std::string text = Text(c.length);
        HLX::msvc::Assign(rep, text.data(), text.size(), heap);
        EXPECT_EQ(rep.size, c.length);
        EXPECT_EQ(rep.capacity, c.capacity);
        EXPECT_EQ(Held(rep), text);
        ExpectWellFormed(rep, heap);
        if (c.blockBytes == 0) {
            EXPECT_TRUE(heap.requests.empty());
        } else {
            EXPECT_EQ(heap.requests, std::vector<std::size_t>{c.blockBytes});
        }
        HLX::msvc::Release(rep, heap);
        EXPECT_EQ(heap.Live(), 0u);
        EXPECT_EQ(rep.size, 0u);
        EXPECT_EQ(rep.capacity, 15u);
    }
}

TEST(MsvcString, AssignmentsKeepTheBlockWhenTheyFitAndGrowByHalfOtherwise) {
    // Each step assigns `length` bytes to the string the previous steps left.
    struct Step {
        std::size_t length;
        std::size_t capacity;
        bool sameBlock;
    };
    const Step steps[] = {
        {20, 31, false},                           // fresh block: 20 | 15
        {3, 31, true},                             // fits: stays on the heap, even below 16
        {31, 31, true},                            // exactly the capacity
        {32, 47, false},                           // 32 | 15 = 47 beats 31 + 15 = 46
        {48, 70, false},                           // 47 + 23 = 70 beats 48 | 15 = 63
        {0, 70, true},                             // empty, still on the heap
        {4000, 4015, false},                       // 4000 | 15
        {4016, 6022, false},                       // 4015 + 2007: a big block
        {6022, 6022, true},  {9000, 9033, false},  // 6022 + 3011 = 9033 beats 9000 | 15 = 9007
    };
    RecordingHeap heap;
    StringRep rep = Empty();
    const char* previous = nullptr;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.length);
        const std::string text = Text(s.length);
        HLX::msvc::Assign(rep, text.data(), text.size(), heap);
        EXPECT_EQ(rep.capacity, s.capacity);
        EXPECT_EQ(Held(rep), text);
        EXPECT_EQ(HLX::msvc::Data(rep) == previous, s.sameBlock);
        ExpectWellFormed(rep, heap);
        EXPECT_EQ(heap.Live(), 1u);  // the old block went once the new one was filled
        previous = HLX::msvc::Data(rep);
    }
    HLX::msvc::Release(rep, heap);
    EXPECT_EQ(heap.Live(), 0u);
}

TEST(MsvcString, InlineStringsStayInlineUpToFifteen) {
    RecordingHeap heap;
    StringRep rep = Empty();
    for (const std::size_t n : {std::size_t{15}, std::size_t{0}, std::size_t{7}}) {
        const std::string text = Text(n);
        HLX::msvc::Assign(rep, text.data(), n, heap);
        EXPECT_FALSE(HLX::msvc::OnHeap(rep));
        EXPECT_EQ(Held(rep), text);
        ExpectWellFormed(rep, heap);
    }
    EXPECT_TRUE(heap.requests.empty());
}

TEST(MsvcString, RefusedAllocationLeavesEveryByteOfTheStringAsItWas) {
    // An inline and a heap string; small and big requests.
    for (const std::size_t held : {std::size_t{5}, std::size_t{40}, std::size_t{5000}}) {
        for (const std::size_t wanted : {std::size_t{100}, std::size_t{10000}}) {
            if (wanted <= held) {
                continue;
            }
            SCOPED_TRACE(std::to_string(held) + " -> " + std::to_string(wanted));
            RecordingHeap heap;
            StringRep rep = Empty();
            const std::string before = Text(held);
            HLX::msvc::Assign(rep, before.data(), before.size(), heap);
            StringRep snapshot;
            std::memcpy(&snapshot, &rep, sizeof rep);

            EmptyHeap empty;
            const std::string text = Text(wanted);
            EXPECT_THROW(HLX::msvc::Assign(rep, text.data(), text.size(), empty), std::bad_alloc);
            EXPECT_EQ(std::memcmp(&snapshot, &rep, sizeof rep), 0);
            EXPECT_EQ(Held(rep), before);
            ExpectWellFormed(rep, heap);
            HLX::msvc::Release(rep, heap);
        }
    }
}

TEST(MsvcString, ZeroLengthDoesNotReadThePointer) {
    RecordingHeap heap;
    StringRep rep = Empty();
    const std::string text = Text(30);
    HLX::msvc::Assign(rep, text.data(), text.size(), heap);
    HLX::msvc::Assign(rep, nullptr, 0, heap);
    EXPECT_EQ(rep.size, 0u);
    EXPECT_EQ(HLX::msvc::Data(rep)[0], '\0');
    HLX::msvc::Release(rep, heap);
}

TEST(MsvcString, AssigningPartOfItselfInPlaceKeepsTheBytes) {
    RecordingHeap heap;
    StringRep rep = Empty();
    const std::string text = Text(40);
    HLX::msvc::Assign(rep, text.data(), text.size(), heap);
    HLX::msvc::Assign(rep, HLX::msvc::Data(rep) + 10, 25, heap);
    EXPECT_EQ(Held(rep), text.substr(10, 25));
    HLX::msvc::Release(rep, heap);
}

// max_size() on x64 is 0x7FFF...FFFF (PTRDIFF_MAX): growth stops there, that
// length is still asked of the heap, and only longer ones are refused outright.
TEST(MsvcString, GrowthStopsAtMaxSize) {
    constexpr std::size_t kMax = 0x7FFFFFFFFFFFFFFFull;
    static_assert(HLX::msvc::kMaxSize == kMax);
    struct Case {
        std::size_t n;
        std::size_t old;
        std::size_t grown;
    };
    const Case cases[] = {
        {0x7FFFFFFFFFFFFFE0ull, 15, 0x7FFFFFFFFFFFFFEFull},  // n | 15, below the limit
        {0x7FFFFFFFFFFFFFF0ull, 15, kMax},                   // n | 15 is the limit itself
        {kMax, 15, kMax},
        {0x8000000000000000ull, 15, kMax},   // n | 15 past it
        {100, 0x5555555555555555ull, kMax},  // old + old / 2 is exactly the limit
        {100, 0x5555555555555556ull, kMax},  // ... and one past it
        {100, kMax - 1, kMax},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.n) + " over " + std::to_string(c.old));
        EXPECT_EQ(HLX::msvc::GrownCapacity(c.n, c.old), c.grown);
    }
}

// Out of memory for every request, remembering each.
struct RefusingHeap {
    void* Allocate(std::size_t bytes) {
        requests.push_back(bytes);
        return nullptr;
    }
    void Free(void*) { ADD_FAILURE() << "nothing to free"; }
    std::vector<std::size_t> requests;
};

TEST(MsvcString, LengthsUpToMaxSizeAreAskedOfTheHeapAndLongerOnesRefused) {
    struct Case {
        std::size_t n;
        bool tooLong;  // std::length_error before any request; else std::bad_alloc
    };
    const Case cases[] = {
        {0x7FFFFFFFFFFFFFFFull, false},
        {0x8000000000000000ull, true},
        {~std::size_t{0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        RefusingHeap heap;
        StringRep rep = Empty();
        const char byte = 'x';
        if (c.tooLong) {
            EXPECT_THROW(HLX::msvc::Assign(rep, &byte, c.n, heap), std::length_error);
            EXPECT_TRUE(heap.requests.empty());
        } else {
            EXPECT_THROW(HLX::msvc::Assign(rep, &byte, c.n, heap), std::bad_alloc);
            // Capacity max_size(), its terminator, and the big block's 39.
            EXPECT_EQ(heap.requests, std::vector<std::size_t>{0x8000000000000000ull + 39});
        }
        EXPECT_EQ(rep.size, 0u);
        EXPECT_EQ(rep.capacity, 15u);
    }
}

// A big block whose stored raw address is not 8 to 39 bytes before the text
// ends the process instead of being freed.
TEST(MsvcStringDeathTest, BigBlockWithAForeignRawAddressEndsTheProcess) {
    for (const std::size_t distance : {std::size_t{7}, std::size_t{40}}) {
        EXPECT_DEATH(
            {
                RecordingHeap heap;
                StringRep rep = Empty();
                const std::string text = Text(5000);
                HLX::msvc::Assign(rep, text.data(), text.size(), heap);
                char* const user = const_cast<char*>(HLX::msvc::Data(rep));
                char* const forged = user - distance;
                std::memcpy(user - 8, &forged, sizeof forged);
                HLX::msvc::Release(rep, heap);
            },
            "");
    }
}

// Random assignments against std::string: contents, invariants and, at the
// end, not one block left behind.
TEST(MsvcString, RandomAssignmentsMatchStdString) {
    std::mt19937 random(20240610u);
    const std::size_t lengths[] = {0, 1, 14, 15, 16, 17, 31, 32, 100, 4079, 4080, 4095, 4096, 9000};
    RecordingHeap heap;
    StringRep reps[3] = {Empty(), Empty(), Empty()};
    std::string model[3];
    for (int step = 0; step < 3000; ++step) {
        const std::size_t which = random() % 3;
        const std::size_t n = lengths[random() % std::size(lengths)] + random() % 3;
        std::string text(n, '\0');
        for (char& c : text) {
            c = static_cast<char>(random() % 4 == 0 ? 0 : random());
        }
        HLX::msvc::Assign(reps[which], text.data(), n, heap);
        model[which] = text;
        ASSERT_EQ(Held(reps[which]), model[which]) << "step " << step;
        ExpectWellFormed(reps[which], heap);
    }
    for (StringRep& rep : reps) {
        HLX::msvc::Release(rep, heap);
    }
    EXPECT_EQ(heap.Live(), 0u);
}

}  // namespace
