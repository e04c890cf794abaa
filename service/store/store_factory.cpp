// OpenShotStore: picks the backend the --database text names.
#include <string>
#include <string_view>

#include "shot_store.h"
#include "sqlite_store.h"

namespace hlx_service {

std::unique_ptr<ShotStore> OpenShotStore(const std::string& database) {
    constexpr std::string_view kSqlite = "sqlite:";
    if (database.rfind(kSqlite, 0) == 0) {
        const std::string target = database.substr(kSqlite.size());
        if (target.empty()) {
            throw StoreOpenError("--database sqlite: needs a file path or :memory:");
        }
        return OpenSqliteShotStore(target);
    }
    throw StoreOpenError("--database " + database +
                         ": unknown store; give sqlite:PATH or sqlite::memory:");
}

}  // namespace hlx_service
