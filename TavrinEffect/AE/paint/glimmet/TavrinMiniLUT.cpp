/*
 * Keeps an octree over reference space in which each node holds a list of sample pointers and a
 * list of polygon indices, with children placed in an OX_MemDispenser and created on demand.
 * Samples go down by radius into every node their cube touches, and polygons go down until their
 * box covers enough of a node. Inserting a polygon keeps m_polygonsBelow and
 * m_childrenWithPolygons up to date, and LastPolygonNode relies on them to skip empty branches and
 * to resume from a TavrinWalkMemo. Lookups walk from a root towards a point, and CreateParent
 * grows the tree upwards when an item falls outside the root.
 */
#include "glimmet/TavrinMiniLUT.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "foundation/OX_Exception.h"
#include "glimmet/PrefetchLine.h"

using tavrin::TavrinGlimmetSampleData;

namespace {

// Corner k of a box: bit 4 picks the x side, bit 2 the y side, bit 1 the z side (set: +).
float Side(int corner, int bit, float centre, float half) {
    // Example: corner 5 (binary 101) takes x at centre + half, y at centre - half and z at centre
    // + half.
    return (corner & bit) ? centre + half : centre - half;
}

bool BoxInside(float lo, float hi, float centre, float half) {
    // The interval [lo, hi] lies in the closed range centre +- half, so touching an end still
    // counts as inside.
    return centre - half <= lo && hi <= centre + half;
}

// Asks for the lines of a polygon list, up to a few: the gathering reads it whole, and most lists span two
// or three lines (measured at 10^6 samples: the first line alone left the gathering waiting on the rest).
void PrefetchList(const TavrinPolygonList& list) {
    constexpr uintptr_t kLine = 64, kMostLines = 8;
    // Rounds down to the start of the cache line; for example, items at 0x1030 give a first line
    // of 0x1000.
    const uintptr_t first = reinterpret_cast<uintptr_t>(list.items) & ~(kLine - 1);
    const uintptr_t end = reinterpret_cast<uintptr_t>(list.items + list.size);
    // Stops at the list's end or after 8 lines (512 bytes from first), whichever comes first.
    for (uintptr_t line = first; line < end && line < first + kMostLines * kLine; line += kLine)
        PrefetchLine(reinterpret_cast<const void*>(line));
}

}  // namespace

TavrinMiniLUT* NewNode(OX_MemDispenser& nodes, float x, float y, float z, float halfSize,
                       OXLD_CrossMemHandler* handler) {
    // Construction happens in dispenser memory through placement new, so these nodes must not be
    // deleted.
    void* place = nodes.GetMem(int32_t(sizeof(TavrinMiniLUT)));
    if (place == nullptr) throw OX_EXCEPTION_OUT_OF_MEMORY;
    return new (place) TavrinMiniLUT(x, y, z, halfSize, handler);
}

TavrinMiniLUT::TavrinMiniLUT(float centerX, float centerY, float centerZ, float halfSize,
                             OXLD_CrossMemHandler* handler)
    : m_handler(handler),
      m_centerX(centerX),
      m_centerY(centerY),
      m_centerZ(centerZ),
      m_halfSize(halfSize),
      m_samples(handler) {}

int TavrinMiniLUT::CornerChildren(float x, float y, float z, float rx, float ry, float rz,
                                  int* indices) const {
    // A box smaller than the node can put several corners in one child; for example, a box wholly
    // on the + side of every axis gives index 7 alone and a count of 1.
    bool seen[8] = {};
    int count = 0;
    for (int corner = 0; corner < 8; ++corner) {
        // Because ChildIndex compares with >=, a corner lying exactly on a centre plane goes to
        // the + child.
        const int index = ChildIndex(Side(corner, 4, x, rx), Side(corner, 2, y, ry), Side(corner, 1, z, rz));
        if (seen[index]) continue;
        seen[index] = true;
        indices[count++] = index;
    }
    return count;
}

