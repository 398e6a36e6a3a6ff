// Ray-tracing state objects, shader binding tables and the per-frame
// top-level structures of a user object, on a recording fake of the
// device's ray tracing (the machine's device has none): export lists and
// sub-objects, binding-table sizes, alignments and records, instance IDs
// and hit-group contributions; and the skipped path on the real device.
#include "RendererGpuFixture.h"

#include "renderer_core/QMX_D3D12_DXRState.h"
#include "renderer_core/QMX_D3D12_DXR_RASSBT_Manager.h"
#include "renderer_core/QMX_D3D12_DXR_ShaderBindingTable.h"
#include "renderer_foundation/QMX_D3D_Renderer_ToolsBinding.h"
#include "renderer_shaders/QMX_D3D12_Shader_UserObjects.h"

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include "support/RendererTestPeer.h"

using namespace zelgpu;

namespace {

// Identifiers are 32 bytes of one value per export.
class FakeProperties : public TGpuStateObjectProperties {
public:
    // Fills the whole identifier with one value, so a test can tell from a record's first byte
    // whose identifier was written there. Adding a name again overwrites its value.
    void Add(const std::string& Name, uint8_t Fill) { Ids[Name].fill(Fill); }
    // An unknown name gives null, which the tests use to stand for an export the pipeline lacks; a
    // null name is looked up as the empty one. The pointer leads into the map's node, so it holds
    // while the entry and this object live.
    const void* GetShaderIdentifier(const char* ExportName) const override {
        const auto it = Ids.find(ExportName ? ExportName : "");
        return it == Ids.end() ? nullptr : it->second.data();
    }
    // An odd-looking number on purpose of the log check: the state logs it grouped and padded as
    // 01.234.567.
    uint64_t GetPipelineStackSize() const override { return 1234567; }
    std::map<std::string, std::array<uint8_t, 32>> Ids;
};

// A state object that shares its properties with whoever asks for them, so they outlive the object
// if a caller keeps the pointer.
class FakeStateObject : public TGpuStateObject {
public:
    explicit FakeStateObject(std::shared_ptr<FakeProperties> P) : Props(std::move(P)) {}
    TGpuStateObjectPropertiesPtr GetProperties() const override { return Props; }
    std::shared_ptr<FakeProperties> Props;
};

// What the builder handed to the device.
struct RecordedPipeline {
    // Sub-object types in the order in which the description lists them; the tests check positions
    // as well as the count.
    std::vector<TGpuStateSubobjectType> Types;
    // Exports tied to the shader configuration, which should be the complete export list of the
    // pipeline.
    std::vector<std::string> ShaderConfigExports;
    // One list per association with something other than the shader configuration, in the order of
    // the description.
    std::vector<std::vector<std::string>> LocalAssociations;
};

// Makes a factory that can replace the device's creation of the state object. It captures Rec by
// reference, so Rec must outlive every call of the returned function.
TQMX_DXR_StateObjectFactory RecordingFactory(RecordedPipeline& Rec) {
    return [&Rec](const TGpuStateObjectDesc& Desc, TGpuStateObjectPtr& Object) {
        // Starts afresh on each call, so a factory used twice leaves the record of the last
        // description and not a mixture of both.
        Rec = RecordedPipeline{};
        for (uint32_t i = 0; i < Desc.NumSubobjects; ++i) {
            const TGpuStateSubobject& s = Desc.pSubobjects[i];
            Rec.Types.push_back(s.Type);
            if (s.Type != TGpuStateSubobjectType::SubobjectToExportsAssociation) continue;
            // The description is untyped; the cast is valid because the type was checked on the
            // line before.
            const auto* a = static_cast<const TGpuSubobjectToExportsAssociation*>(s.pDesc);
            std::vector<std::string> names(a->pExports, a->pExports + a->NumExports);
            // An association says what it ties through a pointer to another sub-object. That
            // target's type sorts the names: the shader configuration's go to one list, everything
            // else counts as a local root signature's.
            if (a->pSubobjectToAssociate->Type == TGpuStateSubobjectType::RaytracingShaderConfig)
                Rec.ShaderConfigExports = names;
            else
                Rec.LocalAssociations.push_back(names);
        }
        // No identifiers are added: the state tests read the stack size and the description, and
        // do not write a binding table.
        auto props = std::make_shared<FakeProperties>();
        Object = std::make_shared<FakeStateObject>(props);
        return HRESULT(0);
    };
}

// A blob of four zero bytes that stands in for compiled code. Its reference counting does nothing,
// since a shared_ptr owns it; a Release that deleted the object would free it twice.
class FourBytes : public IDxcBlob {
public:
    void* GetBufferPointer() override { return Bytes; }
    size_t GetBufferSize() override { return sizeof Bytes; }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    ~FourBytes() override = default;
    uint8_t Bytes[4] = {};
};

// One row of input and expected result. Exports stays empty and Error is set when the export list
// must be refused; Error is null when it must succeed.
struct DXRStateCase {
    const char* Name;
    std::vector<QStringList> Libraries;
    // An empty any-hit name means that the group has none.
    std::vector<std::array<const char*, 3>> HitGroups;  // name, closest hit, any hit
    // One inner list for each call of DXRState_AddRootSignatureAssociation.
    std::vector<QStringList> Associations;
    bool Ok;
    QStringList Exports;
    const char* Error;
};

}  // namespace

// Feeds libraries, hit groups and associations to a state and checks two results: the export list,
// and the description that reaches the factory. A hit function used by a group leaves the list and
// the group's name is appended: RayGen, CHit, AHit and Miss with two groups become RayGen, Miss,
// HitGroup0, HitGroup1.
TEST(DXRState, ExportListsAndSubObjectsFollowLibrariesHitGroupsAndAssociations) {
    const DXRStateCase cases[] = {
        {"one library, one hit group",
         {{"RayGen", "Miss", "CHit"}},
         {{"HitGroup0", "CHit", ""}},
         {{"RayGen"}},
         true,
         {"RayGen", "Miss", "HitGroup0"},
         nullptr},
        {"two hit groups share a library",
         {{"RayGen", "CHit", "AHit"}, {"Miss"}},
         {{"HitGroup0", "CHit", "AHit"}, {"HitGroup1", "CHit", ""}},
         {},
         true,
         {"RayGen", "Miss", "HitGroup0", "HitGroup1"},
         nullptr},
        {"an association may name a hit group",
         {{"RayGen", "CHit"}},
         {{"HitGroup0", "CHit", ""}},
         {{"HitGroup0"}, {"RayGen"}},
         true,
         {"RayGen", "HitGroup0"},
         nullptr},
        {"a symbol exported twice",
         {{"RayGen", "Miss"}, {"Miss"}},
         {},
         {},
         false,
         {},
         "[Miss] Multiple definition of a symbol in the imported DXIL libraries"},
        {"a closest hit nobody exports",
         {{"RayGen"}},
         {{"HitGroup0", "CHitX", ""}},
         {},
         false,
         {},
         "[CHitX] Closest hit symbol not found in the imported DXIL libraries"},
        {"an association nobody bears",
         {{"RayGen"}},
         {},
         {{"Nope"}},
         false,
         {},
         "[Nope] Root association symbol not found in the imported DXIL libraries and hit group names"},
    };
    for (const DXRStateCase& c : cases) {
        // A fresh capture for each case, so the exact message counts below are not raised by the
        // case before.
        zeltest::LogCapture log;
        TQMX_D3D12_DXRState state(QStringLiteral("Tech.Pass0"), nullptr);
        for (const QStringList& l : c.Libraries) state.DXRState_AddLibrary(nullptr, l);
        for (const auto& h : c.HitGroups)
            state.DXRState_AddHitGroup(QString::fromLatin1(h[0]), QString::fromLatin1(h[1]), QString::fromLatin1(h[2]));
        for (const QStringList& a : c.Associations) state.DXRState_AddRootSignatureAssociation(nullptr, a);
        QStringList exports;
        // On refusal the list comes back empty, not half filled, and the reason is logged once.
        EXPECT_EQ(state.DXRState_BuildShaderExportList(exports), c.Ok) << c.Name;
        EXPECT_EQ(exports, c.Exports) << c.Name;
        // Counted before DXRState_Generate runs, so the number covers the direct call of
        // DXRState_BuildShaderExportList alone.
        if (c.Error) EXPECT_EQ(log.CountContaining(QString::fromLatin1(c.Error)), 1) << c.Name;

        RecordedPipeline rec;
        // Must be set before DXRState_Generate; without it the state turns to the device, as the
        // test on the real device shows.
        state.CreateStateObject = RecordingFactory(rec);
        // Holds for the refused cases too: with the recording factory, a refused export list still
        // leads to a full set of sub-objects, so their number is checked before those cases are
        // left.
        ASSERT_EQ(state.DXRState_Generate(), S_OK) << c.Name;
        // One per library and per hit group, two per association (the local root signature and its
        // export list), and five fixed ones: shader configuration, its association, global root
        // signature, empty local root signature, pipeline configuration. The first case gives 1 +
        // 1 + 2 + 5 = 9.
        const size_t expected = c.Libraries.size() + c.HitGroups.size() + 2 * c.Associations.size() + 5;
        EXPECT_EQ(rec.Types.size(), expected) << c.Name;
        // The names and positions below are compared for accepted input; a refused case has no
        // expected exports to compare with.
        if (!c.Ok) continue;
        std::vector<std::string> names;
        for (const QString& e : c.Exports) names.push_back(e.toStdString());
        EXPECT_EQ(rec.ShaderConfigExports, names) << c.Name;
        // Asserted, since the loop below indexes by the number of expected associations.
        ASSERT_EQ(rec.LocalAssociations.size(), c.Associations.size()) << c.Name;
        // Compares the first symbol of each association; the cases give one symbol per list, so
        // that covers them.
        for (size_t i = 0; i < c.Associations.size(); ++i)
            EXPECT_EQ(rec.LocalAssociations[i].front(), c.Associations[i].front().toStdString()) << c.Name;
        // Libraries, hit groups, shader configuration and its exports, the
        // associations, global and empty local root signature, pipeline.
        using T = TGpuStateSubobjectType;
        EXPECT_EQ(rec.Types.front(), T::DxilLibrary) << c.Name;
        // The first place after the libraries and hit groups: index 4 in the case with two of
        // each.
        EXPECT_EQ(rec.Types[c.Libraries.size() + c.HitGroups.size()], T::RaytracingShaderConfig) << c.Name;
        // The last three places are counted from the end, so the check does not depend on how many
        // associations a case has.
        EXPECT_EQ(rec.Types[rec.Types.size() - 3], T::GlobalRootSignature) << c.Name;
        EXPECT_EQ(rec.Types[rec.Types.size() - 2], T::LocalRootSignature) << c.Name;
        EXPECT_EQ(rec.Types.back(), T::RaytracingPipelineConfig) << c.Name;
        EXPECT_EQ(log.CountContaining(QStringLiteral("TQMX_D3D12_DXRState[Tech.Pass0]: Get stacksize: 01.234.567")), 1)
            << c.Name;
    }
}

