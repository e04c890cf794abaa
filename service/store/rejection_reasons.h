// A refusal's reasons as the stores keep them: one JSON array of strings, so
// that each reason stays whole whatever it holds.
#ifndef HLX_SERVICE_REJECTION_REASONS_H
#define HLX_SERVICE_REJECTION_REASONS_H

#include <string>
#include <vector>

namespace hlx_service {

std::string ReasonsJson(const std::vector<std::string>& reasons);

// The strings of the array; nothing for text that is not one.
std::vector<std::string> ReasonsFromJson(const std::string& json);

}  // namespace hlx_service

#endif
