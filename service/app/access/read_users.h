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

    // "user:hash" lines; a trailing CR is dropped and blank lines and lines
    // that start with # are skipped.
    static Parsed FromText(std::string_view text);
    // Reads and parses the file; an unreadable file is an error too.
    static Parsed FromFile(const std::string& path);

    // True when the user is named and the password matches its hash. Costs a
    // bcrypt computation (up to a quarter of a second) whether or not the
    // user exists, so that the time does not tell which names are taken.
    bool Verify(std::string_view user, std::string_view password) const;

    std::size_t size() const { return hashes_.size(); }

  private:
    std::map<std::string, std::string, std::less<>> hashes_;  // user -> bcrypt hash
};

struct ReadUsers::Parsed {
    ReadUsers users;
    std::string error;  // "line N: why" (never a hash), empty when every line was read
};

}  // namespace hlx_service

#endif