// A technique's pass: ray generation and miss get their local root
// signatures, hit functions gather into groups named in order; a group
// closes when a kind repeats and is made only with a closest hit.
TEST(DXRState, ATechniquesPassGathersItsHitFunctionsIntoHitGroups) {
    using F = TQMX_D3D12_ShaderFunctionType;
    // Functions in the order in which a pass declares them, which decides the grouping; the two
    // lists are what the factory must have recorded.
    struct Case {
        const char* Name;
        std::vector<std::pair<F, const char*>> Functions;
        std::vector<std::string> Exports;
        std::vector<std::vector<std::string>> Associations;
    };
    // In the second case CH opens HitGroup0, AH joins it, and CH2 repeats the closest hit, so it
    // starts HitGroup1. In the third, IS finds no closest hit: no group is made, its name stays
    // among the exports, and it gets no local root signature.
    const Case cases[] = {
        {"ray generation, miss, closest hit",
         {{sft_DXR_RayGenShader, "RG"}, {sft_DXR_MissShader, "MS"}, {sft_DXR_HitClosestShader, "CH"}},
         {"RG", "MS", "HitGroup0"},
         {{"RG"}, {"MS"}, {"HitGroup0"}}},
        {"closest, any, closest hit",
         {{sft_DXR_RayGenShader, "RG"},
          {sft_DXR_HitClosestShader, "CH"},
          {sft_DXR_HitAnyShader, "AH"},
          {sft_DXR_HitClosestShader, "CH2"}},
         {"RG", "HitGroup0", "HitGroup1"},
         {{"RG"}, {"HitGroup0"}, {"HitGroup1"}}},
        {"an intersection alone makes no group",
         {{sft_DXR_RayGenShader, "RG"}, {sft_DXR_HitIntersectionShader, "IS"}},
         {"RG", "IS"},
         {{"RG"}}},
    };
    for (const Case& c : cases) {
        TQMX_DXR_StateRequest request;
        request.StateName = QStringLiteral("Tech");
        request.MaxRecursionDepth = 2;
        // Code of four bytes for each function (the factory reads none of it).
        for (const auto& [type, name] : c.Functions)
            request.Functions.push_back({type, QString::fromLatin1(name), std::make_shared<FourBytes>()});
        RecordedPipeline rec;
        TGpuStateObjectPtr object;
        TGpuStateObjectPropertiesPtr props;
        // Does the whole path in one call: request in, state object and its properties out. The
        // factory argument takes the device's place, so no renderer is needed.
        EXPECT_EQ(QMX_DXR_MakeTechniqueState(request, object, props, RecordingFactory(rec)), S_OK) << c.Name;
        EXPECT_TRUE(object && props) << c.Name;
        EXPECT_EQ(rec.ShaderConfigExports, c.Exports) << c.Name;
        // The builder's own empty local signature comes last, associated with nothing.
        EXPECT_EQ(rec.LocalAssociations, c.Associations) << c.Name;
    }
}

// Pins the limits a new state starts with and how it treats unusable entries: a hit group without
// a closest hit is dropped, while a library without symbols is logged but kept.
TEST(DXRState, DefaultsAndRefusedEntries) {
    zeltest::LogCapture log;
    TQMX_D3D12_DXRState state(QStringLiteral("S"), nullptr);
    EXPECT_EQ(state.MaxPayloadSize(), 32u);
    EXPECT_EQ(state.MaxAttributeSize(), 8u);
    EXPECT_EQ(state.MaxRecursionDepth(), 10u);
    // The name is given and the closest hit is empty, so the refusal comes from the second
    // argument alone.
    state.DXRState_AddHitGroup(QStringLiteral("HitGroup0"), QString());
    EXPECT_TRUE(state.HitGroups().empty());
    EXPECT_EQ(log.CountContaining(QStringLiteral(
                  "TQMX_D3D12_DXRState.DXRState_AddHitGroup(S) error: HitGroupName and ClosestHitSymbol must not be "
                  "empty")),
              1);
    state.DXRState_AddLibrary(nullptr, {});
    // Asserted before Libraries()[0] is read. The entry exists although an error is logged for it.
    ASSERT_EQ(state.Libraries().size(), 1u);
    EXPECT_EQ(state.Libraries()[0].FLibraryDesc.NumExports, 0u);
    EXPECT_TRUE(log.Contains(QStringLiteral("TQMX_D3D12_DXRState.TLibrary.Init() error: ExportedSymbols empty")));
}

namespace {

// A pass of ray-tracing functions.
TQMX_D3D12_Shader_Technique_Pass_Data DXRPass(std::initializer_list<TQMX_D3D12_ShaderFunctionType> Types) {
    TQMX_D3D12_Shader_Technique_Pass_Data pass;
    pass.ShaderPassType = spt_DXR;
    for (TQMX_D3D12_ShaderFunctionType t : Types) {
        // Kinds other than ray generation and miss share the name CHit, and a kind listed twice
        // yields the same name twice. The fakes therefore need few identifiers.
        const QString name = t == sft_DXR_RayGenShader ? QStringLiteral("RayGen")
                             : t == sft_DXR_MissShader ? QStringLiteral("Miss")
                                                       : QStringLiteral("CHit");
        pass.AddShaderFunction(t, QStringLiteral("lib_6_3"), name);
    }
    return pass;
}

// A record with Count instances whose root arguments are Base + 1 .. 6; an
// instance's own matrices address when OwnMatrixes is set.
void FillRecord(TQMX_D3D12_DXR_RASSBT& R, int Count, uint64_t Base, uint64_t Frame, bool OwnMatrixes = false) {
    // Drops the instances of an earlier fill, so a record can be filled anew for another frame.
    R.RAS_Generator_TLAS.Reset(true, false);
    // Moves the instances along x by Base, which lets a test tell from a finished descriptor which
    // record it came from.
    TD3DXMATRIX m = D3D_MatrixTranslation(float(Base), 0, 0);
    for (int i = 0; i < Count; ++i)
        R.RAS_Generator_TLAS.AddInstance(nullptr, &m, 99, 0, OwnMatrixes ? Base + 100 + uint64_t(i) : 0);
    // The braces follow the member order of SBT_Data, not the order in a table's record, which is
    // why they begin with 5 and 6. The third value is the one read back as the first root
    // argument: 0x1001 for Base 0x1000.
    R.SBT_Data = {Base + 5, Base + 6, Base + 1, Base + 2, Base + 3, Base + 4};
    // Both stamps must match the manager's current frame for the record to be used; a record
    // stamped one frame earlier is left out.
    R.RenderFrameNr_RAS = R.RenderFrameNr_SBT = Frame;
}

// A manager cut off from the renderer: the frame number, the lookup of other objects and the
// structure sizes come from functions set here. These capture this object, so it must not be
// copied or moved.
struct ManagerWorld {
    // Above zero, so that Frame - 1 is still a valid unsigned number for stale records.
    static constexpr uint64_t Frame = 5;
    // Made for address 3, which the manager must leave out when it looks up other objects.
    TQMX_D3D12_DXR_RASSBT_Manager Manager{QStringLiteral("Tech"), 3};
    // Owns the records the manager is handed as plain pointers. Each sits in its own allocation,
    // so adding more addresses does not move it.
    std::map<int32_t, std::unique_ptr<TQMX_D3D12_DXR_RASSBT>> Others;
    // Addresses the manager asked for, in order, kept to show which ones it filtered out before
    // the lookup.
    std::vector<int32_t> Asked;
    ManagerWorld() {
        Manager.CurrentFrameNr = [] { return Frame; };
        Manager.FindObjectRASSBT = [this](int32_t Address, int32_t) -> PQMX_D3D12_DXR_RASSBT {
            Asked.push_back(Address);
            // Uses find and not the subscript, so a question about an unknown address gives null
            // and adds no entry.
            const auto it = Others.find(Address);
            return it == Others.end() ? nullptr : it->second.get();
        };
        Manager.Generator_TLAS().PrebuildInfo = [](const TGpuRaytracingASInputs& In,
                                                   TGpuRaytracingASPrebuildInfo& Info) {
            // Sizes grow with the number of descriptors, 5000 and 10000 bytes for five instances.
            // They are not zero, because a zero size makes Generate_RAS fail.
            Info.ScratchDataSizeInBytes = 1000 * In.NumDescs;
            Info.ResultDataMaxSizeInBytes = 2000 * In.NumDescs;
            return HRESULT(0);
        };
    }
    // Creates the record on first use and returns the same one later, so a test can fill it and go
    // on to change it.
    TQMX_D3D12_DXR_RASSBT& Other(int32_t Address) {
        auto& r = Others[Address];
        if (!r) r = std::make_unique<TQMX_D3D12_DXR_RASSBT>();
        return *r;
    }
};

}  // namespace

