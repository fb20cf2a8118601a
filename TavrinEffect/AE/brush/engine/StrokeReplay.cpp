/*
 * Reads a text recording of pen samples, one line each with time, x, y and pressure, and replays
 * it through the stroke handler on a clock it drives itself. ParsePenRecording turns every
 * nonblank line into a pen sample and stops at the first bad line, naming its number. ReplayStroke
 * appends samples perCycle at a time and runs Rasterize after each batch, with the clock set to
 * the time of the last appended sample.
 */
#include "brush/StrokeReplay.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

namespace {

// strtod over a bounded copy of one line: the text is not zero-terminated.
bool ParseLine(const std::string& line, double (&values)[4]) {
    const char* p = line.c_str();
    for (double& v : values) {
        char* end = nullptr;
        v = std::strtod(p, &end);
        // A field strtod cannot read fails the line.
        if (end == p) return false;
        p = end;
    }
    while (*p == ' ' || *p == '\t' || *p == '\r') ++p;
    return *p == '\0';
}

OX_PointerSampleData PenSample(const double (&v)[4]) {
    OX_PointerSampleData s{};
    s.time = v[0];
    s.x = float(v[1]);
    s.y = float(v[2]);
    s.pressure = float(v[3]);
    // A zero or negative pressure is a released button.
    s.buttonDown = v[3] > 0;
    s.penValid = s.penFlag = true;
    return s;
}

}  // namespace

bool ParsePenRecording(std::string_view text, std::vector<OX_PointerSampleData>& samples,
                       std::string& error) {
    samples.clear();
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        const std::size_t eol = text.find('\n');
        const std::string line(text.substr(0, eol));
        // A last line without a newline is still read.
        text = eol == std::string_view::npos ? std::string_view{} : text.substr(eol + 1);
        ++lineNumber;
        // Blank lines are skipped but still counted, so error line numbers match the file.
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        double values[4];
        if (!ParseLine(line, values)) {
            error =
                "pen recording line " + std::to_string(lineNumber) + " does not hold time, x, y and pressure";
            return false;
        }
        samples.push_back(PenSample(values));
    }
    return true;
}

bool LoadPenRecording(const std::string& path, std::vector<OX_PointerSampleData>& samples,
                      std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open pen recording " + path;
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return ParsePenRecording(text.str(), samples, error);
}

void ReplayStroke(StrokeRasterizationHandler& handler, const std::vector<OX_PointerSampleData>& samples,
                  TavrinStrokeRenderData& renderData, int perCycle) {
    // Shared so the clock outlives this call inside the handler.
    auto now = std::make_shared<double>(samples.empty() ? 0.0 : double(samples.front().time));
    handler.SetClock([now] { return *now; });
    handler.BeginStroke(&renderData);
    // A perCycle below 1 becomes 1.
    perCycle = perCycle < 1 ? 1 : perCycle;
    for (std::size_t k = 0; k < samples.size();) {
        for (int j = 0; j < perCycle && k < samples.size(); ++j, ++k) {
            while (!handler.Grabber().Append(samples[k])) handler.Rasterize();
            *now = double(samples[k].time);
        }
        handler.Rasterize();
    }
    handler.EndStroke();
}
