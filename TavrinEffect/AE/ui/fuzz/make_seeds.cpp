// Writes the fuzzer's first inputs: stored trees as our writer makes them, a container of two boxes and
// a circle, and a container nested in it.

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ui/DataContainer.h"
#include "ui/OX_UIGlobalData.h"
#include "ui/SimpleBox.h"
#include "ui/SimpleCircle.h"
#include "ui/UIClassFactory.h"

namespace {

void Save(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

template <class T>
T& AddChild(BasicDataFacilities& parent, uint64_t identifier, const OX_Rect& rect) {
    auto child = std::make_unique<T>(parent.GlobalData());
    T& ref = *child;
    ref.SetIdentifier(identifier);
    ref.SetRect(rect);
    parent.AddChild(std::move(child));
    return ref;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    OX_UIGlobalData globalData;
    DataContainer root(&globalData);
    root.SetIdentifier(1);
    root.SetRect(OX_Rect{0, 0, 200, 300});
    AddChild<SimpleBox>(root, 2, OX_Rect{10, 20, 60, 70});
    AddChild<SimpleCircle>(root, 3, OX_Rect{-1, 100, 150, 180}).SetVisible(false);
    Save(std::string(argv[1]) + "/container", WriteElementTree(root));
    AddChild<SimpleBox>(AddChild<DataContainer>(root, 4, OX_Rect{5, 5, 9, 9}), 5, OX_Rect{6, 6, 7, 7});
    Save(std::string(argv[1]) + "/nested", WriteElementTree(root));
    return 0;
}