TavrinMiniLUT* TavrinMiniLUT::CreateChild(int index, OX_MemDispenser& nodes) {
    // Calling this again for the same index returns the existing child, so overlapping inserts
    // share nodes.
    if (m_children[index] != nullptr) return m_children[index];
    // The child's half size is half of this node's, and its centre is offset by that amount.
    // Example: centre 0 and half 1 give child 7 a centre of (0.5, 0.5, 0.5) and a half size of
    // 0.5.
    const float quarter = m_halfSize * 0.5f;
    m_children[index] = NewNode(nodes, Side(index, 4, m_centerX, quarter), Side(index, 2, m_centerY, quarter),
                                Side(index, 1, m_centerZ, quarter), quarter, m_handler);
    return m_children[index];
}

TavrinMiniLUT* TavrinMiniLUT::CreateSub(float x, float y, float z, OX_MemDispenser& nodes) {
    return CreateChild(ChildIndex(x, y, z), nodes);
}

void TavrinMiniLUT::SetSampleWithRad(const TavrinGlimmetSampleData* sample, OX_MemDispenser& nodes) {
    const float r = sample->radius;
    // The descent stops once the half size is below 2r. Example: with r = 0.3 and a root half of
    // 1, 0.3 <= 0.5 so the sample goes down; at half 0.5, 0.3 > 0.25 so it is stored there.
    if (r > m_halfSize * 0.5f || m_halfSize <= kMinNodeHalfSize) {
        m_samples.Append(sample);
        return;
    }
    int indices[8];
    // The sample is appended in each child its cube centre +- r touches, so one sample can sit in
    // up to eight lists.
    const int count = CornerChildren(sample->refX, sample->refY, sample->refZ, r, r, r, indices);
    for (int i = 0; i < count; ++i) CreateChild(indices[i], nodes)->SetSampleWithRad(sample, nodes);
}

int TavrinMiniLUT::ShouldAddPloygon(const DX_Polygon& polygon) const {
    const float size = 2.0f * m_halfSize;
    const float half[3] = {float(polygon.box.r.x), float(polygon.box.r.y), float(polygon.box.r.z)};
    const float centre[3] = {float(polygon.box.center.x), float(polygon.box.center.y),
                             float(polygon.box.center.z)};
    const float node[3] = {m_centerX, m_centerY, m_centerZ};
    // Any half extent of at least the node's full edge keeps the polygon here, and this is checked
    // before the miss test below.
    if (half[0] >= size || half[1] >= size || half[2] >= size) return 1;
    float overlap = 1.0f;
    for (int axis = 0; axis < 3; ++axis) {
        const float lo = centre[axis] - half[axis];
        const float hi = centre[axis] + half[axis];
        // The test uses >=, so a box that only touches a face counts as missing the node.
        if (lo >= node[axis] + m_halfSize || node[axis] - m_halfSize >= hi) return 2;
        overlap *= std::min(node[axis] + m_halfSize, hi) - std::max(node[axis] - m_halfSize, lo);
    }
    // Example: a node of half 1 has volume 8, and a box [0,2]^3 overlaps it by 1, which is 0.125
    // and not above 0.25, so the polygon is handed down.
    return overlap / (size * size * size) > 0.25f ? 1 : 0;
}

void TavrinMiniLUT::SetPolygon(const DX_Polygon& polygon, unsigned int polygonIndex, OX_MemDispenser& nodes) {
    const int placement = ShouldAddPloygon(polygon);
    if (placement == 2) return;
    // This flag is set for every node the polygon reaches without missing, whether the polygon
    // stays here or goes down.
    m_polygonsBelow = true;
    if (placement == 1 || m_halfSize <= kMinNodeHalfSize) {
        m_polygons.Append(polygonIndex);
        return;
    }
    const gx::math3d::bbox& box = polygon.box;
    int indices[8];
    // The box's corners pick the candidate children, and each child's own ShouldAddPloygon may
    // still reject the polygon with 2.
    const int count = CornerChildren(float(box.center.x), float(box.center.y), float(box.center.z),
                                     float(box.r.x), float(box.r.y), float(box.r.z), indices);
    for (int i = 0; i < count; ++i) {
        TavrinMiniLUT* child = CreateChild(indices[i], nodes);
        child->SetPolygon(polygon, polygonIndex, nodes);
        // A bit is set only for children that ended up with polygons, so PolygonChild never leads
        // into a branch the box missed. Bits from earlier polygons stay set.
        if (child->m_polygonsBelow) m_childrenWithPolygons |= uint8_t(1u << indices[i]);
    }
}

