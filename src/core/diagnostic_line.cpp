#include "core/diagnostic_line.h"

#include <cstdio>
#include <string>

namespace HLX {

// One write per line, so that lines from calls on several threads never
// interleave.
void WriteDiagnosticLine(std::string_view text) {
    std::string line(text);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

}  // namespace HLX
