#include "core/diagnostic_line.h"

#include <cstdio>

namespace HLX {

void WriteDiagnosticLine(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace HLX
