#include <gtest/gtest.h>

#include "base/no_destructor.h"

namespace {

struct Probe {
    explicit Probe(int* destroyed, int value) : destroyed_(destroyed), value_(value) {}
    ~Probe() { ++*destroyed_; }
    int* destroyed_;
    int value_;
};

TEST(NoDestructor, BuildsInPlaceAndNeverDestroys) {
    int destroyed = 0;
    {
        HLX::NoDestructor<Probe> holder(&destroyed, 42);
        EXPECT_EQ(holder.get().value_, 42);
        holder.get().value_ = 7;
        EXPECT_EQ(holder.get().value_, 7);
    }
    EXPECT_EQ(destroyed, 0);
}

TEST(NoDestructor, DestroyRunsTheDestructorOnceOnly) {
    int destroyed = 0;
    {
        HLX::NoDestructor<Probe> holder(&destroyed, 42);
        holder.Destroy();
        EXPECT_EQ(destroyed, 1);
        holder.Destroy();
        EXPECT_EQ(destroyed, 1);
    }
    EXPECT_EQ(destroyed, 1);
}

}  // namespace
