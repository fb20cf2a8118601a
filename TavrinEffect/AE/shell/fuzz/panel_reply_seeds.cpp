// Writes the fuzzer's first inputs: replies as the brush palette panel gives them, built from the
// effect's own table of the panel's keys: a whole reply of every key at its reply default (numbers as
// text, as the panel sends them), the main keys alone (a partial reply), and a parametric brush.

#include <fstream>
#include <string>

#include "PanelReply.h"

using namespace tavrin;

namespace {

std::string WholeReply() {
    std::string text = R"({"Main_Filename": "/brushes/round (soft), 2.png", "Main_Opacity": "80",)"
                       R"( "Main_Flow": 55.5, "Main_ShowBrushInCursor": "1")";
    for (BrushValue value : kBrushReplyOrder) {
        const BrushValueRow& row = BrushValueRowOf(value);
        text += ", \"" + std::string(row.key) + "\": \"" + std::to_string(row.replyDefault) + "\"";
    }
    return text + "}";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::string folder = argv[1];
    std::ofstream(folder + "/whole.json", std::ios::binary) << WholeReply();
    std::ofstream(folder + "/partial.json", std::ios::binary)
        << R"({"Main_Opacity": 40, "Main_Flow": "100", "Main_Filename": "00default"})";
    std::ofstream(folder + "/parametric.json", std::ios::binary)
        << R"({"Main_Filename": "tip.png", "Hidden_Parametric": "1", "BrushTipShape_Parametric": 1,)"
           R"( "BrushTipShape_Size": "12px", "ShapeDynamics_SizeControl": "Pen Pressure"})";
    return 0;
}
