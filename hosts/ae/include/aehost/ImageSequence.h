// Footage that is an image sequence: a run of '#' in the file name stands for the frame number, padded with
// zeros to the run's width ("uv_####.exr" is "uv_0007.exr" at frame 7). Frames are the files of that form
// in the folder; a time between or beyond them shows the nearest frame at or before it (the first frame
// before the first).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ae/AE_Types.h"

namespace aehost {

struct ImageSequence {
    std::string folder;
    std::string prefix;  ///< the file name before the run of '#'
    std::string suffix;  ///< after it
    int digits = 0;
    std::vector<int> frames;  ///< the frame numbers found, ascending

    /// The sequence a path names, with the frames found in its folder; nullopt when the file name has no
    /// run of '#'. A name with two runs is not a sequence either (the first run would be ambiguous).
    static std::optional<ImageSequence> Parse(const std::string& path);
    std::string PathOf(int frame) const;
    /// The frame shown at a time, at frameRate frames a second; -1 when the sequence has no frames.
    int FrameAt(const A_Time& time, double frameRate) const;
};

}  // namespace aehost