// Runs one frame for each case from records to table bytes: fill, list addresses, Generate_RAS,
// build entries, compute sizes, write, describe the dispatch. The sizes follow from 32 bytes of
// identifier plus six arguments of 8 bytes, 80, rounded up to 96. Sections round up to 64 and the
// table to 256: for five instances 128 + 192 + 512 = 832 becomes 1024.
TEST(DXRShaderBindingTable, SizesAlignmentsAndRecordsFollowTheFramesInstances) {
    struct Case {
        const char* Name;
        // Instances in the manager's own record, which comes first in its list.
        int OwnInstances;
        std::vector<std::pair<int32_t, int>> Others;  // address, instances (negative: a frame old)
        std::initializer_list<TQMX_D3D12_ShaderFunctionType> Pass;
        // Counts are miss functions times instances, and hit records one per instance: two misses
        // with two instances give 4 records of 32 bytes, 128 in all. The zeros of a pass without a
        // miss mean an empty section.
        uint32_t RayGenEntry, RayGenAligned, MissEntry, MissCount, MissAligned, HitEntry, HitCount, HitAligned, Table;
        std::vector<uint32_t> InstanceIDs;  // numbering of the records' instances
    };
    const auto RG = sft_DXR_RayGenShader, MS = sft_DXR_MissShader, CH = sft_DXR_HitClosestShader;
    const Case cases[] = {
        {"own object alone", 1, {}, {RG, MS, CH}, 96, 128, 32, 1, 64, 96, 1, 128, 512, {0}},
        {"own 2 and one object of 3",
         2,
         {{7, 3}},
         {RG, MS, CH},
         96,
         128,
         32,
         5,
         192,
         96,
         5,
         512,
         1024,
         {0, 1, 2, 3, 4}},
        {"a frame-old object and one outside the range are left out",
         1,
         {{8, -3}, {300, 2}, {3, 2}},
         {RG, CH},
         96,
         128,
         0,
         0,
         0,
         96,
         1,
         128,
         256,
         {0}},
        {"two misses per instance", 1, {{9, 1}}, {RG, MS, MS, CH}, 96, 128, 32, 4, 128, 96, 2, 192, 512, {0, 1}},
    };
    for (const Case& c : cases) {
        ManagerWorld w;
        // The own instances carry matrix addresses of their own, the other objects' do not, so the
        // hit records below cover both sources of that argument.
        FillRecord(*w.Manager.OwnRASSBTptr(), c.OwnInstances, 0x1000, ManagerWorld::Frame, true);
        for (const auto& [address, instances] : c.Others) {
            // Each address gets a base of its own, 0x8000 for address 7, so no two records share
            // an argument. The sign of the instance count selects the frame stamp and is removed
            // before filling.
            FillRecord(w.Other(address), std::abs(instances), 0x1000 * uint64_t(address + 1),
                       instances < 0 ? ManagerWorld::Frame - 1 : ManagerWorld::Frame);
            // Even the own address and one out of range are accepted here; they are sorted out
            // later, in Generate_RAS. The second call shows that a duplicate is refused.
            EXPECT_TRUE(w.Manager.AddressToUse_Add(address, 1)) << c.Name;
            EXPECT_FALSE(w.Manager.AddressToUse_Add(address, 1)) << c.Name << ": listed twice";
        }
        // No renderer here: the structure is numbered, not built.
        EXPECT_FALSE(w.Manager.Generate_RAS(nullptr, nullptr)) << c.Name;
        // Generate_RAS uses up the list even when it returns false, so addresses have to be added
        // again for the next frame.
        EXPECT_EQ(w.Manager.AddressesToUse_Count(), 0) << c.Name << ": objects are added every frame";
        for (int32_t a : w.Asked) EXPECT_TRUE(a != 3 && a < 300) << c.Name << ": asked for " << a;
        std::vector<uint32_t> ids;
        // Walks the records in the manager's order, own record first. Instance numbers must run on
        // from one record to the next: 0, 1 and then 2, 3, 4 in the second case.
        for (int32_t r = 0; r < w.Manager.RASSBTs_Count(); ++r) {
            const auto& g = w.Manager.RASSBT(r)->RAS_Generator_TLAS;
            // A record's entry number is its index in the list; the descriptors built later carry
            // it as their instance ID.
            EXPECT_EQ(w.Manager.RASSBT(r)->EntryNr, r) << c.Name;
            for (int32_t i = 0; i < g.InstancesCount(); ++i) ids.push_back(g.GetInstance(i)->instanceID);
        }
        EXPECT_EQ(ids, c.InstanceIDs) << c.Name;

        const TQMX_D3D12_Shader_Technique_Pass_Data pass = DXRPass(c.Pass);
        TQMX_D3D12_DXR_ShaderBindingTable& sbt = *w.Manager.SBTs().GetSBT(0, 1);
        sbt.Assign(&w.Manager, QStringLiteral("Tech"), &pass, 0, 1);
        // Takes the records that Generate_RAS gathered, so it must run after it and before
        // Generate_Done.
        ASSERT_EQ(sbt.DXRSBT_BuildEntries(ManagerWorld::Frame), S_OK) << c.Name;
        // The size of the whole table; the getters that follow give the parts it is made of.
        EXPECT_EQ(sbt.DXRSBT_ComputeSBTSize(), c.Table) << c.Name;
        EXPECT_EQ(sbt.RayGenEntrySize(), c.RayGenEntry) << c.Name;
        EXPECT_EQ(sbt.RayGenSectionSizeAligned(), c.RayGenAligned) << c.Name;
        EXPECT_EQ(sbt.MissEntries().Entrys_Length, c.MissCount) << c.Name;
        // Skipped without a miss function, where an entry size has no meaning.
        if (c.MissCount) EXPECT_EQ(sbt.MissEntrySize(), c.MissEntry) << c.Name;
        EXPECT_EQ(sbt.MissSectionSizeAligned(), c.MissAligned) << c.Name;
        EXPECT_EQ(sbt.HitGroupEntrySize(), c.HitEntry) << c.Name;
        EXPECT_EQ(sbt.HitGroupEntries().Entrys_Length, c.HitCount) << c.Name;
        EXPECT_EQ(sbt.HitGroupSectionSizeAligned(), c.HitAligned) << c.Name;

        // The table's bytes: identifiers, then the root arguments.
        FakeProperties props;
        // Three different fill values, so a record with another section's identifier shows up in
        // its first byte.
        props.Add("RayGen", 0xA1);
        props.Add("Miss", 0xB2);
        props.Add("HitGroup0", 0xC3);
        std::vector<uint8_t> table;
        ASSERT_EQ(sbt.DXRSBT_WriteTable(&props, table), S_OK) << c.Name;
        // Asserted, because the offsets below index straight into the table.
        ASSERT_EQ(table.size(), c.Table);
        EXPECT_EQ(table[0], 0xA1) << c.Name;
        uint64_t arg = 0;
        // The arguments start behind the 32 bytes of the identifier. Copied and not cast, since
        // the table is a plain byte array.
        std::memcpy(&arg, &table[32], 8);
        EXPECT_EQ(arg, 0x1001u) << c.Name << ": the own record's first root argument";
        // Miss records carry their identifier (a zero one is useless to the shaders).
        for (uint32_t i = 0; i < c.MissCount; ++i)
            EXPECT_EQ(table[c.RayGenAligned + i * 32], 0xB2) << c.Name << " miss " << i;
        // The hit section starts behind the other two with their padding, at 128 + 192 = 320 in
        // the second case.
        const uint32_t hitStart = c.RayGenAligned + c.MissAligned;
        // Counts on across the records. An instance finds its hit record by this running number,
        // so the table's order must be the order of the instances.
        uint32_t k = 0;
        for (int32_t r = 0; r < w.Manager.RASSBTs_Count(); ++r) {
            const TQMX_D3D12_DXR_RASSBT& rec = *w.Manager.RASSBT(r);
            for (int32_t i = 0; i < rec.RAS_Generator_TLAS.InstancesCount(); ++i, ++k) {
                // In the second case the last record, k = 4, starts at 320 + 4 * 96 = 704.
                const uint8_t* record = &table[hitStart + k * c.HitEntry];
                EXPECT_EQ(record[0], 0xC3) << c.Name << " hit " << k;
                uint64_t args[6];
                std::memcpy(args, record + 32, sizeof args);
                EXPECT_EQ(args[0], rec.SBT_Data.DXR_GPUAddress_CB_inRootSig) << c.Name << " hit " << k;
                uint64_t own = 0;
                // An instance's own matrix address wins; without one, the record's common address
                // is expected.
                const uint64_t matrixes = rec.RAS_Generator_TLAS.GetDXR_GPUAddress_CB_MatrixesIfSet(i, own)
                                              ? own
                                              : rec.SBT_Data.DXR_GPUAddress_CB_Matrixes;
                EXPECT_EQ(args[1], matrixes) << c.Name << " hit " << k;
                EXPECT_EQ(args[5], rec.SBT_Data.DXR_GPUAddress_DescriptorHeap_Object_GPU_SAMPLER);
            }
        }
        // Shows that the walk met as many instances as the table has hit records, so none went
        // unchecked.
        EXPECT_EQ(k, c.HitCount) << c.Name;
        // The start address is made up: nothing is uploaded, and only the arithmetic on top of it
        // is checked. Without misses the miss and hit tables start at the same address.
        sbt.DXRSBT_FillDispatchDesc(0x10000);
        const TGpuDispatchRaysDesc& d = *sbt.DXR_Dispatch_Rays_Desc();
        EXPECT_EQ(d.MissShaderTable.StartAddress, 0x10000u + c.RayGenAligned) << c.Name;
        EXPECT_EQ(d.HitGroupTable.StartAddress, 0x10000u + hitStart) << c.Name;
        EXPECT_EQ(d.HitGroupTable.StrideInBytes, c.HitEntry) << c.Name;
        EXPECT_EQ(d.Depth, 1u);
    }
}

