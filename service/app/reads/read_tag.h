// Entity tags of read answers, so that a client polling an answer that has
// not changed gets a 304 instead, decided without reading the store.
//
// A tag names what the answer shows: the store's change mark when the read
// began (a later commit changes it), the path and the decoded query, and
// whatever else the answer is drawn from (the bays file's order). It is
// weak: the same answer goes out gzip-coded or not, byte for byte apart.
#ifndef HLX_SERVICE_READ_TAG_H
#define HLX_SERVICE_READ_TAG_H

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace hlx_service {

// What a read's answer is drawn from.
struct ReadSource {
    std::uint64_t epoch = 0;  // this process's: a restart changes every tag
    std::uint64_t mark = 0;   // the store's change mark
    std::string_view path;
    const std::map<std::string, std::string>* query = nullptr;
    const std::vector<std::string>* extra = nullptr;  // may be null
};

// The tag as the ETag field carries it: W/"...".
std::string ReadTag(const ReadSource& source);

// What an If-None-Match value (a list of tags, or "*") says of an answer
// tagged `tag`, by the weak comparison: it names the tag, or only "*", which
// stands for any answer the target has now, so that it matches only once the
// answer is known to be there (a 200).
enum class TagMatch { kNone, kAny, kTag };
TagMatch MatchTag(std::string_view if_none_match, std::string_view tag);

}  // namespace hlx_service

#endif
