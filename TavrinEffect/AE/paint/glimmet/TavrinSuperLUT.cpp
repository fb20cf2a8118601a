/*
 * Builds and queries octrees of samples and polygon indices for one mesh: this table holds entries
 * without a material ID, and each material colour gets its own table. Material tables live in this
 * table's table pool and share its node pool. An insert first goes through GetLUTForID, which
 * picks this table or finds or creates the colour's table. It then grows that table's root by
 * parent nodes until the entry fits, for at most kMaxRootGrowth steps. A query reads this table's
 * root first and then the current material's table. The material table is found through the access
 * record's one-colour cache.
 */
#include "glimmet/TavrinSuperLUT.h"

#include <cmath>
#include <new>

#include "foundation/OX_Exception.h"

using tavrin::TavrinGlimmetSampleData;

namespace {

// Objects per magazine of the two dispensers; each magazine's size in bytes is this count times
// the object's size.
constexpr int32_t kNodesPerMagazine = 1000;
constexpr int32_t kLUTsPerMagazine = 10;
// Doublings of the unit root that reach past kMaxLUTExtent from any side, with room to spare.
constexpr int kMaxRootGrowth = 48;

// Keeps the host memory suite acquired for a run of list allocations.
class ScopedHostBatch {
  public:
    // Construction starts the host batch and destruction ends it, so the two pair up on every
    // exit, including the out-of-memory throw in GetLUTForID.
    explicit ScopedHostBatch(OXLD_CrossMemHandler& handler) : m_handler(handler) {
        m_handler.StartBatchHost();
    }
    ~ScopedHostBatch() { m_handler.EndBatchHost(); }
    // No copies: a copy would end the batch a second time.
    ScopedHostBatch(const ScopedHostBatch&) = delete;
    ScopedHostBatch& operator=(const ScopedHostBatch&) = delete;

  private:
    OXLD_CrossMemHandler& m_handler;
};

// An entry's extent along one axis, |centre| + half, must stay within kMaxLUTExtent, and a NaN or
// infinite value fails the isfinite tests. Example: centre -1048000 with half 600 gives 1048600,
// beyond 1048576, so it is refused.
bool WithinExtent(double centre, double half) {
    return std::isfinite(centre) && std::isfinite(half) && std::fabs(centre) + half <= kMaxLUTExtent;
}

// radius > 0 is false for NaN, so a NaN radius is refused as well; the radius serves as the half
// side along each of x, y and z.
bool IsStorableSample(const TavrinGlimmetSampleData& s) {
    return s.radius > 0.0f && WithinExtent(s.refX, s.radius) && WithinExtent(s.refY, s.radius) &&
           WithinExtent(s.refZ, s.radius);
}

// The same extent test on the polygon's box, whose r gives the half extents; the box must also
// pass r.positive().
bool IsStorablePolygon(const DX_Polygon& p) {
    const gx::math3d::bbox& b = p.box;
    return b.r.positive() && WithinExtent(b.center.x, b.r.x) && WithinExtent(b.center.y, b.r.y) &&
           WithinExtent(b.center.z, b.r.z);
}

// The cache in GetObjectIdLUT compares colours with ==, which never holds for NaN, so such a
// colour gets no table.
bool IsFiniteColour(const tavrin::TavrinMaterialID& id) {
    return std::isfinite(id.red) && std::isfinite(id.green) && std::isfinite(id.blue);
}

}  // namespace

TavrinSuperLUT::TavrinSuperLUT(SPBasicSuite* basicSuite) : TavrinSuperLUT(basicSuite, nullptr) {}

// A material table receives the top table's node dispenser and makes no dispensers of its own;
// only the top table creates both and points m_nodes at its own.
TavrinSuperLUT::TavrinSuperLUT(SPBasicSuite* basicSuite, OX_MemDispenser* nodeSource)
    : m_nodes(nodeSource),
      m_handler(std::make_unique<OXLD_CrossMemHandler>(basicSuite)),
      m_basicSuite(basicSuite) {
    m_handler->SetHeapFallbackAllowed(true);
    if (m_nodes == nullptr) {
        m_ownNodes =
            std::make_unique<OX_MemDispenser>(basicSuite, kNodesPerMagazine * int32_t(sizeof(TavrinMiniLUT)));
        m_lutDispenser =
            std::make_unique<OX_MemDispenser>(basicSuite, kLUTsPerMagazine * int32_t(sizeof(TavrinSuperLUT)));
        m_nodes = m_ownNodes.get();
    }
    // The unit cube; its own allocation, so that an empty table takes no magazine of nodes.
    m_root = m_constructorRoot = new TavrinMiniLUT(0.5f, 0.5f, 0.5f, 0.5f, m_handler.get());
}