// Takes one table through its refusals in turn. The log capture spans the whole test, so message
// counts add up, and the texts are matched to the letter.
TEST(DXRShaderBindingTable, FailuresAreLoggedAndNamed) {
    zeltest::LogCapture log;
    ManagerWorld w;
    FillRecord(*w.Manager.OwnRASSBTptr(), 1, 0x1000, ManagerWorld::Frame);
    // Fills the manager's record list. The result is ignored, since without a renderer it is
    // false, as in the test above.
    w.Manager.Generate_RAS(nullptr, nullptr);
    // A pass without a ray-generation function.
    const TQMX_D3D12_Shader_Technique_Pass_Data noRayGen = DXRPass({sft_DXR_MissShader, sft_DXR_HitClosestShader});
    TQMX_D3D12_DXR_ShaderBindingTable sbt(&w.Manager, QStringLiteral("Tech"), &noRayGen, 0, 0);
    EXPECT_TRUE(Failed(sbt.DXRSBT_BuildEntries(ManagerWorld::Frame)));
    EXPECT_EQ(log.CountContaining(QStringLiteral(
                  "TQMX_D3D12_DXR_ShaderBindingTable.DXRSBT_Generate(Tech) error: RayGeneneration-Shader "
                  "not set")),
              1);
    // Twice a ray generation: the first stays.
    const uint64_t args[6] = {1, 2, 3, 4, 5, 6};
    // The failed build left no ray-generation entry, so the first call adds one and the second is
    // ignored.
    sbt.DXRSBT_AddRayGenerationProgram(QStringLiteral("First"), args, 5);
    sbt.DXRSBT_AddRayGenerationProgram(QStringLiteral("Second"), args, 5);
    EXPECT_EQ(sbt.RayGenEntries().Entrys_Length, 1u);
    EXPECT_EQ(sbt.RayGenEntries().Entrys[0].FEntryPoint, QStringLiteral("First"));
    // An export the pipeline does not know ends the build with the range error.
    const TQMX_D3D12_Shader_Technique_Pass_Data pass = DXRPass({sft_DXR_RayGenShader, sft_DXR_HitClosestShader});
    // Binds the same table object to another pass; the entries added by hand above play no part in
    // the build that follows.
    sbt.Assign(&w.Manager, QStringLiteral("Tech"), &pass, 0, 0);
    FakeProperties props;
    // Ray generation is known here and HitGroup0 is not, so the build gets past the first section
    // and stops at the hit records.
    props.Add("RayGen", 1);
    EXPECT_TRUE(Failed(sbt.DXRSBT_Generate(&props, nullptr)));
    EXPECT_TRUE(log.CountContaining(QStringLiteral("Unknown shader identifier used in SBT[HitGroup0]")) == 1);
    // A failed build leaves the size at zero, which marks the table as not built.
    EXPECT_EQ(sbt.ComputedSBTSize(), 0u);
    // A graphics pass is refused.
    TQMX_D3D12_Shader_Technique_Pass_Data graphics = pass;
    graphics.ShaderPassType = spt_Graphics;
    sbt.Assign(&w.Manager, QStringLiteral("Tech"), &graphics, 0, 0);
    EXPECT_TRUE(Failed(sbt.DXRSBT_Generate(&props, nullptr)));
    EXPECT_TRUE(log.CountContaining(QStringLiteral("ShaderPassType(spt_Graphics) wrong: must be spt_DXR")) == 1);
    // After the frame's end the list is empty: no records, no ray generation.
    w.Manager.Generate_Done();
    EXPECT_EQ(w.Manager.RASSBTs_Count(), 0);
    sbt.Assign(&w.Manager, QStringLiteral("Tech"), &pass, 0, 0);
    EXPECT_TRUE(Failed(sbt.DXRSBT_BuildEntries(ManagerWorld::Frame)));
    // Two in all: one from the pass without the function and one from the empty record list.
    EXPECT_EQ(log.CountContaining(QStringLiteral("RayGeneneration-Shader not set")), 2);
}

namespace {

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class RaytracingGpuTest : public rendertest::RendererGpuTest {};

}  // namespace

