/*
 * Parameter access for tests: reads come from two maps keyed by position, and each Set both
 * updates the value map and appends to a write log, so a test can check which parameters were
 * written and in what order.
 */
#pragma once

#include <map>
#include <utility>
#include <vector>

#include "ui/TavrinPortData.h"

// Parameters held in a map; every write is logged in order.
class FakeParams : public TavrinParamAccess {
  public:
    // std::map::operator[] inserts a zero value for an unset position, so reading a parameter
    // never set gives 0 and adds that key.
    double Get(std::int32_t position) override { return values[position]; }
    OX_RGBA GetColor(std::int32_t position) override { return colours[position]; }
    void Set(std::int32_t position, double value) override {
        values[position] = value;
        writes.emplace_back(position, value);
    }

    std::map<std::int32_t, double> values;
    std::map<std::int32_t, OX_RGBA> colours;
    std::vector<std::pair<std::int32_t, double>> writes;
};
