// Calendar dates written as text ("YYYYMMDD"), read as the local time of their midnight.
#pragma once

#include <ctime>
#include <string>

/// The local time that mktime gives for midnight of the date written as eight digits: year from the
/// first four characters, month from the next two, day from the two after (daylight saving left to the
/// system). Throws std::out_of_range for a text shorter than six characters and std::invalid_argument when
/// a field holds no number (a text of six or seven characters has no whole day).
std::time_t string2time(const std::string& text);
