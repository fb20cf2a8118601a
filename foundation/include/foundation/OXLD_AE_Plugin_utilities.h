// Scoped wrappers of host objects (effects, parameter streams, stream values) and storable identifiers of
// project items, compositions, layers and effect instances. Every operation acquires the suites it needs
// for the call only; a missing suite throws the integer 516. Plug-in identifier 0 throughout.
#pragma once

#include <string>

#include "ae/AE_GeneralPlug.h"

class AEGP_SuiteHandler;

struct OX_AE_ProjectItemIdentifier {
    AEGP_ItemH item = nullptr;  ///< valid during one host call only
    A_long itemID = -1;
};

struct OX_AE_CompIdentifier {
    AEGP_CompH comp = nullptr;      ///< valid during one host call only
    AEGP_ItemH compItem = nullptr;  ///< valid during one host call only
    A_long compItemID = -1;
};

struct OX_AE_LayerIdentifier {
    AEGP_LayerH layer = nullptr;  ///< valid during one host call only
    AEGP_LayerIDVal layerID = -1;
    A_long layerIndex = -1;  ///< -1 when unknown
    OX_AE_CompIdentifier comp;
};

/// The storable identity of one effect instance. Equal when all seven fields are equal.
struct OX_AE_EffectIdentifier : OX_AE_LayerIdentifier {
    A_long effectIndex = -1;  ///< position in the layer's effect list, -1 when unknown

    /// Stores the layer and the effect's position on it (-1 when the host cannot tell).
    void GetShallowIdentification(AEGP_EffectRefH effect, AEGP_LayerH layerH, SPBasicSuite* basicSuite);
    /// Shallow identification plus layer index, layer ID and the composition; a failed call leaves its
    /// field as it was.
    void GetFullIdentification(AEGP_EffectRefH effect, AEGP_LayerH layerH, SPBasicSuite* basicSuite);
    /// Full identification with the three handles cleared: the form that is stored.
    void GetDeepIdentification(AEGP_EffectRefH effect, AEGP_LayerH layerH, SPBasicSuite* basicSuite);
    void ClearHandles();
};

bool operator==(const OX_AE_EffectIdentifier& a, const OX_AE_EffectIdentifier& b);

/// A stream value read at layer time 0, disposed by Release or the destructor.
class OX_AE_ValueObj {
  public:
    OX_AE_ValueObj() = default;
    ~OX_AE_ValueObj();
    OX_AE_ValueObj(const OX_AE_ValueObj&) = delete;
    OX_AE_ValueObj& operator=(const OX_AE_ValueObj&) = delete;

    /// Releases a value held before, then reads the stream's value; returns the host error.
    PF_Err Aquire();
    PF_Err Release();

    SPBasicSuite* basicSuite = nullptr;
    AEGP_StreamValue2 value{};
    AEGP_StreamRefH stream = nullptr;  ///< set by the owner before Aquire
    bool acquired = false;
};

/// The stream of one parameter of an effect, disposed by Release or the destructor.
class OX_AE_ParamObj {
  public:
    explicit OX_AE_ParamObj(SPBasicSuite* basic = nullptr) : basicSuite(basic) {}
    ~OX_AE_ParamObj();
    OX_AE_ParamObj(const OX_AE_ParamObj&) = delete;
    OX_AE_ParamObj& operator=(const OX_AE_ParamObj&) = delete;

    /// Gets the stream of paramIndex of effect (0 is the input layer); returns the host error.
    PF_Err Aquire();
    PF_Err Release();
    PF_Err GetValue() { return value.Aquire(); }
    /// The stream's keyframe count; 0 when the host call fails.
    int GetNumKeyframes();

    SPBasicSuite* basicSuite = nullptr;
    AEGP_StreamRefH stream = nullptr;
    AEGP_EffectRefH effect = nullptr;  ///< set by the user
    A_long paramIndex = 0;             ///< set by the user
    OX_AE_ValueObj value;
};

/// A reference to an effect instance, disposed by Release or the destructor.
class OX_AE_EffectObj {
  public:
    explicit OX_AE_EffectObj(SPBasicSuite* basic = nullptr) : basicSuite(basic) {}
    ~OX_AE_EffectObj();
    OX_AE_EffectObj(const OX_AE_EffectObj&) = delete;
    OX_AE_EffectObj& operator=(const OX_AE_EffectObj&) = delete;

    /// The calling effect and its layer (into identifier.layer); host errors are not reported (0).
    PF_Err GetCurrent(PF_InData* in_data);
    PF_Err GetFromLayer(AEGP_LayerH layerH, A_long index);
    /// Resolves the identifier's layer and takes the effect at its effect index; 0 and nothing held when
    /// the layer cannot be found.
    PF_Err GetByIdentifier();
    PF_Err Release();

    SPBasicSuite* basicSuite = nullptr;
    AEGP_EffectRefH effect = nullptr;
    OX_AE_EffectIdentifier identifier;
};

/// The UTF-16 text of a host memory handle (names, paths) as UTF-8; frees the handle (null gives "").
std::string TakeHostText(AEGP_SuiteHandler& suites, AEGP_MemHandle handle);

/// The item of project 0 with the ID, or null.
AEGP_ItemH OX_AE_FindItemByID(A_long itemID, SPBasicSuite* basicSuite);
/// The first layer of the composition with the ID, or null; its index goes through indexOut when given.
AEGP_LayerH OX_AE_FindLayerByID(AEGP_CompH comp, AEGP_LayerIDVal layerID, A_long* indexOut,
                                SPBasicSuite* basicSuite);
/// The stored item handle, else the item found by ID (remembered, also when null).
AEGP_ItemH OX_GetProjectItemByIdentifier(OX_AE_ProjectItemIdentifier& id, SPBasicSuite* basicSuite);
/// The stored composition, else the one of the item (stored or found by ID), remembered; null when none.
AEGP_CompH OX_GetCompByIdentifier(OX_AE_CompIdentifier& id, SPBasicSuite* basicSuite);
/// The stored layer, else the layer at the stored index (its ID not compared), else the layer found by ID
/// (its index remembered); null when the composition or the layer cannot be found.
AEGP_LayerH OX_GetLayerByIdentifier(OX_AE_LayerIdentifier& id, SPBasicSuite* basicSuite);
/// The storable identity of the calling effect instance (handles cleared).
OX_AE_EffectIdentifier OX_GetSelfIdentifier(PF_InData* in_data);

/// Seconds to host time at scale 3600 (truncated toward zero).
A_Time OX_Time2AETime(double seconds);
double OX_AETime2Time(const A_Time& time);
