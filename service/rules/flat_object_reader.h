// Reads a JSON body that should be one object of named values, keeping every
// member in the order it stands, repeated keys included (a DOM parser would
// fold repeats into one).
#ifndef HLX_TOOLS_FLAT_OBJECT_READER_H
#define HLX_TOOLS_FLAT_OBJECT_READER_H

#include <string>
#include <string_view>
#include <vector>

namespace hlx_tools {

struct FlatMember {
    std::string key;
    std::string value;  // the decoded text when is_string
    bool is_string = false;
};

struct FlatObject {
    std::vector<FlatMember> members;
    std::string error;  // why the body is not a JSON object; empty when it is
};

FlatObject ReadFlatObject(std::string_view body);

}  // namespace hlx_tools

#endif
