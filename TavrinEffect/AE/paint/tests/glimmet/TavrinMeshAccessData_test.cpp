#include "glimmet/TavrinMeshAccessData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <set>
#include <vector>

namespace {

constexpr int kLists = int(TavrinCandidateLists::kLists);

// The lists tell meshes and paths apart by address alone and never read them: bytes of one array, picked
// at random so that the addresses share hash buckets as unrelated ones do, stand in for them.
struct Key {
    const TavrinMesh* mesh;
    TavrinPolygonPath path;
};

class Keys {
  public:
    Keys() {
        std::vector<std::size_t> all(m_places.size());
        std::iota(all.begin(), all.end(), std::size_t(0));
        std::shuffle(all.begin(), all.end(), std::mt19937(5));
        m_picked.assign(all.begin(), all.begin() + 8 * kLists);
    }
    const TavrinMesh* Mesh(int i) const { return reinterpret_cast<const TavrinMesh*>(At(i)); }
    const TavrinMiniLUT* Node(int i) const { return reinterpret_cast<const TavrinMiniLUT*>(At(i)); }

  private:
    const char* At(int i) const { return &m_places[m_picked[std::size_t(i)]]; }
    std::vector<char> m_places = std::vector<char>(std::size_t(1) << 20);
    std::vector<std::size_t> m_picked;
};

// Asks for a key's list as the candidate search does; a list not kept comes back with its mesh cleared and
// is filed under the key by the caller. True when the key's own list was kept.
bool Kept(TavrinCandidateLists& lists, const Key& key, const TavrinCandidateCache*& list) {
    TavrinCandidateCache& found = lists.Slot(key.mesh, key.path);
    list = &found;
    if (found.mesh == key.mesh && found.path == key.path) return true;
    EXPECT_EQ(found.mesh, nullptr);
    found.mesh = key.mesh, found.path = key.path;
    return false;
}

// Asks for each key in turn; the lists handed out, and how many of them were kept.
std::vector<const TavrinCandidateCache*> Ask(TavrinCandidateLists& lists, const std::vector<Key>& keys,
                                             int& kept) {
    std::vector<const TavrinCandidateCache*> handed;
    kept = 0;
    for (const Key& key : keys) {
        const TavrinCandidateCache* list = nullptr;
        kept += Kept(lists, key, list) ? 1 : 0;
        handed.push_back(list);
    }
    return handed;
}

// kLists keys that differ in one part alone (the mesh, the own table's node or the material table's node),
// each first in [first, first + kLists).
std::vector<Key> KeysDifferingIn(const Keys& places, int part, int first) {
    std::vector<Key> keys;
    for (int i = first; i < first + kLists; ++i) {
        Key key{places.Mesh(0), {places.Node(1), places.Node(2)}};
        if (part == 0) key.mesh = places.Mesh(3 + i);
        if (part == 1) key.path.own = places.Node(3 + i);
        if (part == 2) key.path.material = places.Node(3 + i);
        keys.push_back(key);
    }
    return keys;
}

}  // namespace

TEST(TavrinCandidateLists, EachOfAsManyPathsAsItKeepsFindsItsOwnListAgain) {
    // Keys differing in one part only share hash buckets here and there: a list must never serve a key
    // that matches it in the other parts.
    const Keys places;
    for (const int part : {0, 1, 2}) {
        SCOPED_TRACE(part == 0 ? "meshes" : part == 1 ? "own nodes" : "material nodes");
        TavrinCandidateLists lists;
        std::vector<Key> keys = KeysDifferingIn(places, part, 0);
        int kept = 0;
        const std::vector<const TavrinCandidateCache*> first = Ask(lists, keys, kept);
        EXPECT_EQ(kept, 0);
        EXPECT_EQ(std::set(first.begin(), first.end()).size(), keys.size());
        // Met again in another order: every list is still kept, where it was.
        const std::vector<Key> reversed(keys.rbegin(), keys.rend());
        const std::vector<const TavrinCandidateCache*> again = Ask(lists, reversed, kept);
        EXPECT_EQ(kept, kLists);
        EXPECT_EQ(std::vector(again.rbegin(), again.rend()), first);
    }
}

TEST(TavrinCandidateLists, ANewPathReplacesTheListGatheredLongestAgo) {
    const Keys places;
    TavrinCandidateLists lists;
    const std::vector<Key> keys = KeysDifferingIn(places, 1, 0);
    int kept = 0;
    const std::vector<const TavrinCandidateCache*> first = Ask(lists, keys, kept);
    // Lists met again keep their age: the first key's list is still the oldest.
    Ask(lists, std::vector(keys.rbegin(), keys.rend()), kept);
    const std::vector<Key> later = KeysDifferingIn(places, 1, kLists);
    for (int i = 0; i < 3; ++i) {
        const TavrinCandidateCache* list = nullptr;
        EXPECT_FALSE(Kept(lists, later[std::size_t(i)], list));
        EXPECT_EQ(list, first[std::size_t(i)]) << i;
    }
    // The rest are kept; the first keys now replace the oldest lists, in turn.
    const std::vector<Key> rest(keys.begin() + 3, keys.end());
    EXPECT_EQ(Ask(lists, rest, kept), std::vector(first.begin() + 3, first.end()));
    EXPECT_EQ(kept, kLists - 3);
    const TavrinCandidateCache* list = nullptr;
    EXPECT_FALSE(Kept(lists, keys[0], list));
    EXPECT_EQ(list, first[3]);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(Kept(lists, later[std::size_t(i)], list)) << i;
}

