// Who may read: the users of an htpasswd file, each with a bcrypt hash
// ($2y$ or $2b$, as `htpasswd -B` writes them). Only the hashes are kept.
#ifndef HLX_SERVICE_READ_USERS_H
#define HLX_SERVICE_READ_USERS_H

#include <map>
#include <string>
#include <string_view>

namespace hlx_service {

class ReadUsers {
  public:
    struct Parsed;
    struct Verdict;

    // "user:hash" lines; a trailing CR is dropped and blank lines and lines
    // that start with # are skipped.
    static Parsed FromText(std::string_view text);
    // Reads and parses the file; an unreadable file is an error too.
    static Parsed FromFile(const std::string& path);

    // Whether the user is named and the password matches its hash. Every
    // check costs a bcrypt computation (up to a quarter of a second), a name
    // the file does not hold one at the file's highest cost, so that the time
    // does not tell which names are taken.
    Verdict Verify(std::string_view user, std::string_view password) const;

    std::size_t size() const { return hashes_.size(); }

  private:
    std::map<std::string, std::string, std::less<>> hashes_;  // user -> bcrypt hash
    // "$2y$NN$" of the highest cost NN among the hashes: what a name the file
    // does not hold is checked at (htpasswd's default cost while none is).
    std::string nobody_setting_ = "$2y$05$";
};

struct ReadUsers::Verdict {
    bool matched = false;
    // The cost bcrypt ran at, read from what it computed (0 when nothing
    // was hashed): what the time of a check follows, shown without a clock.
    int cost = 0;
};

struct ReadUsers::Parsed {
    ReadUsers users;
    std::string error;  // "line N: why" (never a hash), empty when every line was read
};

}  // namespace hlx_service

#endif