// First shows that a device without ray tracing yields errors and no objects, then runs the same
// classes with faked sizes and builds but real buffers, and reads back what was written into them.
TEST_F(RaytracingGpuTest, TheDeviceRefusesRayTracingAndTheStructuresAreBuiltOnTheFake) {
    // Has to be set before the renderer is made; the tests that leave it alone find ray tracing
    // supported.
    Raytracing = false;
    MakeGpuRenderer();
    TQMX_D3D_Renderer& R = *Renderer;
    // Captured after the renderer was made, so that its start-up messages do not count.
    zeltest::LogCapture log;
    // A device without ray tracing: no pipeline, no sizes; the pass is skipped.
    TQMX_D3D12_DXRState state(QStringLiteral("Tech.Pass0"), nullptr);
    state.DXRState_AddLibrary(nullptr, {QStringLiteral("RayGen")});
    // No factory is set, so the request goes to the device and its refusal is returned as it is.
    EXPECT_EQ(state.DXRState_Generate(), GPU_ERROR_UNSUPPORTED);
    EXPECT_EQ(state.DXRStateObject(), nullptr);
    EXPECT_EQ(log.CountContaining(QStringLiteral("TQMX_D3D12_DXRState[Tech.Pass0].DXRState_Generate.CreateStateObject "
                                                 "FAILED: Could not create the raytracing state object: ")),
              1);
    {
        TQMX_D3D12_DXR_RASSBT_Manager m(QStringLiteral("Tech"), 0);
        // Stamped with the renderer's own frame number, because this manager keeps its own source
        // for the current frame.
        FillRecord(*m.OwnRASSBTptr(), 1, 0x1000, R.FrameNr());
        // With neither a faked size nor a device that knows one, the size is zero and no build is
        // tried.
        EXPECT_FALSE(m.Generate_RAS(R.D3D12_CommandManager_Copy(), nullptr));
        EXPECT_EQ(log.CountContaining(QStringLiteral(
                      "TechRASSBT_Manager.Generate_RAS().ComputeASBufferSizes(TLAS_Scratch_DataSizeInBytes) error: "
                      "Size = 0")),
                  1);
    }

    // The fake's sizes and builds: own 2 instances, one object of 3.
    ManagerWorld w;
    // With a renderer set, the buffers are really allocated; sizes and build still come from the
    // fakes.
    w.Manager.Renderer = &R;
    std::vector<TGpuRaytracingASInputs> builds;
    // Records the inputs instead of building. Both addresses must be set, which shows that result
    // and scratch buffers exist before the build is asked for.
    w.Manager.BuildAccelerationStructure = [&builds](TGpuGraphicsCommandList*, const TGpuRaytracingASInputs& In,
                                                     uint64_t Dest, uint64_t Scratch, uint64_t) {
        EXPECT_NE(Dest, 0u);
        EXPECT_NE(Scratch, 0u);
        builds.push_back(In);
        return HRESULT(0);
    };
    FillRecord(*w.Manager.OwnRASSBTptr(), 2, 0x1000, ManagerWorld::Frame);
    FillRecord(w.Other(7), 3, 0x8000, ManagerWorld::Frame);
    w.Manager.AddressToUse_Add(7, 1);
    TQMX_D3D12_Renderer_CommandManager* cm = R.D3D12_CommandManager_Copy();
    // The command manager is locked, then recording begins; executing and unlocking follow in
    // reverse. Generate_RAS is called in between, while the list is open.
    ASSERT_TRUE(cm->Lock(0xFFFFFFFF));
    ASSERT_EQ(cm->CommandList_BeginRecording(), S_OK);
    EXPECT_TRUE(w.Manager.Generate_RAS(cm, nullptr));
    // A second head of the same frame: no second build.
    EXPECT_TRUE(w.Manager.Generate_RAS(cm, nullptr));
    EXPECT_GE(cm->CommandList_EndRecordingAndExecute(true, false, nullptr), 0);
    cm->Unlock();
    ASSERT_EQ(builds.size(), 1u);
    EXPECT_EQ(builds[0].Type, TGpuRaytracingASType::TopLevel);
    // Two own instances and three of the object at address 7 go into a single structure.
    EXPECT_EQ(builds[0].NumDescs, 5u);
    const TGpuResourcePtr& descs = w.Manager.DescriptorsBuffer()->UploadHeap;
    // The build reads the descriptors straight from the upload buffer, which is why the test can
    // map that buffer and read the same bytes.
    EXPECT_EQ(builds[0].InstanceDescs, descs->GetGPUVirtualAddress());
    void* mapped = nullptr;
    ASSERT_EQ(descs->Map(0, nullptr, &mapped), S_OK);
    const auto* d = static_cast<const TQMX_DXR_InstanceDesc*>(mapped);
    // Here the ID is the number of the record and not the running number of the instance; the
    // running number sits in the hit-group contribution. For k = 3 that is ID 1 and contribution
    // 3.
    const uint32_t ids[] = {0, 0, 1, 1, 1};
    for (uint32_t k = 0; k < 5; ++k) {
        EXPECT_EQ(d[k].InstanceID_Mask & 0xFFFFFFu, ids[k]) << k;
        // The upper eight bits hold the instance mask. With all of them set, an instance is met by
        // rays of any mask but zero.
        EXPECT_EQ(d[k].InstanceID_Mask >> 24, 0xFFu) << k;
        // The lower 24 bits select the hit record. As the table has one record per instance in the
        // same order, the value must be k itself.
        EXPECT_EQ(d[k].HitGroupIndex_Flags & 0xFFFFFFu, k) << k;
        EXPECT_EQ(d[k].HitGroupIndex_Flags >> 24, GPU_RAYTRACING_INSTANCE_FLAG_TRIANGLE_CULL_DISABLE) << k;
    }
    // The transform's first three rows of the transposed matrix: x moves by the record's base.
    EXPECT_EQ(d[0].Transform[0][3], float(0x1000));
    EXPECT_EQ(d[4].Transform[0][3], float(0x8000));
    descs->Unmap(0, nullptr);

    // The binding table of the frame, uploaded into its buffer.
    const TQMX_D3D12_Shader_Technique_Pass_Data pass =
        DXRPass({sft_DXR_RayGenShader, sft_DXR_MissShader, sft_DXR_HitClosestShader});
    TQMX_D3D12_DXR_ShaderBindingTable& sbt = *w.Manager.SBTs().GetSBT(1, 2);
    sbt.Assign(&w.Manager, QStringLiteral("Tech"), &pass, 1, 2);
    // A table taken from the manager's collection is given its renderer by hand here, as it needs
    // one to create and fill its buffer.
    sbt.Renderer = &R;
    FakeProperties props;
    props.Add("RayGen", 0xA1);
    props.Add("Miss", 0xB2);
    props.Add("HitGroup0", 0xC3);
    ASSERT_EQ(sbt.DXRSBT_Generate(&props, nullptr), S_OK) << log.Texts().join(u'\n').toStdString();
    ASSERT_TRUE(sbt.Buffer() && sbt.Buffer()->GPUResource);
    EXPECT_EQ(sbt.Buffer()->DebugName_GPU, QStringLiteral("Tech.SBT[1, 2].GPU"));
    // At least the 1024 bytes of the table; the buffer may be larger.
    EXPECT_GE(sbt.Buffer()->GPUResource->SizeInBytes(), 1024u);
    const uint64_t base = sbt.Buffer()->GPUResource->GetGPUVirtualAddress();
    const TGpuDispatchRaysDesc& rays = *sbt.DXR_Dispatch_Rays_Desc();
    EXPECT_EQ(rays.RayGenerationShaderRecord.StartAddress, base);
    // The size of the single record, 96, not the 128 that its section takes up with padding.
    EXPECT_EQ(rays.RayGenerationShaderRecord.SizeInBytes, 96u);
    EXPECT_EQ(rays.MissShaderTable.StartAddress, base + 128);
    EXPECT_EQ(rays.HitGroupTable.StartAddress, base + 128 + 192);
    // The used size without padding, 480 bytes, although the section occupies 512.
    EXPECT_EQ(rays.HitGroupTable.SizeInBytes, 5u * 96);
    // The image is the table's copy in main memory; byte 128 is the start of the first miss
    // record.
    EXPECT_EQ(sbt.TableImage()[128], 0xB2);

    w.Manager.Generate_Done();
    // Frees the buffers but leaves the table object in place, so the reference to it can still be
    // read below.
    w.Manager.Reset(true);
    EXPECT_EQ(w.Manager.DescriptorsBuffer(), nullptr);
    EXPECT_EQ(sbt.Buffer(), nullptr);
}

// A re-initialisation asked for but not yet done: the render thread's
// draws still build their frame's structure with the device they draw with.
TEST_F(RaytracingGpuTest, APendingReinitialisationLeavesNoFrameWithoutItsStructure) {
    MakeGpuRenderer();
    TQMX_D3D_Renderer& R = *Renderer;
    // Asks for the re-initialisation without carrying it out, which leaves the renderer in the
    // state between the two.
    R.RequestInitialize(true);
    TQMX_D3D12_DXR_RASSBT_Manager m(QStringLiteral("Tech"), 0);
    m.Renderer = &R;
    uint64_t frame = 1;
    // Reads the local variable by reference, so raising it below moves the manager on to the next
    // frame.
    m.CurrentFrameNr = [&frame] { return frame; };
    // The build is faked but the sizes are not, so the outcome depends on which device can be
    // asked for them.
    m.BuildAccelerationStructure = [](TGpuGraphicsCommandList*, const TGpuRaytracingASInputs&, uint64_t, uint64_t,
                                      uint64_t) { return HRESULT(0); };
    TQMX_D3D12_Renderer_CommandManager* cm = R.D3D12_CommandManager_Copy();
    ASSERT_TRUE(cm->Lock(0xFFFFFFFF));
    ASSERT_EQ(cm->CommandList_BeginRecording(), S_OK);
    {
        zeltest::LogCapture log;
        FillRecord(*m.OwnRASSBTptr(), 1, 0x1000, frame);
        EXPECT_FALSE(m.Generate_RAS(cm, nullptr)) << "no device is ready to ask for the sizes";
        // Closes the failed frame, so the next one starts with an empty list.
        m.Generate_Done();
    }
    ++frame;
    FillRecord(*m.OwnRASSBTptr(), 1, 0x1000, frame);
    // The same call with the device passed in succeeds, although the re-initialisation is still
    // pending: the caller's device is asked for the sizes.
    EXPECT_TRUE(m.Generate_RAS(cm, nullptr, R.D3D12_Device().get()));
    EXPECT_GE(cm->CommandList_EndRecordingAndExecute(true, false, nullptr), 0);
    cm->Unlock();
}