TEST(TavrinCandidateLists, RoundsOfNewPathsLeaveTheNewestListsKept) {
    // Every list replaced over and over: the lists of the last kLists paths are still found, each where it
    // was handed out, and no older path's list is.
    const Keys places;
    TavrinCandidateLists lists;
    int kept = 0;
    std::vector<const TavrinCandidateCache*> handed;
    for (int round = 0; round < 6; ++round) {
        handed = Ask(lists, KeysDifferingIn(places, round % 3, round * kLists), kept);
        EXPECT_EQ(kept, 0) << round;
    }
    EXPECT_EQ(Ask(lists, KeysDifferingIn(places, 2, 5 * kLists), kept), handed);
    EXPECT_EQ(kept, kLists);
    Ask(lists, KeysDifferingIn(places, 1, 4 * kLists), kept);
    EXPECT_EQ(kept, 0);
}

// Points noted together leave the step that noting them one by one leaves: the last point that differs from
// the one before it settles it, and the next point is stepped to from the last.
TEST(TavrinCandidateLists, PointsNotedTogetherLeaveTheStepOfPointsNotedInTurn) {
    const double nan = std::nan("");
    const struct {
        const char* name;
        std::vector<double> x, y;
    } cases[] = {
        {"four apart", {1, 2, 4, 7}, {0, 0, 1, 1}},
        {"the last two the same", {1, 2, 4, 4}, {0, 0, 1, 1}},
        {"all the point noted before", {0.5, 0.5, 0.5}, {0.5, 0.5, 0.5}},
        {"the first one apart only", {3, 0.5, 0.5, 0.5}, {0, 0.5, 0.5, 0.5}},
        {"a point not a number", {1, nan, 2}, {0, 0, 0}},
        {"one", {9}, {2}},
        {"none", {}, {}},
    };
    const auto same = [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TavrinCandidateLists together, inTurn;
        together.NoteQuery(0.5, 0.5), inTurn.NoteQuery(0.5, 0.5);
        together.NoteQuery(0.25, 0.5), inTurn.NoteQuery(0.25, 0.5);
        together.NoteQuery(0.5, 0.5), inTurn.NoteQuery(0.5, 0.5);
        together.NoteQueries(c.x.data(), c.y.data(), int(c.x.size()));
        for (std::size_t i = 0; i < c.x.size(); ++i) inTurn.NoteQuery(c.x[i], c.y[i]);
        EXPECT_PRED2(same, together.step, inTurn.step);
        together.NoteQuery(100, 100), inTurn.NoteQuery(100, 100);
        EXPECT_PRED2(same, together.step, inTurn.step);
    }
}

TEST(TavrinPathReach, APointInDoublePrecisionIsHeldAsItsRoundedFloatsAre) {
    // Each axis's ends, a double a hair inside and outside each (they round onto the end), far away, NaN
    // and the infinities, on one axis at a time; the other axes sit inside. The unused fourth entries are
    // set so that they would refuse every point: they must not count.
    TavrinPathReach reach;
    const float lo[3] = {-0.25f, 0.1f, 3.0f}, hi[3] = {0.75f, 0.2f, 3.5f};
    for (int axis = 0; axis < 3; ++axis) reach.lo[axis] = lo[axis], reach.hi[axis] = hi[axis];
    reach.lo[3] = 1.0f, reach.hi[3] = 0.0f;
    for (int axis = 0; axis < 3; ++axis) {
        const double l = lo[axis], h = hi[axis];
        const double values[] = {l,
                                 std::nextafter(l, -HUGE_VAL),
                                 std::nextafter(l, HUGE_VAL),
                                 double(std::nextafter(lo[axis], -HUGE_VALF)),
                                 double(std::nextafter(lo[axis], HUGE_VALF)),
                                 h,
                                 std::nextafter(h, -HUGE_VAL),
                                 std::nextafter(h, HUGE_VAL),
                                 double(std::nextafter(hi[axis], -HUGE_VALF)),
                                 (l + h) / 2,
                                 -1e300,
                                 1e300,
                                 std::nan(""),
                                 HUGE_VAL,
                                 -HUGE_VAL};
        int held = 0;
        for (double value : values) {
            double point[3];
            for (int a = 0; a < 3; ++a) point[a] = a == axis ? value : (double(lo[a]) + double(hi[a])) / 2;
            const bool expected = reach.Holds(float(point[0]), float(point[1]), float(point[2]));
            EXPECT_EQ(reach.Holds(TavrinReachPoint(point[0], point[1], point[2])), expected)
                << "axis " << axis << " at " << value;
            held += expected ? 1 : 0;
        }
        // The low end and the two doubles that round onto it, the floats inside either end, the middle.
        EXPECT_EQ(held, 6) << "axis " << axis;
    }
}