void TavrinMiniLUT::RemoveSample(const TavrinGlimmetSampleData* sample) {
    const float r = sample->radius;
    // This is the same stop rule as SetSampleWithRad, so with unchanged radius, position and node
    // sizes the removal reaches the same nodes.
    if (r > m_halfSize * 0.5f || m_halfSize <= kMinNodeHalfSize) {
        auto* at = std::find(m_samples.begin(), m_samples.end(), sample);
        if (at == m_samples.end()) return;
        // Later pointers shift down one place, keeping their order; only the first match in this
        // node is removed.
        std::memmove(at, at + 1, std::size_t(m_samples.end() - at - 1) * sizeof(*at));
        --m_samples.size;
        --m_samples.count;
        return;
    }
    int indices[8];
    const int count = CornerChildren(sample->refX, sample->refY, sample->refZ, r, r, r, indices);
    for (int i = 0; i < count; ++i) {
        // A missing child means the sample could not have been placed below it.
        if (m_children[indices[i]] != nullptr) m_children[indices[i]]->RemoveSample(sample);
    }
}

const TavrinGlimmetSampleData* TavrinMiniLUT::FindIdentical(const TavrinGlimmetSampleData* sample) const {
    // Only the single path towards the sample's position is searched, and radius plays no part in
    // the match.
    for (const TavrinMiniLUT* node = this; node != nullptr;
         node = node->GetSub(sample->refX, sample->refY, sample->refZ)) {
        for (const TavrinGlimmetSampleData* other : node->m_samples) {
            if (other->meshGroup == sample->meshGroup && other->refX == sample->refX &&
                other->refY == sample->refY && other->refZ == sample->refZ)
                return other;
        }
    }
    return nullptr;
}

void TavrinMiniLUT::GetSamplesArray(float x, float y, float z, TavrinSampleList& out) const {
    // The lists of every node from this one down the point's path are appended, root first.
    for (const TavrinMiniLUT* node = this; node != nullptr; node = node->GetSub(x, y, z)) {
        for (const TavrinGlimmetSampleData* sample : node->m_samples) out.Append(sample);
    }
}

void TavrinMiniLUT::GetPolygonArray(float x, float y, float z, TavrinPolygonList& out) const {
    for (const TavrinMiniLUT* node = this; node != nullptr; node = node->GetSub(x, y, z)) {
        for (unsigned int index : node->m_polygons) out.Append(index);
    }
}

