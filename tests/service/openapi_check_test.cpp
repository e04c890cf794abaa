// The check the end-to-end tests run on every answer: that it finds what
// is wrong, on a small document of its own and on the service's.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "service/openapi_check.h"

namespace {

using nlohmann::json;

// A small document that uses each keyword the check knows: a $ref to a schema and one to a
// response, a status with no content (304), a one-segment path parameter, a type given as a list
// with "null", and an annotation (format) that must be skipped.
const json kDocument = json::parse(R"({
  "paths": {
    "/things/{id}": {"get": {"responses": {
      "200": {"content": {"application/json": {"schema": {"$ref": "#/components/schemas/Thing"}}}},
      "304": {"description": "no body"},
      "404": {"$ref": "#/components/responses/Plain"}}}},
    "/": {"post": {"responses": {"200": {"description": "no body"}}}}
  },
  "components": {
    "responses": {"Plain": {"content": {"text/plain": {"schema": {"type": "string"}}}}},
    "schemas": {
      "Thing": {"type": "object", "additionalProperties": false, "required": ["id", "kind"],
        "properties": {
          "id": {"type": "integer", "minimum": 1},
          "kind": {"type": "string", "enum": ["a", "b"]},
          "name": {"type": ["string", "null"], "format": "anything"},
          "tags": {"type": "array", "items": {"type": "string"}},
          "size": {"oneOf": [{"$ref": "#/components/schemas/Size"}, {"type": "null"}]},
          "extra": {"type": "object", "additionalProperties": {"type": "number"}},
          "fixed": {"const": "x"}}},
      "Size": {"type": "object", "required": ["w"], "properties": {"w": {"type": "number", "maximum": 10}}}
    }
  }
})");

// Each body goes through a $ref to Thing, so resolving is part of every case.
TEST(OpenApiCheck, FindsWhatIsWrongWithABody) {
    const OpenApiCheck check(kDocument);
    const json thing = {{"$ref", "#/components/schemas/Thing"}};
    const struct {
        const char* body;
        // Matched as a substring of the problem text, so a case names only the part that tells it
        // apart.
        const char* problem;  // a part of the one problem found; null: none
    } cases[] = {
        {R"({"id":1,"kind":"a"})", nullptr},
        {R"({"id":2.0,"kind":"b","name":null,"tags":[],"size":{"w":3},"extra":{"k":1.5},"fixed":"x"})",
         nullptr},
        {R"({"id":"1","kind":"a"})", "body.id: \"1\" is not of type \"integer\""},
        {R"({"id":1.5,"kind":"a"})", "is not of type \"integer\""},
        {R"({"id":0,"kind":"a"})", "past its minimum"},
        {R"({"kind":"a"})", "lacks id"},
        {R"({"id":1,"kind":"c"})", "is not one of"},
        {R"({"id":1,"kind":"a","other":1})", "has other, which is not described"},
        {R"({"id":1,"kind":"a","name":3})", "body.name: 3 is not of type"},
        {R"({"id":1,"kind":"a","tags":["x",1]})", "body.tags[1]"},
        {R"({"id":1,"kind":"a","size":{"w":11}})", "fits 0 of its oneOf"},
        {R"({"id":1,"kind":"a","size":{}})", "fits 0 of its oneOf"},
        {R"({"id":1,"kind":"a","extra":{"k":"1"}})", "body.extra.k"},
        {R"({"id":1,"kind":"a","fixed":"y"})", "is not \"x\""},
        {R"([])", "is not of type \"object\""},
    };
    for (const auto& c : cases) {
        // "body" names the root; members join with a dot and items with brackets, giving names
        // such as body.extra.k and body.tags[1].
        const auto problems = check.SchemaProblems(json::parse(c.body), thing, "body");
        if (c.problem == nullptr) {
            // gtest streams the message only when the expectation fails, so front() is read only
            // when problems is non-empty.
            EXPECT_TRUE(problems.empty()) << c.body << ": " << problems.front();
        } else {
            // A faulty body must give exactly one problem: the {"w":11} and {} sizes report the
            // failed oneOf, not the inner fault too. ASSERT stops the test before front() is read
            // on an empty vector.
            ASSERT_EQ(problems.size(), 1u) << c.body;
            EXPECT_NE(problems.front().find(c.problem), std::string::npos)
                << c.body << ": " << problems.front();
        }
    }
}

