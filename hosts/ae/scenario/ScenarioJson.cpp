#include "ScenarioJson.h"

#include <cmath>
#include <sstream>

#include "Scenario.h"

namespace aehost {

namespace {

const char* KindName(OXLD_JsonType type) {
    switch (type) {
        case OXLD_JsonType::Object:
            return "an object";
        case OXLD_JsonType::Array:
            return "an array";
        case OXLD_JsonType::String:
            return "a text";
        case OXLD_JsonType::Number:
            return "a number";
        default:
            return "nothing";
    }
}

}  // namespace

std::string Join(const std::string& field, std::string_view key) {
    return field.empty() ? std::string(key) : field + "." + std::string(key);
}

void RequireKind(const Json& item, OXLD_JsonType type, const std::string& field) {
    if (item.Type() != type)
        FailScenario(field, std::string("must be ") + KindName(type) + ", not " + KindName(item.Type()));
}

// Members are looked up by their exact key (the reader's own look-up walks dotted keys).
const Json* Member(const Json& object, std::string_view key) {
    for (int i = 0; i < object.Count(); ++i)
        if (const Json* child = object[i]; child != nullptr && child->Key() == key) return child;
    return nullptr;
}

const Json& Required(const Json& object, std::string_view key, const std::string& field) {
    const Json* member = Member(object, key);
    if (member == nullptr) FailScenario(Join(field, key), "missing");
    return *member;
}

void OnlyKeys(const Json& object, const std::string& field, std::initializer_list<std::string_view> keys) {
    for (int i = 0; i < object.Count(); ++i) {
        const std::string_view key = object[i]->Key();
        bool known = false;
        for (std::string_view k : keys) known = known || k == key;
        if (!known) FailScenario(Join(field, key), "unknown field");
    }
}

std::string Indexed(const std::string& field, int index) {
    return field + "[" + std::to_string(index) + "]";
}

double NumberIn(const Json& item, const std::string& field, double low, double high) {
    RequireKind(item, OXLD_JsonType::Number, field);
    const double v = item.Number();
    if (!std::isfinite(v) || v < low || v > high) {
        std::ostringstream text;
        text << v << " is outside " << low << " to " << high;
        FailScenario(field, text.str());
    }
    return v;
}

int IntegerIn(const Json& item, const std::string& field, int low, int high) {
    const double v = NumberIn(item, field, low, high);
    if (v != std::floor(v)) FailScenario(field, "must be a whole number");
    return int(v);
}

namespace {

ScenarioParam ReadParamValue(const Json& item, const std::string& field) {
    ScenarioParam param{field, std::string(item.Key()), 0, {}, {}, {}};
    if (item.Type() == OXLD_JsonType::Object) {
        OnlyKeys(item, field, {"layer"});
        param.layer =
            std::size_t(IntegerIn(Required(item, "layer", field), Join(field, "layer"), 0, kMaxSide));
    } else if (item.Type() == OXLD_JsonType::String) {
        param.choice = std::string(item.String());
        if (param.choice.empty()) FailScenario(field, "empty choice");
    } else if (item.Type() == OXLD_JsonType::Array) {
        if (item.Count() != 3 && item.Count() != 4)
            FailScenario(field, "a colour holds 3 or 4 numbers, r, g, b and a");
        for (int i = 0; i < item.Count(); ++i)
            param.color.push_back(IntegerIn(*item[i], Indexed(field, i), 0, 255));
    } else {
        RequireKind(item, OXLD_JsonType::Number, field);
        param.value = item.Number();
    }
    return param;
}

}  // namespace

std::vector<ScenarioParam> ReadParamValues(const Json& object, const std::string& field) {
    RequireKind(object, OXLD_JsonType::Object, field);
    std::vector<ScenarioParam> params;
    for (int i = 0; i < object.Count(); ++i) {
        const Json& item = *object[i];
        params.push_back(ReadParamValue(item, Join(field, item.Key())));
    }
    return params;
}

}  // namespace aehost