// Material tables sit in pooled memory from m_lutDispenser, so they are destroyed in place, not
// deleted. This runs before the member dispensers are released after this body.
TavrinSuperLUT::~TavrinSuperLUT() {
    for (TavrinSuperLUT* lut : m_materialLUTs) lut->~TavrinSuperLUT();
    DestroyNodes();
}

void TavrinSuperLUT::DestroyNodes() {
    // The memory goes with the dispenser; each node's lists are released here. No recursion: a deep tree
    // must not exhaust the stack.
    std::vector<TavrinMiniLUT*> pending{m_root};
    while (!pending.empty()) {
        TavrinMiniLUT* node = pending.back();
        pending.pop_back();
        for (int i = 0; i < 8; ++i) {
            if (node->Child(i) != nullptr) pending.push_back(node->Child(i));
        }
        // Only the constructor's unit cube came from new. Every other node was built in dispenser
        // memory, so only its destructor runs, even after root growth has placed the cube below
        // other nodes.
        if (node == m_constructorRoot)
            delete node;
        else
            node->~TavrinMiniLUT();
    }
    m_root = nullptr;
}

bool TavrinSuperLUT::IsEmpty() const {
    for (int i = 0; i < 8; ++i) {
        if (m_root->Child(i) != nullptr) return false;
    }
    return m_root->Samples().size == 0 && m_root->Polygons().size == 0 && m_materialLUTs.empty();
}

TavrinSuperLUT* TavrinSuperLUT::GetLUTForID(const tavrin::TavrinMaterialBlock& material,
                                            TavrinMeshAccessData& access) {
    // A material without the ID flag uses this table itself, and its colour is never checked.
    if (material.materialId.flag == 0) return this;
    if (!IsFiniteColour(material.materialId)) return nullptr;
    // GetObjectIdLUT answers null while the recorded material has no ID, so the record must hold
    // this material before the lookup.
    access.material = material;
    const tavrin::TavrinMaterialID& id = material.materialId;
    TavrinSuperLUT* found = GetObjectIdLUT(id.red, id.green, id.blue, access);
    if (found != nullptr) return found;
    // New material tables come from this table's table dispenser and share its node pool.
    void* place = m_lutDispenser->GetMem(int32_t(sizeof(TavrinSuperLUT)));
    if (place == nullptr) throw OX_EXCEPTION_OUT_OF_MEMORY;
    found = new (place) TavrinSuperLUT(m_basicSuite, m_nodes);
    m_materialLUTs.push_back(found);
    m_wildLUT.Add(id.red, id.green, id.blue, found);
    // The lookup above left the cache valid for this colour with a null table; this fills in the
    // table just made.
    access.lutCache.lut = found;
    return found;
}

TavrinSuperLUT* TavrinSuperLUT::GetObjectIdLUT(float red, float green, float blue,
                                               TavrinMeshAccessData& access) {
    if (access.material.materialId.flag == 0) return nullptr;
    TavrinLUTCache& cache = access.lutCache;
    // One cache entry per access record, so the wild lookup runs only when the colour changes; a
    // miss is cached too, as null.
    if (cache.valid && cache.red == red && cache.green == green && cache.blue == blue) return cache.lut;
    cache = {red, green, blue, true, static_cast<TavrinSuperLUT*>(m_wildLUT.Find(red, green, blue))};
    return cache.lut;
}

TavrinSuperLUT* TavrinSuperLUT::CurrentMaterialLUT(TavrinMeshAccessData& access) {
    const tavrin::TavrinMaterialID& id = access.material.materialId;
    return GetObjectIdLUT(id.red, id.green, id.blue, access);
}

const TavrinGlimmetSampleData* TavrinSuperLUT::FindIdentical(const TavrinGlimmetSampleData* sample,
                                                             TavrinMeshAccessData& access) {
    const tavrin::TavrinMaterialID& id = sample->materialId;
    TavrinSuperLUT* lut = id.flag == 0 ? this : GetObjectIdLUT(id.red, id.green, id.blue, access);
    return lut != nullptr ? lut->m_root->FindIdentical(sample) : nullptr;
}

