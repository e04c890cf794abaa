#include "body_layout.h"

#include <cstddef>

namespace hlx_tools {

namespace {

std::string At(const char* what, std::size_t offset) {
    return std::string("layout: ") + what + " at byte " + std::to_string(offset);
}

}  // namespace

std::string CheckBodyLayout(std::string_view body) {
    if (body.empty() || body.front() != '{') {
        return "layout: the body does not open with \"{\"";
    }
    if (body.back() != '}') {
        return "layout: the body does not end with \"}\"";
    }
    bool in_string = false;
    for (std::size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        if (in_string) {
            if (c == '\\') {
                ++i;  // the escaped character cannot end the string
            } else if (c == '"') {
                in_string = false;
            }
            continue;
        }
        switch (c) {
            case '"':
                in_string = true;
                break;
            case ',':
                if (i + 1 >= body.size() || body[i + 1] != '\n') {
                    return At("comma not followed by a line feed", i);
                }
                ++i;
                break;
            case '\n':
                return At("line feed not after a comma", i);
            case ' ':
            case '\t':
            case '\r':
                return At("white space outside a value", i);
            default:
                break;
        }
    }
    return {};
}

}  // namespace hlx_tools
