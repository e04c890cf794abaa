// The validation tokens the service accepts, read from the tokens file. Only
// their SHA-256 digests are kept, and a token is checked against every one
// in constant time, so neither the position of a mismatching byte nor a
// length tells an attacker anything.
#ifndef HLX_SERVICE_ACCEPTED_TOKENS_H
#define HLX_SERVICE_ACCEPTED_TOKENS_H

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace hlx_service {

class AcceptedTokens {
  public:
    using Digest = std::array<unsigned char, 32>;

    // One token a line, white space around it dropped (as an editor or
    // `echo` may leave it); blank lines are skipped.
    // Throws std::runtime_error (without any token in its text) when the file
    // cannot be read or holds no token.
    static AcceptedTokens FromFile(const std::string& path);
    static AcceptedTokens FromText(std::string_view text);

    bool Accepts(std::string_view token) const;
    std::size_t size() const { return digests_.size(); }

  private:
    std::vector<Digest> digests_;
};

}  // namespace hlx_service

#endif