// The target may carry a query or be in absolute form, and the media type is matched without case
// and without its parameters. A HEAD answer may have an empty body. A path or method the document
// lacks passes only with a refusal status (404, 405, 413), and a status without content must come
// without a body.
TEST(OpenApiCheck, FindsWhatIsWrongWithAnAnswer) {
    const OpenApiCheck check(kDocument);
    const std::string ok = R"({"id":1,"kind":"a"})";
    const struct {
        const char* method;
        const char* target;
        int status;
        const char* type;
        std::string body;
        // Unlike the body cases, an answer may have several problems; only the first is compared.
        const char* problem;  // null: none
    } cases[] = {
        {"GET", "/things/7?x=1", 200, "application/json; charset=utf-8", ok, nullptr},
        {"GET", "http://host/things/7", 200, "Application/JSON", ok, nullptr},
        {"HEAD", "/things/7", 200, "application/json", "", nullptr},
        {"GET", "/things/7", 304, "", "", nullptr},
        {"GET", "/things/x", 404, "text/plain; charset=utf-8", "no thing\n", nullptr},
        {"POST", "/", 200, "", "", nullptr},
        // Not described, so not served: 404, or the front's own refusals.
        {"GET", "/nothing", 404, "text/plain", "not found\n", nullptr},
        {"GET", "/things/", 404, "text/plain", "", nullptr},
        {"GET", "/things/7/more", 413, "text/plain", "", nullptr},
        {"GET", "/nothing", 200, "text/plain", "", "the path is served but not described"},
        {"GET", "/things//", 200, "text/plain", "", "the path is served but not described"},
        {"PUT", "/things/7", 405, "text/plain", "", nullptr},
        {"PUT", "/things/7", 200, "", "", "the method is served but not described"},
        {"GET", "/things/7", 500, "text/plain", "", "the status is not described"},
        {"GET", "/things/7", 200, "text/html", "<p>", "the media type text/html is not described"},
        {"GET", "/things/7", 200, "application/json", "{", "the body is not JSON"},
        {"GET", "/things/7", 200, "application/json", "{}", "lacks id"},
        {"GET", "/things/7", 304, "text/plain", "x", "a body the document does not describe"},
        {"POST", "/", 200, "", "stored", "a body the document does not describe"},
    };
    for (const auto& c : cases) {
        // c.body is a std::string, so the empty bodies of HEAD, 304 and POST are passed as "".
        const auto problems = check.Problems(c.method, c.target, c.status, c.type, c.body);
        const std::string what = std::string(c.method) + " " + c.target;
        if (c.problem == nullptr) {
            EXPECT_TRUE(problems.empty()) << what << ": " << problems.front();
        } else {
            ASSERT_FALSE(problems.empty()) << what;
            EXPECT_NE(problems.front().find(c.problem), std::string::npos)
                << what << ": " << problems.front();
        }
    }
}

// An unknown keyword (pattern) or a $ref outside this document throws instead of yielding a
// problem, so a schema the check cannot fully read fails loudly rather than passing.
TEST(OpenApiCheck, RefusesAKeywordItCannotCheckAndAReferenceOutOfTheDocument) {
    const OpenApiCheck check(kDocument);
    EXPECT_THROW(check.SchemaProblems("ab", json{{"type", "string"}, {"pattern", "^a"}}, "v"),
                 std::invalid_argument);
    EXPECT_THROW(check.SchemaProblems(1, json{{"$ref", "other.json#/x"}}, "v"),
                 std::invalid_argument);
}

// Every schema of the service's description uses keywords the check knows:
// each is checked against a value of every type, so that every keyword is
// met at least once.
TEST(OpenApiCheck, KnowsEveryKeywordOfTheServicesDescription) {
    // HLX_OPENAPI_DOC is the path of the service's description.
    const OpenApiCheck check = OpenApiCheck::FromFile(HLX_OPENAPI_DOC);
    for (const auto& [name, schema] : check.document().at("components").at("schemas").items()) {
        // One value of each JSON type, with the integer and fractional numbers apart, so that each
        // branch of a type or oneOf is taken for some value.
        for (const json& value : {json(nullptr), json(true), json(1), json(1.5), json("x"),
                                  json::array({1}), json::object()}) {
            // The problems found are ignored: only a throw, meaning a keyword the check does not
            // know, fails here.
            EXPECT_NO_THROW(check.SchemaProblems(value, schema, name)) << name;
        }
    }
}

}  // namespace
