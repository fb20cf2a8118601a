#include "TavrinDateText.h"

#include <stdexcept>

std::time_t string2time(const std::string& text) {
    // The fields are cut first: a text shorter than six characters fails there, before any number is read.
    const std::string year = text.substr(0, 4);
    const std::string month = text.substr(4, 2);
    const std::string day = text.substr(6, 2);
    std::tm date{};
    date.tm_year = std::stoi(year) - 1900;
    date.tm_mon = std::stoi(month) - 1;
    date.tm_mday = std::stoi(day);
    date.tm_isdst = -1;  // the system decides whether daylight saving applies that day
    return std::mktime(&date);
}
