#include "service/openapi_check.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <stdexcept>

using nlohmann::json;

namespace {

// Statuses the front answers itself before any path is looked at: a
// request it cannot take.
constexpr int kFrontRefusals[] = {400, 408, 411, 413, 415, 505};

bool IsFrontRefusal(int status) {
    return std::find(std::begin(kFrontRefusals), std::end(kFrontRefusals), status) !=
           std::end(kFrontRefusals);
}

std::vector<std::string> Segments(const std::string& path) {
    std::vector<std::string> segments;
    std::size_t start = 0;
    while (start < path.size() && path[start] == '/') {
        const std::size_t end = path.find('/', start + 1);
        segments.push_back(
            path.substr(start + 1, end == std::string::npos ? end : end - start - 1));
        start = end;
    }
    return segments;
}

bool IsParameter(const std::string& segment) {
    return segment.size() > 2 && segment.front() == '{' && segment.back() == '}';
}

// The media type alone: no parameters, lower case.
std::string MediaType(std::string type) {
    type = type.substr(0, type.find(';'));
    type.erase(type.find_last_not_of(" \t") + 1);
    std::transform(type.begin(), type.end(), type.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return type;
}

// The path of a target in origin or absolute form, without its query.
std::string PathOfTarget(std::string target) {
    target = target.substr(0, target.find('?'));
    if (target.rfind("http://", 0) == 0 || target.rfind("https://", 0) == 0) {
        const std::size_t slash = target.find('/', target.find("://") + 3);
        target = slash == std::string::npos ? "/" : target.substr(slash);
    }
    return target;
}

bool HasType(const json& value, const std::string& type) {
    if (type == "null")
        return value.is_null();
    if (type == "boolean")
        return value.is_boolean();
    if (type == "string")
        return value.is_string();
    if (type == "object")
        return value.is_object();
    if (type == "array")
        return value.is_array();
    if (type == "number")
        return value.is_number();
    if (type == "integer") {
        return value.is_number_integer() ||
               (value.is_number_float() && std::floor(value.get<double>()) == value.get<double>());
    }
    throw std::invalid_argument("the document names an unknown type " + type);
}

const char* const kAnnotations[] = {"description", "format", "default", "title", "examples"};

}  // namespace

OpenApiCheck::OpenApiCheck(json document) : document_(std::move(document)) {}

OpenApiCheck OpenApiCheck::FromFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    return OpenApiCheck(json::parse(in));
}

std::optional<std::string> OpenApiCheck::PathOf(const std::string& path) const {
    const std::vector<std::string> got = Segments(path);
    if (got.empty()) {
        return std::nullopt;
    }
    for (const auto& [name, item] : document_.at("paths").items()) {
        const std::vector<std::string> want = Segments(name);
        if (want.size() != got.size()) {
            continue;
        }
        bool same = true;
        for (std::size_t i = 0; i < want.size() && same; ++i) {
            same = IsParameter(want[i]) ? !got[i].empty() : want[i] == got[i];
        }
        if (same) {
            return name;
        }
    }
    return std::nullopt;
}

const json& OpenApiCheck::Resolved(const json& object) const {
    if (!object.is_object() || !object.contains("$ref")) {
        return object;
    }
    const std::string ref = object.at("$ref").get<std::string>();
    if (ref.rfind("#/", 0) != 0) {
        throw std::invalid_argument("a $ref outside the document: " + ref);
    }
    return Resolved(document_.at(json::json_pointer(ref.substr(1))));
}

