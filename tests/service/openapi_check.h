// Checks the service's answers against its OpenAPI description: the path is
// one the document names, the status one it lists for the operation, the
// media type one it gives, and a JSON body valid under its schema. The
// schema check knows the keywords the document uses (type, properties,
// required, additionalProperties, items, enum, const, oneOf, anyOf,
// minimum, maximum, $ref into the document) and refuses any other, so that
// nothing in the document goes unchecked; annotations (description,
// format, default) are skipped.
#ifndef HLX_TESTS_SERVICE_OPENAPI_CHECK_H
#define HLX_TESTS_SERVICE_OPENAPI_CHECK_H

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

class OpenApiCheck {
  public:
    explicit OpenApiCheck(nlohmann::json document);
    static OpenApiCheck FromFile(const std::string& path);

    // The document's path that a request path matches, a `{name}` standing
    // for one segment; none when it names none.
    std::optional<std::string> PathOf(const std::string& path) const;

    // What is wrong with this answer by the document; empty when nothing.
    // target as sent: a path with its query, or in absolute form.
    std::vector<std::string> Problems(const std::string& method, const std::string& target,
                                      int status, const std::string& content_type,
                                      const std::string& body) const;

    // What is wrong with value under schema; `where` names the value in the
    // texts.
    std::vector<std::string> SchemaProblems(const nlohmann::json& value,
                                            const nlohmann::json& schema,
                                            const std::string& where) const;

    const nlohmann::json& document() const { return document_; }

  private:
    // The object a {"$ref": "#/..."} names, or the object itself.
    const nlohmann::json& Resolved(const nlohmann::json& object) const;
    void Check(const nlohmann::json& value, const nlohmann::json& schema, const std::string& where,
               std::vector<std::string>& problems) const;

    nlohmann::json document_;
};

#endif