const TavrinMiniLUT* TavrinMiniLUT::LastPolygonNode(float x, float y, float z, TavrinWalkMemo& memo) const {
    // A memo from another root cannot be resumed, so its steps are dropped.
    if (memo.root != this) memo.root = this, memo.steps.clear();
    // Below the deepest node whose turn the point shares, the walk goes on as the last one did.
    // No node holds polygons below one that has none below it, so the walk meets every list on the path.
    std::size_t shared = memo.steps.size();
    while (shared > 0 && !memo.steps[shared - 1].reach.Holds(x, y, z)) --shared;
    const TavrinMiniLUT* node = this;
    const TavrinMiniLUT* last = nullptr;
    memo.reach = TavrinPathReach{};
    if (shared > 0) {
        const TavrinWalkMemo::Step& step = memo.steps[shared - 1];
        // The walk resumes at the child of the deepest still-valid step, restoring its last node
        // and reach and trimming runs to what had been gathered by then.
        node = step.node->PolygonChild(step.node->ChildIndex(x, y, z)), last = step.last,
        memo.reach = step.reach;
        memo.runs.resize(step.runs);
    } else {
        // When nothing below the root holds polygons, the walk is skipped and null is returned.
        node = m_polygonsBelow ? this : nullptr;
        memo.runs.clear();
    }
    // Steps deeper than the shared ones belong to the old path and are discarded before new ones
    // are appended.
    memo.steps.resize(shared);
    // A child is read only when polygons lie on the way on: the parent's mask tells.
    for (; node != nullptr; node = node->PolygonChild(node->ChildIndex(x, y, z))) {
        if (node->m_polygons.size > 0) {
            last = node;
            // The list is gathered right after the walk: asked for now, while the walk goes on.
            PrefetchList(node->m_polygons);
            memo.runs.emplace_back(node->m_polygons.items, std::size_t(node->m_polygons.size));
        }
        memo.reach.Turn(0, x, node->m_centerX), memo.reach.Turn(1, y, node->m_centerY),
            memo.reach.Turn(2, z, node->m_centerZ);
        // Each step keeps what a later walk needs to resume below this node: the reach after its
        // turn, the run count so far and the last polygon node.
        memo.steps.push_back({node, memo.reach, memo.runs.size(), last});
    }
    // Where no child of the walk's last node leads on to polygons, every point of that node's cube ends its
    // walk there: its last turn does not narrow the points that share the path.
    if (!memo.steps.empty() && !memo.steps.back().node->AnyChildHoldsPolygons())
        memo.reach = memo.steps.size() > 1 ? memo.steps[memo.steps.size() - 2].reach : TavrinPathReach{};
    // The prefetch is issued just before returning, so it overlaps with the caller's gathering of
    // runs.
    PrefetchNextAlongX(x, y, z, memo);
    return last;
}

void TavrinMiniLUT::PrefetchNextAlongX(float x, float y, float z, const TavrinWalkMemo& memo) {
    // A row's next walk mostly leads into the neighbour along x of the node this one ended in: its parent
    // lies on this walk, the neighbour itself is asked for now (both sides of z, where the surface turns).
    for (std::size_t step = memo.steps.size(); step >= 2; --step) {
        const TavrinMiniLUT* parent = memo.steps[step - 2].node;
        const int index = parent->ChildIndex(x, y, z);
        // If the point is already on the + x side of this parent, its x neighbour lies outside the
        // parent, so the search climbs further.
        if (index & 4) continue;
        // Example: index 2 (-x, +y, -z) asks for children 6 and 7, the +x octants on both z sides.
        for (const int side : {index | 4, (index | 4) ^ 1})
            if (const TavrinMiniLUT* next = parent->PolygonChild(side)) {
                PrefetchLine(next);
                // This also asks for the line holding the list size, which the next walk reads to
                // decide whether the node has polygons.
                PrefetchLine(&next->m_polygons.size);
            }
        // Only the lowest parent that has a +x neighbour is used.
        return;
    }
}

bool TavrinMiniLUT::AnyChildHoldsPolygons() const {
    return m_childrenWithPolygons != 0;
}

void TavrinMiniLUT::GetSamplesCube(float x, float y, float z, float r, TavrinSampleListRefs& out) const {
    // Pointers to lists are appended, not copies, and the recursion reaches every existing node
    // that the cube x,y,z +- r touches.
    if (m_samples.size > 0) out.Append(&m_samples);
    int indices[8];
    const int count = CornerChildren(x, y, z, r, r, r, indices);
    for (int i = 0; i < count; ++i) {
        if (m_children[indices[i]] != nullptr) m_children[indices[i]]->GetSamplesCube(x, y, z, r, out);
    }
}

