// A strict RFC 4180 reader for the tests: CRLF between records, a quoted
// field may hold commas, quotes (doubled) and line breaks. Anything else
// (a bare LF, a quote inside an unquoted field) is a failure of the writer.
#ifndef HLX_TESTS_SERVICE_CSV_READER_H
#define HLX_TESTS_SERVICE_CSV_READER_H

#include <stdexcept>
#include <string>
#include <vector>

namespace csv_reader {

using Record = std::vector<std::string>;

inline std::vector<Record> Read(const std::string& text) {
    std::vector<Record> records;
    Record record;
    std::string field;
    std::size_t i = 0;
    const auto fail = [&](const char* why) {
        throw std::runtime_error(std::string(why) + " at byte " + std::to_string(i));
    };
    while (i < text.size()) {
        if (text[i] == '"') {
            for (++i;; ++i) {
                if (i >= text.size()) {
                    fail("unclosed quote");
                }
                if (text[i] == '"') {
                    if (i + 1 < text.size() && text[i + 1] == '"') {
                        field += '"';
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += text[i];
            }
        } else {
            while (i < text.size() && text[i] != ',' && text[i] != '\r') {
                if (text[i] == '"' || text[i] == '\n') {
                    fail("quote or line feed in an unquoted field");
                }
                field += text[i++];
            }
        }
        record.push_back(std::move(field));
        field.clear();
        if (i < text.size() && text[i] == ',') {
            ++i;
            continue;
        }
        if (text.compare(i, 2, "\r\n") != 0) {
            fail("a record does not end in CRLF");
        }
        i += 2;
        records.push_back(std::move(record));
        record.clear();
    }
    return records;
}

}  // namespace csv_reader

#endif