// A technique user object reaches its binding tables through its
// ray-tracing part, which the renderer registers.
TEST_F(RaytracingGpuTest, AUserObjectPreparesBuildsAndReleasesItsBindingTablesThroughItsPart) {
    zeltest::LogCapture log;
    // Takes away the maker, so the object made next has no ray-tracing part. Making the renderer
    // afterwards registers it again, which is why the second object is created later.
    QMX_DXR_SetUserObjectPartMaker(nullptr);
    {
        TQMX_D3D12_ShaderTechnique_UserObject_Impl alone(nullptr, QStringLiteral("Alone"), 2);
        EXPECT_EQ(alone.GetDXR_RASSBT_Manager(), nullptr);
        EXPECT_EQ(alone.SBT_Prepare(nullptr, 0, 0, false, nullptr), E_NOINTERFACE);
    }
    MakeGpuRenderer();
    TQMX_D3D_Renderer& R = *Renderer;
    TQMX_D3D12_ShaderTechnique_UserObject_Impl user(nullptr, QStringLiteral("ST_Obj_Graphics_3"), 3);
    // No table has been selected yet, so there is nothing to update.
    EXPECT_EQ(user.SBT_CheckUpdate(1, 2, nullptr), E_FAIL);
    // The object hands out an interface; the cast reaches the part behind it, through which the
    // test sets its fakes.
    auto* part = dynamic_cast<TQMX_D3D12_DXR_UserObjectPart*>(user.GetDXR_RASSBT_Manager());
    ASSERT_NE(part, nullptr);
    TQMX_D3D12_DXR_RASSBT_Manager& m = part->Manager();
    EXPECT_EQ(m.AssignedAddress(), 3);
    // No structure yet: the renderer's null view.
    EXPECT_EQ(user.GetDXR_TLAS_SRV_DescriptorHandle(), &RendererPeer::FD3D12_NULL_SRVDescriptorHandle12_TLAS(R));

    // The frame's records: own 2 instances (the structure's build is the fake's).
    part->SetRenderer(&R);
    m.CurrentFrameNr = [] { return ManagerWorld::Frame; };
    m.Generator_TLAS().PrebuildInfo = [](const TGpuRaytracingASInputs& In, TGpuRaytracingASPrebuildInfo& Info) {
        Info.ScratchDataSizeInBytes = 1000 * In.NumDescs;
        Info.ResultDataMaxSizeInBytes = 2000 * In.NumDescs;
        return HRESULT(0);
    };
    m.BuildAccelerationStructure = [](TGpuGraphicsCommandList*, const TGpuRaytracingASInputs&, uint64_t, uint64_t,
                                      uint64_t) { return HRESULT(0); };
    FillRecord(*m.OwnRASSBTptr(), 2, 0x1000, ManagerWorld::Frame);
    TQMX_D3D12_Renderer_CommandManager* cm = R.D3D12_CommandManager_Copy();
    ASSERT_TRUE(cm->Lock(0xFFFFFFFF));
    ASSERT_EQ(cm->CommandList_BeginRecording(), S_OK);
    // Tables take their records from the manager, so the frame's structure has to exist before the
    // build further down.
    EXPECT_TRUE(m.Generate_RAS(cm, nullptr));
    EXPECT_GE(cm->CommandList_EndRecordingAndExecute(true, false, nullptr), 0);
    cm->Unlock();

    // Each pass and call has its table; preparing selects it without building.
    const TQMX_D3D12_Shader_Technique_Pass_Data pass =
        DXRPass({sft_DXR_RayGenShader, sft_DXR_MissShader, sft_DXR_HitClosestShader});
    EXPECT_EQ(user.SBT_Prepare(&pass, 1, 2, false, nullptr), S_OK);
    TQMX_D3D12_DXR_ShaderBindingTable* table = part->ActiveTable();
    ASSERT_EQ(table, m.SBTs().GetSBT(1, 2));
    EXPECT_EQ(table->PassData(), &pass);
    // Zero shows that preparing chose the table and noted its pass, but wrote nothing.
    EXPECT_EQ(table->ComputedSBTSize(), 0u);
    // A negative pass number is refused and also drops the earlier selection, so the valid call
    // has to be repeated for the steps that follow.
    EXPECT_EQ(user.SBT_Prepare(&pass, -1, 0, false, nullptr), E_INVALIDARG);
    EXPECT_FALSE(part->HasActiveTable());
    ASSERT_EQ(user.SBT_Prepare(&pass, 1, 2, false, nullptr), S_OK);
    // Building wants an active render state, or the pipeline's identifiers.
    EXPECT_EQ(user.SBT_CheckUpdate(1, 2, nullptr), E_FAIL);
    // With no properties passed and no active state to take them from, the build is refused and
    // the reason is logged.
    EXPECT_EQ(user.SBT_CheckGenerate(nullptr, nullptr), E_NOINTERFACE);
    EXPECT_EQ(log.CountContaining(QStringLiteral(
                  "TQMX_D3D12_ShaderTechnique_UserObject.SBT_CheckGenerate error: StateObjectProperties not assigned")),
              1);
    FakeProperties props;
    props.Add("RayGen", 0xA1);
    props.Add("Miss", 0xB2);
    props.Add("HitGroup0", 0xC3);
    // Passing the properties directly does without a render state.
    ASSERT_EQ(user.SBT_CheckGenerate(&props, nullptr), S_OK) << log.Texts().join(u'\n').toStdString();
    // Belongs to the active table; after DeInit the same call returns null.
    const TGpuDispatchRaysDesc* rays = user.DXR_Active_DispatchDesc();
    ASSERT_NE(rays, nullptr);
    // One record for each of the two own instances, 192 bytes.
    EXPECT_EQ(rays->HitGroupTable.SizeInBytes, 2u * 96);
    EXPECT_EQ(table->TableImage()[0], 0xA1);
    EXPECT_EQ(table->TableImage()[128], 0xB2);
    ASSERT_TRUE(table->Buffer() && table->Buffer()->GPUResource);

    // The active states' reset keeps the table's buffer; unbinding frees
    // the tables and the manager's buffers.
    user.ActiveStates_Reset();
    // The size falls back to zero, so the table counts as not built, while its buffer is kept for
    // the next build.
    EXPECT_EQ(table->ComputedSBTSize(), 0u);
    EXPECT_TRUE(table->Buffer() && table->Buffer()->GPUResource);
    EXPECT_NE(m.DescriptorsBuffer(), nullptr);
    // Empties the collection of tables, so the pointer held in table is not used after this call.
    user.DeInit(false);
    EXPECT_FALSE(part->HasActiveTable());
    EXPECT_TRUE(m.SBTs().PassSBT.empty());
    EXPECT_EQ(m.DescriptorsBuffer(), nullptr);
    EXPECT_EQ(user.DXR_Active_DispatchDesc(), nullptr);
}

// On a device with ray tracing the frame's top level is built by the device
// (own record and an included object's, five instances), once a frame, and
// its view names the structure.
TEST_F(RaytracingGpuTest, TheFramesTopLevelIsBuiltOnADeviceWithRayTracing) {
    MakeGpuRenderer();
    TQMX_D3D_Renderer& R = *Renderer;
    ASSERT_TRUE(R.DXR_Supported());
    zeltest::LogCapture log;
    ManagerWorld w;
    w.Manager.Renderer = &R;
    // Removes the fake installed by ManagerWorld. Left in place, made-up sizes would be used for a
    // real build.
    w.Manager.Generator_TLAS().PrebuildInfo = nullptr;  // the device's sizes
    FillRecord(*w.Manager.OwnRASSBTptr(), 2, 0x1000, ManagerWorld::Frame);
    FillRecord(w.Other(7), 3, 0x8000, ManagerWorld::Frame);
    w.Manager.AddressToUse_Add(7, 1);
    TQMX_D3D12_Renderer_CommandManager* cm = R.D3D12_CommandManager_Graphics();
    ASSERT_TRUE(cm->Lock(0xFFFFFFFF));
    ASSERT_EQ(cm->CommandList_BeginRecording(), S_OK);
    // The descriptor heap is where the view of the structure is placed; the faked runs pass null
    // instead.
    EXPECT_TRUE(w.Manager.Generate_RAS(cm, R.D3D12_DescriptorHeap_CPU_CBV_SRV_UAV()))
        << log.Texts().join(u'\n').toStdString();
    EXPECT_TRUE(w.Manager.Generate_RAS(cm, R.D3D12_DescriptorHeap_CPU_CBV_SRV_UAV())) << "a second head of the frame";
    EXPECT_GE(cm->CommandList_EndRecordingAndExecute(true, false, nullptr), 0);
    cm->Unlock();
    const TQMX_Renderer_RASBuffer& tlas = w.Manager.TLAS_Result();
    ASSERT_FALSE(tlas.IsNil());
    // The structure may share a larger buffer, so its own address has to meet the alignment.
    EXPECT_EQ(tlas.BufferLocationGPU % GPU_RAYTRACING_AS_BYTE_ALIGNMENT, 0u);
    ASSERT_TRUE(tlas.SRVData.IsSet);
    // On this device a CPU descriptor handle is the address of a slot, so the written view can be
    // inspected through it.
    const auto* slot = reinterpret_cast<const TGpuDescriptorSlot*>(tlas.SRVData.SRVDescriptorHandle12.ptr);
    EXPECT_EQ(slot->Dimension, TGpuViewDimension::RaytracingAccelerationStructure);
    // The view must point at the structure itself and not merely at the buffer around it.
    EXPECT_EQ(slot->Offset, tlas.BufferLocationGPU);
    EXPECT_EQ(log.CountContaining(QStringLiteral("error")), 0) << log.Texts().join(u'\n').toStdString();
}

namespace {

// An effect file's ray-tracing pass: one ray per pixel along +z from the
// plane z = -1; the closest hit writes red, the miss blue. The HLSL of the
// file's graphics pass stays outside the stages' compiles.
const char* const kRayEffectSource = R"(
#ifndef ZEL_RAYTRACING
float4 PS_Unused() : SV_Target { return float4(0, 0, 0, 1); }
#elif defined(ZEL_RAYTRACING_RG)
layout(set = 1, binding = 32) uniform accelerationStructureEXT Scene;
layout(set = 1, binding = 64, rgba8) writeonly uniform image2D Output;
layout(location = 0) rayPayloadEXT vec4 Colour;
void RG() {
    const vec2 at = (vec2(gl_LaunchIDEXT.xy) + 0.5) / vec2(gl_LaunchSizeEXT.xy) * 2.0 - 1.0;
    Colour = vec4(0.0);
    traceRayEXT(Scene, gl_RayFlagsOpaqueEXT, 0xFF, 0, 0, 0, vec3(at, -1.0), 0.001, vec3(0.0, 0.0, 1.0), 100.0, 0);
    imageStore(Output, ivec2(gl_LaunchIDEXT.xy), Colour);
}
#elif defined(ZEL_RAYTRACING_MS)
layout(location = 0) rayPayloadInEXT vec4 Colour;
void MS() { Colour = vec4(0.0, 0.0, 1.0, 1.0); }
#else
layout(location = 0) rayPayloadInEXT vec4 Colour;
void CH() { Colour = vec4(1.0, 0.0, 0.0, 1.0); }
#endif
)";
// The file includes Ray.hlsl by its bare name, so both must lie in one directory. RG, MS and CH
// are the functions in that source. A recursion depth of 1 is enough, since rays are traced from
// ray generation alone.
const char* const kRayEffect =
    "#include \"Ray.hlsl\"\ntechnique Ray\npass R\nZEL_Pass_DXR_MaxRecursionDepth: 1\n"
    "RayGenShader = compile rgen_6_3 RG();\nMissShader = compile rmiss_6_3 MS();\n"
    "ClosestHitShader = compile rchit_6_3 CH();\n";