const TavrinMiniLUT* TavrinMiniLUT::GetNearestSamples(const float* point, const float* probe, float limit,
                                                      TavrinSampleListRefs& out,
                                                      OX_VectorExtra<void*, 100>& visited) const {
    const TavrinMiniLUT* last = this;
    for (const TavrinMiniLUT* node = this; node != nullptr;) {
        last = node;
        void* key = const_cast<TavrinMiniLUT*>(node);
        const bool fresh = !visited.Contains(key);
        visited.Append(key);
        // A limit of 0 makes every node small, so the walk then follows point throughout.
        const bool small = limit == 0.0f || node->m_halfSize <= limit;
        // A node already in visited is appended to it again, but its list is not added a second
        // time.
        if (fresh && small && node->m_samples.size > 0) out.Append(&node->m_samples);
        const float* towards = small ? point : probe;
        node = node->GetSub(towards[0], towards[1], towards[2]);
    }
    return last;
}

bool TavrinMiniLUT::IsSampleInRangeForTopLut(const TavrinGlimmetSampleData* sample) const {
    const float r = sample->radius;
    // The sample fits only if this node is at least twice its radius and contains its whole cube;
    // otherwise a parent is needed.
    return m_halfSize >= 2.0f * r && BoxInside(sample->refX - r, sample->refX + r, m_centerX, m_halfSize) &&
           BoxInside(sample->refY - r, sample->refY + r, m_centerY, m_halfSize) &&
           BoxInside(sample->refZ - r, sample->refZ + r, m_centerZ, m_halfSize);
}

bool TavrinMiniLUT::IsPolygonInRangeForTopLut(const DX_Polygon& polygon) const {
    const gx::math3d::bbox& box = polygon.box;
    const float lo[3] = {float(box.center.x - box.r.x), float(box.center.y - box.r.y),
                         float(box.center.z - box.r.z)};
    const float hi[3] = {float(box.center.x + box.r.x), float(box.center.y + box.r.y),
                         float(box.center.z + box.r.z)};
    return m_halfSize >= 2.0f * float(box.largestHalfExtent()) &&
           BoxInside(lo[0], hi[0], m_centerX, m_halfSize) && BoxInside(lo[1], hi[1], m_centerY, m_halfSize) &&
           BoxInside(lo[2], hi[2], m_centerZ, m_halfSize);
}

TavrinMiniLUT* TavrinMiniLUT::CreateParent(float targetX, float targetY, float targetZ,
                                           OX_MemDispenser& nodes) {
    const float h = m_halfSize;
    // The parent's centre moves by h towards the target on each axis. Example: centre (0,0,0), h =
    // 1 and target (3,-1,0) give a parent at (1,-1,-1) with half 2, and this node becomes its
    // child 3.
    auto towards = [h](float centre, float target) { return target > centre ? centre + h : centre - h; };
    TavrinMiniLUT* parent = NewNode(nodes, towards(m_centerX, targetX), towards(m_centerY, targetY),
                                    towards(m_centerZ, targetZ), 2.0f * h, m_handler);
    parent->m_children[parent->ChildIndex(m_centerX, m_centerY, m_centerZ)] = this;
    parent->m_polygonsBelow = m_polygonsBelow;
    // The polygon flags are carried upwards so that walks from the new root still enter this
    // subtree.
    if (m_polygonsBelow)
        parent->m_childrenWithPolygons = uint8_t(1u << parent->ChildIndex(m_centerX, m_centerY, m_centerZ));
    return parent;
}

TavrinMiniLUT* TavrinMiniLUT::CreateParentLutForSample(const TavrinGlimmetSampleData* sample,
                                                       OX_MemDispenser& nodes) {
    return CreateParent(sample->refX, sample->refY, sample->refZ, nodes);
}

TavrinMiniLUT* TavrinMiniLUT::CreateParentLutForPolygon(const DX_Polygon& polygon, OX_MemDispenser& nodes) {
    const gx::math3d::vector& c = polygon.box.center;
    return CreateParent(float(c.x), float(c.y), float(c.z), nodes);
}
