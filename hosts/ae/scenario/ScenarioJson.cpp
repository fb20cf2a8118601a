/*
 * Reads the members of a scenario's parameter object into ScenarioParam values, telling their kind
 * by JSON type: an object is a layer, a string is a choice, an array is a colour, and anything
 * else must be a number. It also escapes text for use as a script string literal.
 */
#include "ScenarioJson.h"

#include <cstdio>

#include "Scenario.h"
#include "ScenarioFields.h"

namespace aehost {

namespace {

constexpr char kEmptyParamName[] = "the parameter name is empty: give the parameter's name or its position";

ScenarioParam ReadParamValue(const Json& item, const std::string& field) {
    // Every kind starts from value 0 and empty colour, choice and layer; only the member that
    // matches the JSON type is filled.
    ScenarioParam param{field, std::string(item.Key()), 0, {}, {}, {}};
    if (item.Type() == JsonType::Object) {
        OnlyKeys(item, field, kLayerValueFields);
        param.layer =
            std::size_t(IntegerIn(Required(item, "layer", field), Join(field, "layer"), 0, kMaxSide));
    } else if (item.Type() == JsonType::String) {
        param.choice = std::string(item.String());
        if (param.choice.empty()) FailScenario(field, "empty choice");
    } else if (item.Type() == JsonType::Array) {
        if (item.Count() != 3 && item.Count() != 4)
            FailScenario(field, "a colour holds 3 or 4 numbers, r, g, b and a");
        for (int i = 0; i < item.Count(); ++i)
            param.color.push_back(IntegerIn(*item[i], Indexed(field, i), 0, 255));
    } else {
        RequireKind(item, JsonType::Number, field);
        param.value = item.Number();
    }
    return param;
}

}  // namespace

std::string ScriptString(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20 || u == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::vector<ScenarioParam> ReadParamValues(const Json& object, const std::string& field) {
    RequireKind(object, JsonType::Object, field);
    std::vector<ScenarioParam> params;
    for (int i = 0; i < object.Count(); ++i) {
        const Json& item = *object[i];
        // Group ends are the effect's unnamed parameters: an empty name would be taken for theirs.
        if (item.Key().empty()) FailScenario(field, kEmptyParamName);
        params.push_back(ReadParamValue(item, Join(field, item.Key())));
    }
    return params;
}

}  // namespace aehost
