// The shots as CSV (RFC 4180: CRLF line ends, fields with a comma, quote, CR
// or LF quoted, quotes doubled). One fixed header, so that every export of
// the service has the same columns: the shot's own fields, then one column
// per measurement under its message key, empty where the shot had none,
// then the seven flight figures (carryM … landingAngleDeg), empty for a
// shot without flight.
//
// Text fields come from whoever posted the message; one that starts with
// =, +, -, @, TAB or CR would run as a formula in a spreadsheet, so it gets a
// leading apostrophe. Numbers are written as they are.
#ifndef HLX_SERVICE_SHOTS_CSV_H
#define HLX_SERVICE_SHOTS_CSV_H

#include <optional>
#include <string>
#include <string_view>

#include "shot_store.h"

namespace hlx_service {

std::string CsvHeader();                     // with its CRLF
std::string CsvRow(const StoredShot& shot);  // with its CRLF

// One field as RFC 4180 writes it.
std::string CsvField(std::string_view text);

// A text field, guarded against formulas, then as CsvField.
std::string CsvText(std::string_view text);

// The pieces of a CSV export for HttpAnswer::stream: the header and the
// first page (read before the answer starts, so that a failing store still
// gets its 503), then one page of the store's at a time, then "".
class CsvExport {
  public:
    static constexpr int kPageSize = 500;

    // rows: the most rows to write, none for every shot that matches.
    // Throws StoreReadError when the first page cannot be read.
    CsvExport(ShotStore& store, ShotQuery query, std::optional<int> rows);

    // Throws StoreReadError when a later page cannot be read: the answer
    // has begun, and only a cut connection tells the client it is not whole.
    std::string Next();

  private:
    std::string Rows(const ShotPage& page);

    ShotStore& store_;
    ShotQuery query_;
    std::string first_;  // the header and the first page, until sent
    bool more_ = false;
    std::optional<int> left_;
};

}  // namespace hlx_service

#endif