// Whether pixel (X, Y) of a Size x Size launch lies inside the triangle
// (-0.5, -0.5), (0.5, -0.5), (0, 0.5) by at least a margin, outside by it,
// or too near an edge to judge (0).
int RayTriangleSide(uint32_t X, uint32_t Y, uint32_t Size) {
    // The same mapping of pixel centres to -1..1 as in the ray-generation shader; if one changes,
    // so must the other. Pixel 0 of 16 becomes -0.9375.
    const float x = (X + 0.5f) / Size * 2 - 1, y = (Y + 0.5f) / Size * 2 - 1;
    // The corners run counter-clockwise, so a point inside lies to the left of every edge. They
    // repeat the triangle of the test below.
    const float v[3][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.0f, 0.5f}};
    bool inside = true;
    float least = 1e9f;
    for (int e = 0; e < 3; ++e) {
        const float* a = v[e];
        const float* b = v[(e + 1) % 3];
        const float ex = b[0] - a[0], ey = b[1] - a[1];
        // Signed distance to the line through an edge, positive on the inner side. For the bottom
        // edge it comes down to y + 0.5.
        const float d = (ex * (y - a[1]) - ey * (x - a[0])) / std::sqrt(ex * ex + ey * ey);
        inside = inside && d >= 0;
        // Measured to the endless lines, so a pixel well outside but close to an edge's extension
        // also counts as undecided.
        least = std::min(least, std::fabs(d));
    }
    // Pixel (8, 8) of 16 lies at (0.0625, 0.0625), with distances of about 0.56, 0.14 and 0.25:
    // inside. Pixel (0, 0) is outside, about 0.2 beyond the left edge.
    return least < 0.03f ? 0 : inside ? 1 : -1;
}

// With the renderer-tools library, which compiles the effect file.
class RaytracingEffectTest : public RaytracingGpuTest {
protected:
    void SetUp() override {
        RaytracingGpuTest::SetUp();
        QString text;
        ASSERT_TRUE(ZEL_Renderer_Tools_Dll_LoadFrom(zeltest::buildDir() + QStringLiteral("/src"), text))
            << text.toStdString();
    }
    // The base is torn down first, while the tools library is still loaded; unloading comes last.
    void TearDown() override {
        RaytracingGpuTest::TearDown();
        ZEL_Renderer_Tools_Dll_Unload();
    }
};

}  // namespace

