/*
 * Turns per-object sort keys into a draw sequence, and also holds the picking arithmetic and the
 * choice of back-buffer anti-aliasing. The sort first condenses its value rules into one integer
 * rank per key, refining the rank rule by rule. Objects that draw into render targets are then
 * released in dependency order, with the rank deciding among those that are ready, and the
 * remaining objects follow in plain rank order. The functions keep no state between calls and work
 * only on their arguments.
 */
#include "visual/Mirevo_DrawSort.h"

#include "timeline/GlobalMedia_EngineSettings.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <set>
#include <tuple>
#include <unordered_map>

namespace {

// 0: no exclusively ray-traced technique; 1: one, connected to a scene; 2:
// one, not connected.
int rayTracingClass(const TMirevoDrawSortKey& K) {
    if (!K.RayTracedExclusive) return 0;
    return K.ConnectedToScene ? 1 : 2;
}

// Ranks Value among the keys in groups of equal Rank: the order of Index
// sorted by (Rank, Value in the direction of Before), a new rank where the
// group changes or two neighbours lie more than the tolerance apart.
template <class ValueOf>
std::vector<int64_t> rankWithTolerance(const std::vector<int64_t>& Rank, ValueOf Value, bool LargerFirst) {
    const size_t n = Rank.size();
    std::vector<size_t> index(n);
    std::iota(index.begin(), index.end(), size_t(0));
    std::stable_sort(index.begin(), index.end(), [&](size_t A, size_t B) {
        if (Rank[A] != Rank[B]) return Rank[A] < Rank[B];
        return LargerFirst ? Value(A) > Value(B) : Value(A) < Value(B);
    });
    std::vector<int64_t> result(n, 0);
    int64_t next = 0;
    for (size_t i = 0; i < n; ++i) {
        const size_t at = index[i];
        if (i > 0) {
            // Each value is compared with its sorted neighbour, not with the first of its group.
            // The values 0, 1e-7 and 2e-7 therefore share one rank although the ends lie further
            // apart than the tolerance.
            const size_t before = index[i - 1];
            // A change of the incoming rank always starts a new one, so a later rule can split an
            // earlier group but never merge or reorder two of them.
            if (Rank[before] != Rank[at] || std::abs(Value(at) - Value(before)) > MirevoDrawSortTolerance) ++next;
        }
        result[at] = next;
    }
    return result;
}

}  // namespace

std::vector<size_t> MirevoDrawSortOrder(const std::vector<TMirevoDrawSortKey>& Keys) {
    const size_t n = Keys.size();
    // The rules after the render targets, as one rank per key.
    std::vector<int64_t> rank(n);
    {
        std::vector<size_t> index(n);
        std::iota(index.begin(), index.end(), size_t(0));
        // These two rules compare integers exactly, so no tolerance is involved. Keys with heads
        // (0, 5), (0, 3) and (1, 1) receive the ranks 1, 0 and 2.
        const auto head = [&](size_t I) { return std::make_tuple(rayTracingClass(Keys[I]), Keys[I].DrawOrder); };
        std::stable_sort(index.begin(), index.end(), [&](size_t A, size_t B) { return head(A) < head(B); });
        int64_t next = 0;
        for (size_t i = 0; i < n; ++i) {
            if (i > 0 && head(index[i - 1]) != head(index[i])) ++next;
            rank[index[i]] = next;
        }
    }
    // Each pass takes the previous ranks as its first criterion, so the sequence of the three
    // calls is the priority of the rules: centre z, then alpha, then colour alpha. Swapping the
    // calls changes the draw order.
    rank = rankWithTolerance(
        rank, [&](size_t I) { return Keys[I].CenterZ; }, true);
    rank = rankWithTolerance(
        rank, [&](size_t I) { return float(Keys[I].Alpha); }, false);
    rank = rankWithTolerance(
        rank, [&](size_t I) { return Keys[I].ColorAlpha; }, false);
    // The index as last criterion makes this a total order even for keys with equal rank and
    // address. The sets below need that, since a std::set drops an element it considers equivalent
    // to one it holds.
    const auto before = [&](size_t A, size_t B) {
        if (rank[A] != rank[B]) return rank[A] < rank[B];
        if (Keys[A].Address != Keys[B].Address) return Keys[A].Address < Keys[B].Address;
        return A < B;
    };

    std::vector<size_t> order;
    order.reserve(n);
    // The objects drawing into render targets: each before the one it draws
    // into, else by the other rules.
    std::unordered_map<int, std::vector<size_t>> writersByAddress;
    for (size_t i = 0; i < n; ++i)
        if (Keys[i].DrawsIntoTarget) writersByAddress[Keys[i].Address].push_back(i);
    // Holds, per key, how many objects drawing into its render target are still to be drawn.
    std::vector<int> waitingFor(n, 0);
    for (size_t i = 0; i < n; ++i) {
        // An object naming its own address is left out, as it would otherwise wait for itself.
        if (!Keys[i].DrawsIntoTarget || Keys[i].RenderTargetAddress == Keys[i].Address) continue;
        auto target = writersByAddress.find(Keys[i].RenderTargetAddress);
        // The target's owner is found only if it draws into a target too. An owner that draws to
        // the screen needs no count, because the screen objects are appended after this whole
        // stage.
        if (target == writersByAddress.end()) continue;
        for (size_t t : target->second) ++waitingFor[t];
    }
    // Both sets are ordered by rank, address and index, none of which change from here on. The
    // counts may change while a key sits in a set because the comparison does not read them.
    std::set<size_t, decltype(before)> ready(before), waiting(before);
    for (size_t i = 0; i < n; ++i) {
        if (!Keys[i].DrawsIntoTarget) continue;
        (waitingFor[i] == 0 ? ready : waiting).insert(i);
    }
    // Each turn emits one key and removes it from its set, so the loop ends after as many turns as
    // there are target writers. If address 1 draws into 2 and address 2 into an address without a
    // key, 1 is ready first, its emission brings the count of 2 to zero, and 2 follows.
    while (!ready.empty() || !waiting.empty()) {
        size_t next;
        if (!ready.empty()) {
            next = *ready.begin();
            ready.erase(ready.begin());
        } else {
            // A ring: it opens at the object the other rules put first.
            next = *waiting.begin();
            waiting.erase(waiting.begin());
        }
        order.push_back(next);
        if (Keys[next].RenderTargetAddress == Keys[next].Address) continue;
        auto target = writersByAddress.find(Keys[next].RenderTargetAddress);
        if (target == writersByAddress.end()) continue;
        // The membership test keeps out keys already emitted. A key taken early to open a ring is
        // still named by its writers later and would otherwise be drawn twice.
        for (size_t t : target->second)
            if (waiting.count(t) && --waitingFor[t] <= 0) {
                waiting.erase(t);
                ready.insert(t);
            }
    }
    std::vector<size_t> screen;
    for (size_t i = 0; i < n; ++i)
        if (!Keys[i].DrawsIntoTarget) screen.push_back(i);
    std::sort(screen.begin(), screen.end(), before);
    order.insert(order.end(), screen.begin(), screen.end());
    return order;
}