void TavrinSuperLUT::SetSampleWithRad(const TavrinGlimmetSampleData* sample, TavrinMeshAccessData& access) {
    // Checked before the batch starts or a table is chosen, so a refused sample creates no empty
    // material table.
    if (!IsStorableSample(*sample)) return;
    ScopedHostBatch batch(*m_handler);
    TavrinSuperLUT* lut = GetLUTForID({sample->materialId, sample->idAlpha}, access);
    // A sample already found identical in the chosen table is not stored a second time.
    if (lut == nullptr || lut->m_root->FindIdentical(sample) != nullptr) return;
    lut->InsertSample(sample);
}

void TavrinSuperLUT::InsertSample(const TavrinGlimmetSampleData* sample) {
    // Each step places a parent above the root until the top node's range covers the sample. After
    // kMaxRootGrowth steps the sample is dropped, and the parents made so far remain.
    for (int step = 0; !m_root->IsSampleInRangeForTopLut(sample); ++step) {
        if (step == kMaxRootGrowth) return;
        m_root = m_root->CreateParentLutForSample(sample, *m_nodes);
    }
    m_root->SetSampleWithRad(sample, *m_nodes);
}

void TavrinSuperLUT::SetPolygon(const DX_Polygon& polygon, unsigned int polygonIndex,
                                TavrinMeshAccessData& access) {
    if (!IsStorablePolygon(polygon)) return;
    ScopedHostBatch batch(*m_handler);
    // The polygon carries no material here: the access record's material decides the table, so the
    // caller must set it before each call.
    TavrinSuperLUT* lut = GetLUTForID(access.material, access);
    if (lut != nullptr) lut->InsertPolygon(polygon, polygonIndex);
}

// Same bounded growth as InsertSample, tested against the polygon's box.
void TavrinSuperLUT::InsertPolygon(const DX_Polygon& polygon, unsigned int polygonIndex) {
    for (int step = 0; !m_root->IsPolygonInRangeForTopLut(polygon); ++step) {
        if (step == kMaxRootGrowth) return;
        m_root = m_root->CreateParentLutForPolygon(polygon, *m_nodes);
    }
    m_root->SetPolygon(polygon, polygonIndex, *m_nodes);
}

void TavrinSuperLUT::AdjustSampleWithRad(TavrinGlimmetSampleData* sample, float newRadius,
                                         TavrinMeshAccessData& access) {
    ScopedHostBatch batch(*m_handler);
    TavrinSuperLUT* lut = GetLUTForID({sample->materialId, sample->idAlpha}, access);
    if (lut == nullptr) return;
    // Removed while the sample still carries the radius it was stored with.
    lut->m_root->RemoveSample(sample);
    sample->radius = newRadius;
    // radiusSquared is kept in step with the radius.
    sample->radiusSquared = newRadius * newRadius;
    // Reinserted into the existing root without growth; a new radius that is not storable leaves
    // the sample removed.
    if (IsStorableSample(*sample)) lut->m_root->SetSampleWithRad(sample, *m_nodes);
}

void TavrinSuperLUT::GetSamplesArray(float x, float y, float z, TavrinMeshAccessData& access) {
    // Stays null when neither table has samples at the point.
    access.currentSamples = nullptr;
    // The second array is reset only when a material table exists; otherwise it keeps older
    // samples, but secondCount then counts it as empty.
    ResetArray(access.firstSamples);
    m_root->GetSamplesArray(x, y, z, access.firstSamples);
    TavrinSuperLUT* material = CurrentMaterialLUT(access);
    const bool second = material != nullptr;
    if (second) {
        ResetArray(access.secondSamples);
        material->m_root->GetSamplesArray(x, y, z, access.secondSamples);
    }
    const int32_t firstCount = access.firstSamples.size;
    const int32_t secondCount = second ? access.secondSamples.size : 0;
    // Copying happens only when both tables found samples, this table's first; otherwise the
    // result points at the one non-empty array. Example: 3 and 0 samples gives firstSamples
    // itself, while 3 and 2 gives outputSamples with 5.
    if (firstCount > 0 && secondCount > 0) {
        TavrinSampleList& combined = access.outputSamples;
        ResetArray(combined);
        for (const TavrinGlimmetSampleData* s : access.firstSamples) combined.Append(s);
        for (const TavrinGlimmetSampleData* s : access.secondSamples) combined.Append(s);
        access.currentSamples = &combined;
    } else if (firstCount > 0) {
        access.currentSamples = &access.firstSamples;
    } else if (secondCount > 0) {
        access.currentSamples = &access.secondSamples;
    }
}

