#include "flat_object_reader.h"

#include <cstddef>
#include <nlohmann/json.hpp>

#include "printable.h"

namespace hlx_tools {

namespace {

using Json = nlohmann::json;

// Collects the members of the outermost object. A member whose value is an
// object or an array is kept as a non-string member; what it holds is skipped.
class FlatObjectSax final : public Json::json_sax_t {
  public:
    explicit FlatObjectSax(FlatObject& out) : out_(out) {}

    bool null() override { return Scalar(); }
    bool boolean(bool) override { return Scalar(); }
    bool number_integer(Json::number_integer_t) override { return Scalar(); }
    bool number_unsigned(Json::number_unsigned_t) override { return Scalar(); }
    bool number_float(Json::number_float_t, const std::string&) override { return Scalar(); }
    bool binary(Json::binary_t&) override { return Scalar(); }

    bool string(std::string& value) override {
        if (!Scalar()) {
            return false;
        }
        if (depth_ == 1) {
            out_.members.back().value = std::move(value);
            out_.members.back().is_string = true;
        }
        return true;
    }

    bool key(std::string& key) override {
        if (depth_ == 1) {
            out_.members.push_back(FlatMember{std::move(key), {}, false});
        }
        return true;
    }

    bool start_object(std::size_t) override { return Open(true); }
    bool start_array(std::size_t) override { return Open(false); }
    bool end_object() override { return Close(); }
    bool end_array() override { return Close(); }

    bool parse_error(std::size_t, const std::string&,
                     const nlohmann::detail::exception& ex) override {
        // The message quotes the body as it came: bytes that are not UTF-8
        // would make the reason itself invalid.
        out_.error = "not JSON: " + Escaped(Plain(ex.what()));
        return false;
    }

  private:
    // A value outside any container means the body is no object at all.
    bool Scalar() {
        if (depth_ == 0) {
            out_.error = "not a JSON object";
            return false;
        }
        return true;
    }

    bool Open(bool is_object) {
        if (depth_ == 0 && !is_object) {
            out_.error = "not a JSON object";
            return false;
        }
        ++depth_;
        return true;
    }

    bool Close() {
        --depth_;
        return true;
    }

    // Drops the "[json.exception.parse_error.101] " tag from the message.
    static std::string Plain(const char* what) {
        std::string text = what;
        const auto tag_end = text.find("] ");
        return text.rfind("[json.exception.", 0) == 0 && tag_end != std::string::npos
                   ? text.substr(tag_end + 2)
                   : text;
    }

    FlatObject& out_;
    int depth_ = 0;
};

}  // namespace

FlatObject ReadFlatObject(std::string_view body) {
    FlatObject result;
    FlatObjectSax sax(result);
    Json::sax_parse(body.begin(), body.end(), &sax);
    return result;
}

}  // namespace hlx_tools
