// What the fuzz targets share: a property check that ends the run on the
// first input that breaks it, so that libFuzzer keeps that input.
#ifndef HLX_FUZZ_FUZZ_CHECK_H
#define HLX_FUZZ_FUZZ_CHECK_H

#include <cstdio>
#include <cstdlib>

namespace hlx_fuzz {

inline void Require(bool holds, const char* property) {
    if (!holds) {
        std::fprintf(stderr, "property broken: %s\n", property);
        std::abort();
    }
}

}  // namespace hlx_fuzz

#endif