// The output y axis points up while the mouse y grows downward, hence the sign. In an 800 x 600
// area the point (600, 150) gives (0.5, 0.5). A side of 1 halves to 0 and counts as empty, and X
// and Y are then left untouched.
bool MirevoPickPoint(int MausX, int MausY, int Width, int Height, float& X, float& Y) {
    const int w = Width / 2, h = Height / 2;
    if (w <= 0 || h <= 0) return false;
    X = float(MausX - w) / float(w);
    Y = -float(MausY - h) / float(h);
    return true;
}

// Repeated calls with the last result step outward through the objects. With addresses 4, 7 and 9
// at distances 0.1, 0.2 and 0.5, Actual -1 gives 4, then 4 gives 7, 7 gives 9, and 9 gives 4
// again.
int MirevoPickSearch(const std::vector<TMirevoPickCandidate>& Candidates, float X, float Y, int Actual) {
    std::vector<std::pair<double, int>> near;
    for (const TMirevoPickCandidate& c : Candidates)
        if (!c.Invisible) near.emplace_back(std::hypot(double(c.X) - X, double(c.Y) - Y), c.Address);
    if (near.empty()) return -1;
    // Equal distances keep the draw order.
    std::stable_sort(near.begin(), near.end(), [](const auto& A, const auto& B) { return A.first < B.first; });
    if (Actual < 0 || Actual >= MirevoDeviceAddressCount) return near.front().second;
    // The loop stops one short of the end, so the farthest object has no successor here and falls
    // through to the nearest.
    for (size_t i = 0; i + 1 < near.size(); ++i)
        if (near[i].second == Actual) return near[i + 1].second;
    return near.front().second;
}

TQMX_RenderingBackbufferAATecToUse MirevoBackbufferAATechnique(const TQMX_Renderer_AntialiasingMode* Wanted,
                                                               bool ScreenObjectDrawn, bool ScreenObjectUsesRayTracing,
                                                               TQMX_RenderingBackbufferAATecToUse Previous) {
    if (!Wanted || !Wanted->Available) return baattuNative;
    // Tested after the availability of the mode, so an unavailable mode yields native even in a
    // frame without a screen object.
    if (!ScreenObjectDrawn) return Previous;
    switch (Wanted->_Type) {
        case ast_DLSS:
            return baattuDLSS;
        case ast_MSAA_DLSS:
            return ScreenObjectUsesRayTracing ? baattuDLSS : baattuMSAA;
        case ast_MSAA:
            return baattuMSAA;
        default:
            return baattuNative;
    }
}