std::vector<std::string> OpenApiCheck::Problems(const std::string& method,
                                                const std::string& target, int status,
                                                const std::string& content_type,
                                                const std::string& body) const {
    const std::string path = PathOfTarget(target);
    const std::string what = method + " " + target + " -> " + std::to_string(status);
    const std::optional<std::string> named = PathOf(path);
    if (!named) {
        if (status == 404 || IsFrontRefusal(status)) {
            return {};
        }
        return {what + ": the path is served but not described"};
    }
    // HEAD answers as GET, without the body.
    std::string operation = method == "HEAD" ? "get" : method;
    std::transform(operation.begin(), operation.end(), operation.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const json& item = document_.at("paths").at(*named);
    if (!item.contains(operation)) {
        if (status == 405 || status == 501 || status == 404 || IsFrontRefusal(status)) {
            return {};
        }
        return {what + ": the method is served but not described"};
    }
    const json& responses = item.at(operation).at("responses");
    if (!responses.contains(std::to_string(status))) {
        return {what + ": the status is not described"};
    }
    const json& response = Resolved(responses.at(std::to_string(status)));
    if (!response.contains("content")) {
        if (!body.empty() || !content_type.empty()) {
            return {what + ": the answer has a body the document does not describe"};
        }
        return {};
    }
    const std::string type = MediaType(content_type);
    const json& content = response.at("content");
    if (!content.contains(type)) {
        return {what + ": the media type " + type + " is not described"};
    }
    if (type != "application/json" || method == "HEAD") {
        return {};
    }
    const json parsed = json::parse(body, nullptr, false);
    if (parsed.is_discarded()) {
        return {what + ": the body is not JSON"};
    }
    return SchemaProblems(parsed, content.at(type).at("schema"), what + " body");
}

std::vector<std::string> OpenApiCheck::SchemaProblems(const json& value, const json& schema,
                                                      const std::string& where) const {
    std::vector<std::string> problems;
    Check(value, schema, where, problems);
    return problems;
}

void OpenApiCheck::Check(const json& value, const json& schema_or_ref, const std::string& where,
                         std::vector<std::string>& problems) const {
    const json& schema = Resolved(schema_or_ref);
    for (const auto& [keyword, rule] : schema.items()) {
        if (std::find(std::begin(kAnnotations), std::end(kAnnotations), keyword) !=
            std::end(kAnnotations)) {
            continue;
        }
        if (keyword == "type") {
            const json types = rule.is_array() ? rule : json::array({rule});
            if (std::none_of(types.begin(), types.end(),
                             [&](const json& type) { return HasType(value, type); })) {
                problems.push_back(where + ": " + value.dump() + " is not of type " + rule.dump());
                return;  // the other keywords would only repeat it
            }
        } else if (keyword == "properties") {
            for (const auto& [name, property] : rule.items()) {
                if (value.is_object() && value.contains(name)) {
                    Check(value.at(name), property, where + "." + name, problems);
                }
            }
        } else if (keyword == "required") {
            for (const json& name : rule) {
                if (value.is_object() && !value.contains(name.get<std::string>())) {
                    problems.push_back(where + ": lacks " + name.get<std::string>());
                }
            }
        } else if (keyword == "additionalProperties") {
            if (!value.is_object()) {
                continue;
            }
            const json& named = schema.value("properties", json::object());
            for (const auto& [name, member] : value.items()) {
                if (named.contains(name)) {
                    continue;
                }
                if (rule.is_boolean()) {
                    if (!rule.get<bool>()) {
                        problems.push_back(where + ": has " + name + ", which is not described");
                    }
                } else {
                    Check(member, rule, where + "." + name, problems);
                }
            }
        } else if (keyword == "items") {
            if (value.is_array()) {
                for (std::size_t i = 0; i < value.size(); ++i) {
                    Check(value[i], rule, where + "[" + std::to_string(i) + "]", problems);
                }
            }
        } else if (keyword == "enum") {
            if (std::find(rule.begin(), rule.end(), value) == rule.end()) {
                problems.push_back(where + ": " + value.dump() + " is not one of " + rule.dump());
            }
        } else if (keyword == "const") {
            if (value != rule) {
                problems.push_back(where + ": " + value.dump() + " is not " + rule.dump());
            }
        } else if (keyword == "oneOf" || keyword == "anyOf") {
            std::size_t fits = 0;
            for (const json& option : rule) {
                fits += SchemaProblems(value, option, where).empty() ? 1 : 0;
            }
            if (fits == 0 || (keyword == "oneOf" && fits > 1)) {
                problems.push_back(where + ": " + value.dump() + " fits " + std::to_string(fits) +
                                   " of its " + keyword);
            }
        } else if (keyword == "minimum" || keyword == "maximum") {
            if (value.is_number() &&
                (keyword == "minimum" ? value.get<double>() < rule.get<double>()
                                      : value.get<double>() > rule.get<double>())) {
                problems.push_back(where + ": " + value.dump() + " is past its " + keyword + " " +
                                   rule.dump());
            }
        } else {
            throw std::invalid_argument(where + ": the check does not know the keyword " + keyword);
        }
    }
}