void TavrinSuperLUT::GetPolygonArray(float x, float y, float z, TavrinMeshAccessData& access) {
    // polygonIndices is not reset here, so both tables' indices add to what it already held.
    m_root->GetPolygonArray(x, y, z, access.polygonIndices);
    TavrinSuperLUT* material = CurrentMaterialLUT(access);
    if (material != nullptr) material->m_root->GetPolygonArray(x, y, z, access.polygonIndices);
}

TavrinPolygonPath TavrinSuperLUT::GetPolygonPath(float x, float y, float z, TavrinMeshAccessData& access,
                                                 TavrinPathReach& reach) {
    // walks[0] holds this table's walk and walks[1] the material table's; PolygonRuns reads what
    // this call leaves in them.
    TavrinWalkMemo& own = access.walks[0];
    TavrinPolygonPath path{m_root->LastPolygonNode(x, y, z, own), nullptr};
    reach = own.reach;
    TavrinSuperLUT* material = CurrentMaterialLUT(access);
    if (material == nullptr) return path;
    TavrinWalkMemo& other = access.walks[1];
    path.material = material->m_root->LastPolygonNode(x, y, z, other);
    // A point keeps its path only where both walks stay the same, so the reach is narrowed by the
    // material table's.
    reach.Narrow(other.reach);
    return path;
}

const TavrinPolygonRuns& TavrinSuperLUT::PolygonRuns(const TavrinPolygonPath& path,
                                                     TavrinMeshAccessData& access) {
    // A walk without a polygon node has no runs; without a material table the memo is an older walk's.
    if (path.material == nullptr) return access.walks[0].runs;
    const TavrinPolygonRuns& other = access.walks[1].runs;
    // Copied into polygonRuns, this table's runs first, matching the order GetPolygonArray appends
    // in.
    access.polygonRuns = access.walks[0].runs;
    access.polygonRuns.insert(access.polygonRuns.end(), other.begin(), other.end());
    return access.polygonRuns;
}

void TavrinSuperLUT::GetSamplesCube(float x, float y, float z, float r, TavrinSampleListRefs& out,
                                    TavrinMeshAccessData& access) {
    // out is not reset: both tables append to it.
    m_root->GetSamplesCube(x, y, z, r, out);
    TavrinSuperLUT* material = CurrentMaterialLUT(access);
    if (material != nullptr) material->m_root->GetSamplesCube(x, y, z, r, out);
}

void TavrinSuperLUT::FindNearestNeighbors(const float* point, TavrinSampleListRefs& out,
                                          TavrinMeshAccessData& access) {
    FindNearestNeighborsInLUT(m_root, out, access, point);
    TavrinSuperLUT* material = CurrentMaterialLUT(access);
    if (material != nullptr) FindNearestNeighborsInLUT(material->m_root, out, access, point);
}

void TavrinSuperLUT::FindNearestNeighborsInLUT(const TavrinMiniLUT* root, TavrinSampleListRefs& out,
                                               TavrinMeshAccessData& access, const float* point) const {
    // Reset once per root, then shared by the seven searches below.
    ResetArray(access.visitedNodes);
    // The first search is at the point itself with zero reach; the node it returns sets the
    // probes' size and centre.
    const TavrinMiniLUT* last = root->GetNearestSamples(point, point, 0.0f, out, access.visitedNodes);
    const float d = last->HalfSize();
    const float e = 2.0f * d;
    const float centre[3] = {last->CenterX(), last->CenterY(), last->CenterZ()};
    // Six probes, each a full node width (2d) from that node's centre along +x, -x, +y, -y, +z and
    // -z, each searching with half side d. Example: probe 3 gives axis 1 and an odd index, so the
    // probe sits 2d below the centre along y.
    for (int probe = 0; probe < 6; ++probe) {
        float at[3] = {centre[0], centre[1], centre[2]};
        at[probe / 2] += (probe % 2 == 0) ? e : -e;
        root->GetNearestSamples(point, at, d, out, access.visitedNodes);
    }
}