// A technique of an effect file makes its ray-tracing pipeline through the
// renderer (the renderer's global and local root signatures, hit group
// "HitGroup0"); traced over a triangle into a target, every pixel is the
// closest hit's colour inside the triangle and the miss's outside.
TEST_F(RaytracingEffectTest, AnEffectFilesRayTracedPassWritesItsHitAndMissColours) {
    MakeGpuRenderer();
    TQMX_D3D_Renderer& R = *Renderer;
    ASSERT_TRUE(R.DXR_Supported());
    // Deletes the directory with its files at the end of the test.
    QTemporaryDir dir;
    for (const auto& [name, text] :
         {std::pair<const char*, const char*>{"Ray.hlsl", kRayEffectSource}, {"Ray.zelfx", kRayEffect}}) {
        // Closed at the end of each round, so the contents are on disk before the effect file is
        // read.
        QFile file(dir.filePath(QLatin1String(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    zeltest::LogCapture log;
    TQMX_D3D12_ShaderTechnique_UserObject_Impl user(R.ShaderManager(), QStringLiteral("Ray"));
    // Set before Init, and the same signature is used again for the usage check and on the command
    // list; the pipeline and the bound signature have to agree.
    user.SetBaseRootSignature_Compute(&RendererPeer::FD3D12_RootSignature_Objects_DXR_Global_Base(R));
    ASSERT_TRUE(
        user.Init(dir.filePath(QStringLiteral("Ray.zelfx")), QStringLiteral("Ray"), nullptr, cInfiniteWaitingTime));
    ASSERT_TRUE(user.BeginUsage_IfValid(&RendererPeer::FD3D12_RootSignature_Objects_DXR_Global_Base(R), 30000, true))
        << log.Texts().join(u'\n').toStdString();
    // Holds the state beyond EndUsage, since the pipeline and its properties are needed until the
    // dispatch is done.
    const IQMX_Renderer_D3D12_RenderState state = user.GetRenderState_Pass(0);
    user.EndUsage();
    ASSERT_TRUE(state && state->DXRStateObject && state->DXRStateObjectProperties)
        << log.Texts().join(u'\n').toStdString();
    EXPECT_TRUE(state->IsValid());
    EXPECT_EQ(log.CountContaining(QStringLiteral("->DXRState_Generate SUCCESS")), 1);
    const TGpuStateObjectProperties& props = *state->DXRStateObjectProperties;
    // Asserted here because the three pointers are copied from without another check when the
    // tables are filled.
    ASSERT_NE(props.GetShaderIdentifier("RG"), nullptr);
    ASSERT_NE(props.GetShaderIdentifier("MS"), nullptr);
    ASSERT_NE(props.GetShaderIdentifier("HitGroup0"), nullptr);

    TGpuDevice& device = *R.D3D12_Device();
    // Uses EXPECT and not ASSERT, because a fatal assertion needs a function that returns nothing.
    const auto buffer = [&](TGpuHeapType Type, uint64_t Bytes, TGpuResourceStates State) {
        TGpuHeapProperties heap;
        heap.Type = Type;
        TGpuResourceDesc desc = TGpuResourceDesc::Buffer(Bytes);
        // Structures and scratch memory are written by the GPU, which needs unordered access;
        // buffers in the upload and readback heaps do without the flag.
        if (Type == TGpuHeapType::Default) desc.Flags = GPU_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS;
        TGpuResourcePtr out;
        EXPECT_EQ(device.CreateCommittedResource(heap, 0, desc, State, nullptr, out), S_OK);
        return out;
    };
    // A failed assertion in here leaves the lambda but not the test.
    const auto fill = [](const TGpuResourcePtr& B, const void* Data, size_t Bytes) {
        void* p = nullptr;
        ASSERT_EQ(B->Map(0, nullptr, &p), S_OK);
        std::memcpy(p, Data, Bytes);
        B->Unmap(0, nullptr);
    };
    // The triangle's bottom level and one instance of it.
    const float triangle[3][3] = {{-0.5f, -0.5f, 0.0f}, {0.5f, -0.5f, 0.0f}, {0.0f, 0.5f, 0.0f}};
    TGpuResourcePtr vertices = buffer(TGpuHeapType::Upload, sizeof triangle, GPU_RESOURCE_STATE_GENERIC_READ);
    fill(vertices, triangle, sizeof triangle);
    TGpuRaytracingGeometryDesc geometry;
    geometry.Flags = 1;
    geometry.Triangles.VertexFormat = TGpuFormat(6);  // R32G32B32_FLOAT
    geometry.Triangles.VertexBufferStart = vertices->GetGPUVirtualAddress();
    // Three floats of four bytes, packed without a gap.
    geometry.Triangles.VertexBufferStride = 12;
    geometry.Triangles.VertexCount = 3;
    TGpuRaytracingASInputs bottom;
    bottom.NumDescs = 1;
    // Holds a pointer to geometry, which must therefore live until the build has been recorded.
    bottom.pGeometryDescs = &geometry;
    TGpuRaytracingASPrebuildInfo bottomSizes, topSizes;
    ASSERT_EQ(device.GetRaytracingAccelerationStructurePrebuildInfo(bottom, bottomSizes), S_OK);
    TGpuResourcePtr blas = buffer(TGpuHeapType::Default, bottomSizes.ResultDataMaxSizeInBytes,
                                  GPU_RESOURCE_STATE_RAYTRACING_ACCELERATION_STRUCTURE);
    // The instance as the device reads it: 48 bytes of transform, two packed words and an address,
    // 64 in all. Identity transform, ID 0 and contribution 0 lead to the first hit record; the
    // mask 0xFF matches the one the shader traces with.
    struct {
        float Transform[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
        uint32_t IdAndMask = 0xFFu << 24;
        uint32_t ContributionAndFlags = GPU_RAYTRACING_INSTANCE_FLAG_TRIANGLE_CULL_DISABLE << 24;
        uint64_t AccelerationStructure = 0;
    } instance;
    static_assert(sizeof instance == GPU_RAYTRACING_INSTANCE_DESC_SIZE);
    // The address is known once the buffer exists; its contents are needed only when the top level
    // is built on the command list.
    instance.AccelerationStructure = blas->GetGPUVirtualAddress();
    TGpuResourcePtr instances = buffer(TGpuHeapType::Upload, sizeof instance, GPU_RESOURCE_STATE_GENERIC_READ);
    fill(instances, &instance, sizeof instance);
    TGpuRaytracingASInputs top;
    top.Type = TGpuRaytracingASType::TopLevel;
    top.NumDescs = 1;
    top.InstanceDescs = instances->GetGPUVirtualAddress();
    ASSERT_EQ(device.GetRaytracingAccelerationStructurePrebuildInfo(top, topSizes), S_OK);
    TGpuResourcePtr tlas = buffer(TGpuHeapType::Default, topSizes.ResultDataMaxSizeInBytes,
                                  GPU_RESOURCE_STATE_RAYTRACING_ACCELERATION_STRUCTURE);
    // Either scratch buffer is large enough for either build. With one for each, the second build
    // does not write over memory the first is using.
    const uint64_t scratchBytes = std::max(bottomSizes.ScratchDataSizeInBytes, topSizes.ScratchDataSizeInBytes);
    TGpuResourcePtr scratch = buffer(TGpuHeapType::Default, scratchBytes, GPU_RESOURCE_STATE_UNORDERED_ACCESS);
    TGpuResourcePtr scratch2 = buffer(TGpuHeapType::Default, scratchBytes, GPU_RESOURCE_STATE_UNORDERED_ACCESS);

    // The tables: ray generation at 0, miss at 64, the hit group at 128.
    TGpuResourcePtr tables = buffer(TGpuHeapType::Upload, 256, GPU_RESOURCE_STATE_GENERIC_READ);
    {
        void* p = nullptr;
        ASSERT_EQ(tables->Map(0, nullptr, &p), S_OK);
        for (const auto& [name, at] : {std::pair<const char*, int>{"RG", 0}, {"MS", 64}, {"HitGroup0", 128}})
            std::memcpy(static_cast<uint8_t*>(p) + at, props.GetShaderIdentifier(name),
                        GPU_SHADER_IDENTIFIER_SIZE_IN_BYTES);
        tables->Unmap(0, nullptr);
    }
    constexpr uint32_t kSize = 16;
    const uint64_t base = tables->GetGPUVirtualAddress();
    TGpuDispatchRaysDesc rays;
    rays.RayGenerationShaderRecord = {base, GPU_SHADER_IDENTIFIER_SIZE_IN_BYTES};
    // Address, size and stride; size equal to stride means a single record.
    rays.MissShaderTable = {base + 64, GPU_SHADER_IDENTIFIER_SIZE_IN_BYTES, GPU_SHADER_IDENTIFIER_SIZE_IN_BYTES};
    rays.HitGroupTable = {base + 128, GPU_SHADER_IDENTIFIER_SIZE_IN_BYTES, GPU_SHADER_IDENTIFIER_SIZE_IN_BYTES};
    rays.Width = kSize;
    rays.Height = kSize;
    rays.Depth = 1;

    // The target at the global table's first UAV, the top level at its SRV.
    const TGpuResourceDesc targetDesc = TGpuResourceDesc::Tex2D(GPU_FORMAT_R8G8B8A8_UNORM, kSize, kSize, 1, 1,
                                                                GPU_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS);
    TGpuResourcePtr target;
    ASSERT_EQ(device.CreateCommittedResource({}, 0, targetDesc, GPU_RESOURCE_STATE_UNORDERED_ACCESS, nullptr, target),
              S_OK);
    const uint32_t uavAt = R.D3D12_RootSignature_Objects_DXR_Global_Base_Offset_UAVs();
    const uint32_t srvAt = R.D3D12_RootSignature_Objects_DXR_Global_Base_Offset_SRVs();
    TGpuDescriptorHeapPtr heap;
    // Slots 0 to srvAt - 1 take the target's views and the last slot the top level, hence srvAt +
    // 1 descriptors.
    ASSERT_EQ(device.CreateDescriptorHeap(
                  {TGpuDescriptorHeapType::CbvSrvUav, srvAt + 1, GPU_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE, 0}, heap),
              S_OK);
    const uint32_t step = device.GetDescriptorHandleIncrementSize(TGpuDescriptorHeapType::CbvSrvUav);
    const size_t start = heap->GetCPUDescriptorHandleForHeapStart().ptr;
    // Every slot before the structure's gets a view of the target, so that part of the table holds
    // no empty descriptor; the shader writes through the first.
    for (uint32_t i = 0; i < srvAt; ++i)
        device.CreateUnorderedAccessView(target.get(), nullptr, {start + size_t(step) * i});
    TGpuShaderResourceViewDesc tlasView;
    tlasView.ViewDimension = TGpuViewDimension::RaytracingAccelerationStructure;
    tlasView.Location = tlas->GetGPUVirtualAddress();
    // The resource argument is null by rule for a view of an acceleration structure, which is
    // named by its address in the description.
    device.CreateShaderResourceView(nullptr, &tlasView, {start + size_t(step) * srvAt});
    // Confirms that the views written from slot 0 on are where the root signature expects them.
    EXPECT_EQ(uavAt, 0u);
    TGpuPlacedSubresourceFootprint fp;
    uint64_t total = 0;
    // Rows in the copy are padded, so the buffer's size and the row pitch are asked for and not
    // worked out from the width.
    device.GetCopyableFootprints(targetDesc, 0, 1, 0, &fp, nullptr, nullptr, &total);
    TGpuResourcePtr readback = buffer(TGpuHeapType::Readback, total, GPU_RESOURCE_STATE_COPY_DEST);

    // Records in the order of the dependencies: bottom level, top level, binding, dispatch, copy.
    // The readback buffer is read after this returns.
    RecordGraphics([&](TQMX_D3D12_Renderer_CommandList& L) {
        TGpuGraphicsCommandList& list = *L.CommandList;
        ASSERT_EQ(list.BuildRaytracingAccelerationStructure(bottom, blas->GetGPUVirtualAddress(),
                                                            scratch->GetGPUVirtualAddress(), 0),
                  S_OK);
        // The top level reads the bottom level, so its writes must be complete; a null resource
        // covers all unordered access.
        list.UAVBarrier(nullptr);
        ASSERT_EQ(list.BuildRaytracingAccelerationStructure(top, tlas->GetGPUVirtualAddress(),
                                                            scratch2->GetGPUVirtualAddress(), 0),
                  S_OK);
        // The heap has to be set before a table that points into it, and the root signature before
        // its arguments.
        TGpuDescriptorHeap* heaps[] = {heap.get()};
        list.SetDescriptorHeaps(1, heaps);
        list.SetComputeRootSignature(RendererPeer::FD3D12_RootSignature_Objects_DXR_Global_Base(R).RootSignature.get());
        list.SetComputeRootDescriptorTable(0, heap->GetGPUDescriptorHandleForHeapStart());
        ASSERT_EQ(list.SetPipelineState1(state->DXRStateObject.get()), S_OK);
        ASSERT_EQ(list.DispatchRays(rays), S_OK);
        // The rays leave the target in the unordered-access state, and a copy needs it as a
        // source.
        TGpuResourceTransitionBarrier toCopy{target.get(), GPU_RESOURCE_BARRIER_ALL_SUBRESOURCES,
                                             GPU_RESOURCE_STATE_UNORDERED_ACCESS, GPU_RESOURCE_STATE_COPY_SOURCE};
        list.ResourceBarrier(1, &toCopy);
        TGpuTextureCopyLocation back{readback.get(), TGpuTextureCopyType::PlacedFootprint, 0, fp};
        TGpuTextureCopyLocation tex{target.get(), TGpuTextureCopyType::SubresourceIndex, 0, {}};
        list.CopyTextureRegion(&back, 0, 0, 0, &tex, nullptr);
    });
    void* p = nullptr;
    ASSERT_EQ(readback->Map(0, nullptr, &p), S_OK);
    int hits = 0, misses = 0;
    for (uint32_t y = 0; y < kSize; ++y)
        for (uint32_t x = 0; x < kSize; ++x) {
            const int side = RayTriangleSide(x, y, kSize);
            // Pixels near an edge may fall to either side through rounding, so they are not
            // judged.
            if (side == 0) continue;
            // Steps by the padded row pitch from the footprint, with four bytes for each pixel.
            const uint8_t* px = static_cast<const uint8_t*>(p) + fp.Offset + y * fp.Footprint.RowPitch + x * 4;
            const std::array<uint8_t, 4> want =
                side > 0 ? std::array<uint8_t, 4>{255, 0, 0, 255} : std::array<uint8_t, 4>{0, 0, 255, 255};
            EXPECT_EQ((std::array<uint8_t, 4>{px[0], px[1], px[2], px[3]}), want) << "pixel " << x << ", " << y;
            (side > 0 ? hits : misses)++;
        }
    readback->Unmap(0, nullptr);
    // Guards against a loop that judged nothing. The triangle covers an eighth of the view, about
    // 32 of 256 pixels, some of which the margin takes away.
    EXPECT_GT(hits, 20);
    EXPECT_GT(misses, 100);
    EXPECT_EQ(log.CountContaining(QStringLiteral("FAILED")), 0) << log.Texts().join(u'\n').toStdString();
}
