#include "dbk/text/CaseFold.h"

#include <algorithm>
#include <iterator>

namespace dbk {

namespace {

// Code points first to last, stepping by stride, fold to themselves plus delta.
struct FoldRow {
    int32_t first, last, stride, delta;
};

constexpr FoldRow kFoldRows[] = {
#include "dbk/text/CaseFoldTable.inc"
};

}  // namespace

int32_t SimpleCaseFold(int32_t code) {
    const auto after = std::upper_bound(std::begin(kFoldRows), std::end(kFoldRows), code,
                                        [](int32_t c, const FoldRow& row) { return c < row.first; });
    if (after == std::begin(kFoldRows)) return code;
    const FoldRow& row = *std::prev(after);
    return code <= row.last && (code - row.first) % row.stride == 0 ? code + row.delta : code;
}

}  // namespace dbk
