/*
 * Describes a numbered image sequence given by a path whose file name holds a single run of '#'
 * marks. Parse splits the name into prefix, digit count and suffix. It then scans the folder for
 * regular files of exactly that form and collects their frame numbers in sorted order. PathOf
 * builds the file name for a frame number, and FrameAt maps a time to the frame in effect at that
 * time.
 */
#include "aehost/ImageSequence.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace aehost {

namespace {

// The frame number of a file name of the sequence's form, or -1.
int FrameOf(const ImageSequence& s, const std::string& name) {
    // The digit field has a fixed width. With "img_####.png", "img_0012.png" matches as frame 12,
    // but "img_12.png" and "img_00012.png" do not.
    if (name.size() != s.prefix.size() + size_t(s.digits) + s.suffix.size()) return -1;
    if (name.compare(0, s.prefix.size(), s.prefix) != 0) return -1;
    if (name.compare(name.size() - s.suffix.size(), s.suffix.size(), s.suffix) != 0) return -1;
    int frame = 0;
    for (size_t i = s.prefix.size(); i < s.prefix.size() + size_t(s.digits); ++i) {
        if (name[i] < '0' || name[i] > '9') return -1;
        // Parse allows at most 9 digits, so the largest frame, 999999999, fits in an int.
        frame = frame * 10 + (name[i] - '0');
    }
    return frame;
}

}  // namespace

std::optional<ImageSequence> ImageSequence::Parse(const std::string& path) {
    const std::filesystem::path p(path);
    const std::string name = p.filename().string();
    const size_t first = name.find('#');
    if (first == std::string::npos) return std::nullopt;
    const size_t end = name.find_first_not_of('#', first);
    const size_t last = end == std::string::npos ? name.size() : end;
    // A second run of '#' in the name, or a run longer than 9 marks, means the path is not a
    // sequence.
    if (name.find('#', last) != std::string::npos || last - first > 9) return std::nullopt;
    ImageSequence s;
    s.folder = p.parent_path().string();
    // For example, "shot_###.exr" gives prefix "shot_", suffix ".exr" and 3 digits.
    s.prefix = name.substr(0, first), s.suffix = name.substr(last), s.digits = int(last - first);
    std::error_code error;
    // The error_code overloads mean an unreadable folder gives an empty frame list instead of
    // throwing. A bare file name is looked up in the current directory.
    for (const auto& entry : std::filesystem::directory_iterator(s.folder.empty() ? "." : s.folder, error)) {
        const int frame = entry.is_regular_file(error) ? FrameOf(s, entry.path().filename().string()) : -1;
        if (frame >= 0) s.frames.push_back(frame);
    }
    // FrameAt's binary search relies on this ascending order.
    std::sort(s.frames.begin(), s.frames.end());
    return s;
}

std::string ImageSequence::PathOf(int frame) const {
    std::string number = std::to_string(frame);
    // Numbers shorter than the width are zero-padded, so 7 with 3 digits gives "007". Wider
    // numbers are kept whole.
    if (int(number.size()) < digits) number.insert(0, size_t(digits) - number.size(), '0');
    return (std::filesystem::path(folder) / (prefix + number + suffix)).string();
}

int ImageSequence::FrameAt(const A_Time& time, double frameRate) const {
    if (frames.empty()) return -1;
    // Converts the time to a frame position: value/scale is seconds, times the rate. A zero scale
    // is taken as time 0.
    const double exact = time.scale != 0 ? double(time.value) * frameRate / double(time.scale) : 0.0;
    // The small epsilon keeps a time that falls exactly on a frame boundary, but computes as
    // slightly less, from flooring to the previous frame.
    const int wanted = int(std::floor(exact + 1e-9));
    const auto after = std::upper_bound(frames.begin(), frames.end(), wanted);
    // Holds the latest frame at or before the wanted one. With frames {10, 20}, wanted 15 gives 10
    // and wanted 25 gives 20. Before the first frame, the first frame is held, so wanted 5 gives
    // 10.
    return after == frames.begin() ? frames.front() : *(after - 1);
}

}  // namespace aehost
