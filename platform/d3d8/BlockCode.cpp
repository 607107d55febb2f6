// The generator: each step's operations emitted once into a loop over the
// block's vectors.  Places become registers as they are written or first
// read; a register is let go after the last step reading what it holds.
// Constants (spread constants, folded results) are loaded once before the
// loop when registers allow, else at each use.  Modifiers, scales and holds
// are the step loops' operations: (x * mul + add) * sign with the terms that
// change nothing left out, then the scale, then max with lo and min with hi
// in that operand order (a NaN becomes lo); a texture read is the floor of
// the pinned coordinate times the size, addressed, then gathered, or the
// row's texels loaded where the frame found a run.
#include "platform/d3d8/BlockCode.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "platform/d3d8/PixelProgram.h"
#include "platform/os/Cpu.h"

namespace d3d8::pixel {

using namespace x64;
using namespace shader;

namespace {

// Places the generator tracks: workspace slots, coordinates, texel sets.
constexpr int kTexelPlace = kCoordPlace + kTextures * 2;
constexpr int kPlaces = kTexelPlace + kAllTexels;
constexpr int kRegisters = 32;  // the most of either width
constexpr int kLaneBytes = kBlock * 4;

// Registers of the code: the frame, the lanes, the texel sets (row code:
// the colours), the constant pool, the end, the offset of the vector in a
// lane, the offset of its mask; rax and r11 are scratch.
constexpr Gpr kFrame = rdi, kLanes = r8, kTexels = r9, kOut = r9, kPool = r10, kEnd = rsi, kAt = rdx, kMaskAt = rcx;
constexpr int kPixels[kWays] = {1, 5};  // mask registers: each vector's pixels (AVX2: vector registers)
constexpr int kTest = 2;    // mask register: comparisons, gathers
constexpr int kOutside = 3;  // mask register: the pixels outside a window

// What the code's width changes: AVX-512 works on sixteen pixels a vector
// with 32 registers; AVX2 on eight with 16, without mask registers (masks
// are vectors of all-ones lanes), broadcast operands (constants lie in the
// pool spread over a vector) or two-table permutes (texels are gathered).
struct Width {
    bool wide;
    int registers, lanes;
    int heldConstants;  // the most constants kept in registers across the loop
    int Bytes() const { return lanes * 4; }
};
constexpr Width kAvx512{true, 32, 16, 12};
constexpr Width kAvx2{false, 16, 8, 0};
// AVX2 pool (row code): the lanes' offsets 0-7, then constants eight
// entries each.

// AVX2: each mask byte's pixels as all-ones lanes, a vector's mask loaded
// as it is (no vector operations).
struct LaneMasks {
    alignas(32) uint32_t lanes[256][8];
};
constexpr LaneMasks MakeLaneMasks() {
    LaneMasks m{};
    for (uint32_t byte = 0; byte < 256; ++byte) {
        for (uint32_t i = 0; i < 8; ++i) m.lanes[byte][i] = (byte >> i & 1) != 0 ? ~0u : 0u;
    }
    return m;
}
constexpr LaneMasks kLaneMasks = MakeLaneMasks();

uint32_t Bits(float f) { return std::bit_cast<uint32_t>(f); }

bool Uniform(int place) { return place >= kConstSlot && place < kWorkSlots; }

// A source operand: a register, or memory (a constant spread).
struct Src {
    Src(int r) : reg(r) {}  // NOLINT: registers and memory alike
    Src(const Mem& m) : mem(m) {}  // NOLINT
    int reg = -1;
    Mem mem;
};

// The places a step reads and writes.
struct Use {
    std::vector<int> reads, writes;
};

Use UseOf(const Step& s) {
    Use u;
    switch (s.kind) {
        case StepKind::Unpack:
            u.reads.push_back(kTexelPlace + s.texels);
            u.writes.push_back(s.out[0]);
            break;
        case StepKind::Sample:
            u.reads = {s.src[0], s.src[1]};
            u.writes.push_back(kTexelPlace + s.texels);
            for (int c = 0; c < 4; ++c) {
                if ((s.mask & (1u << c)) != 0) u.writes.push_back(s.out[0] + c);
            }
            break;
        default:
            for (int k = 0; k < s.sources; ++k) u.reads.push_back(s.src[k]);
            for (int k = 0; k < s.outs; ++k) u.writes.push_back(s.out[k]);
            break;
    }
    return u;
}

// The values a place may hold: finite and within [lo, hi] when `known`.
// Bounds are worked out with the operations themselves: rounding is
// monotonic, so the rounded ends bound every rounded result.
struct Range {
    float lo = 0, hi = 0;
    bool known = false;
};

Range Checked(float lo, float hi) { return Range{lo, hi, std::isfinite(lo) && std::isfinite(hi)}; }
Range Add(Range a, Range b) { return a.known && b.known ? Checked(a.lo + b.lo, a.hi + b.hi) : Range{}; }
Range Sub(Range a, Range b) { return a.known && b.known ? Checked(a.lo - b.hi, a.hi - b.lo) : Range{}; }
Range Mul(Range a, Range b) {
    if (!a.known || !b.known) return Range{};
    const float p[4] = {a.lo * b.lo, a.lo * b.hi, a.hi * b.lo, a.hi * b.hi};
    return Checked(*std::min_element(p, p + 4), *std::max_element(p, p + 4));
}
Range Union(Range a, Range b) {
    return a.known && b.known ? Range{std::min(a.lo, b.lo), std::max(a.hi, b.hi), true} : Range{};
}
Range Exactly(float v) { return Range{v, v, true}; }

// Whether sources a and b of `s` are one place read with one modifier.
bool SameSources(const Step& s, int a, int b) {
    if (s.src[a] != s.src[b]) return false;
    return !s.modified ||
           (Bits(s.mul[a]) == Bits(s.mul[b]) && Bits(s.add[a]) == Bits(s.add[b]) && Bits(s.sign[a]) == Bits(s.sign[b]));
}

// The ranges of the places: constants as read [-1, 1] (or exactly their
// values, or within bounds, for code made for one draw's constants or
// for every set within those bounds), 0 and 1, results
// computed from them once a draw (the draw steps), texel channels [0, 1]
// and what the steps make of them; coordinates within +-reach when that is
// not 0, else unknown like the lanes read from the workspace.
class Ranges {
public:
    Ranges(const std::vector<Step>& draw, float reach, const float* constants, const float* constantsHi)
        : reach_(reach) {
        for (int p = kConstSlot; p < kZeroSlot; ++p) {
            const int i = p - kConstSlot;
            if (constants == nullptr) {
                range_[p] = Range{-1.0f, 1.0f, true};
            } else {
                range_[p] = Range{constants[i], constantsHi != nullptr ? constantsHi[i] : constants[i], true};
            }
        }
        range_[kZeroSlot] = Exactly(0.0f);
        range_[kOneSlot] = Exactly(1.0f);
        for (const Step& s : draw) Write(s);
    }

    // Whether holding step `s`'s result to [lo, hi] leaves it as it is: it
    // is finite, lies inside, and the ends are not 0 (max(-0, 0) is +0).
    bool HoldChangesNothing(const Step& s) const {
        const Range r = Result(s);
        return r.known && s.lo < 0.0f && s.hi > 0.0f && r.lo >= s.lo && r.hi <= s.hi;
    }

    // The range of `place` (unknown past the workspace slots but for
    // coordinates within reach).
    Range Of(int place) const {
        if (place < kWorkSlots) return range_[place];
        const bool coordinate = place >= kCoordPlace && place < kCoordPlace + kTextures * 2;
        return coordinate && reach_ > 0.0f ? Range{-reach_, reach_, true} : Range{};
    }

    // Source k of `s` as its modifier leaves it.
    Range SourceOf(const Step& s, int k) const { return Source(s, k); }

    // Records what step `s` writes.
    void Write(const Step& s) {
        switch (s.kind) {
            case StepKind::Arith:
            case StepKind::Dot: {
                const Range r = Result(s);
                const Range held = r.known ? Range{std::max(r.lo, s.lo), std::min(r.hi, s.hi), true} : Range{s.lo, s.hi, true};
                for (int k = 0; k < s.outs; ++k) range_[s.out[k]] = held;
                break;
            }
            case StepKind::Copy: range_[s.out[0]] = Source(s, 0); break;
            case StepKind::Unpack: range_[s.out[0]] = Unpacked(s.modifier); break;
            case StepKind::Sample:
                for (int c = 0; c < 4; ++c) {
                    if ((s.mask & (1u << c)) != 0) range_[s.out[0] + c] = Range{0.0f, 1.0f, true};
                }
                break;
        }
    }

private:
    static Range Unpacked(uint8_t modifier) {
        switch (modifier) {
            case kModNeg: return Range{-1.0f, 0.0f, true};
            case kModBias: case kModBiasNeg: return Range{-0.5f, 0.5f, true};
            case kModSign: case kModSignNeg: return Range{-1.0f, 1.0f, true};
            default: return Range{0.0f, 1.0f, true};
        }
    }

    Range Source(const Step& s, int k) const {
        const Range x = Of(s.src[k]);
        if (!s.modified) return x;
        return Mul(Add(Mul(x, Exactly(s.mul[k])), Exactly(s.add[k])), Exactly(s.sign[k]));
    }

    // The result before its hold (scaled).
    Range Result(const Step& s) const {
        Range r;
        if (s.kind == StepKind::Dot) {
            r = Mul(Source(s, 0), Source(s, 4));
            for (int c = 1; c < (s.opcode == kDp4 ? 4 : 3); ++c) r = Add(r, Mul(Source(s, c), Source(s, 4 + c)));
        } else {
            switch (s.opcode) {
                case kMov: r = Source(s, 0); break;
                case kAdd: r = Add(Source(s, 0), Source(s, 1)); break;
                case kSub: r = Sub(Source(s, 0), Source(s, 1)); break;
                case kMul: r = Mul(Source(s, 0), Source(s, 1)); break;
                case kMad: r = Add(Mul(Source(s, 0), Source(s, 1)), Source(s, 2)); break;
                case kLrp: {
                    const Range x = Source(s, 0);
                    r = Add(Mul(x, Source(s, 1)), Mul(Sub(Exactly(1.0f), x), Source(s, 2)));
                    break;
                }
                case kCnd: r = Union(Source(s, 1), Source(s, 2)); break;
                case kCmp: {
                    // Picking a source by its own sign keeps only its part at or above 0.
                    const Range x = Source(s, 1);
                    const Range picked =
                        SameSources(s, 0, 1) && x.known ? Range{std::max(x.lo, 0.0f), std::max(x.hi, 0.0f), true} : x;
                    r = Union(picked, Source(s, 2));
                    break;
                }
                default: return Range{};
            }
        }
        return Mul(r, Exactly(s.scale));
    }

    Range range_[kWorkSlots];
    float reach_;
};

}  // namespace

class BlockCodeGenerator {
public:
    // Block code, or with `row`, row code giving the colours as `rowTexels`
    // says (BlockCode::Compile), for coordinates within +-reach unless it is
    // 0; `ways` vectors a round; with `planar` too, row code reading the
    // texture reads' channels from planes (BlockCode::RunPlanes).
    BlockCodeGenerator(BlockCode::Entry& entry, const std::vector<Step>& steps, const std::vector<Step>& draw,
                       uint32_t keepLanes, uint32_t keepTexels, bool row, int rowTexels, float reach, int ways,
                       const Width& width, const float* constants, const float* constantsHi, bool planar = false,
                       bool runs = false)
        : entry_(entry),
          steps_(steps),
          ranges_(draw, reach, constants, constantsHi),
          lanes_(keepLanes),
          texels_(keepTexels),
          row_(row),
          rowTexels_(rowTexels),
          ways_(ways),
          w_(width),
          planar_(row && planar),
          runs_(row && runs && !planar),
          e_(width.wide) {
        for (const Step& s : steps) uses_.push_back(UseOf(s));
        for (auto& way : reg_) std::fill(std::begin(way), std::end(way), -1);
        for (auto& way : pendingFrom_) std::fill(std::begin(way), std::end(way), -1);
        for (auto& way : pendingPlane_) std::fill(std::begin(way), std::end(way), -1);
        std::fill(std::begin(planeRead_), std::end(planeRead_), -1);
    }

    bool Generate() {
        for (const Step& s : steps_) {
            if (s.kind == StepKind::Arith && !Supported(s.opcode)) return false;
            if (s.kind == StepKind::Sample) ++samples_;
        }
        if (samples_ > kMaxSamples) return false;
        Plan();
        // Planes hold every read's channels: no reads at computed
        // coordinates, and colours packed from r0.
        if (planar_ && (split_ < steps_.size() || rowTexels_ != BlockCode::kPackLanes)) return false;
        // Runs only: no reads at computed coordinates.
        if (runs_ && (split_ < steps_.size() || samples_ == 0)) return false;
        Prologue();
        int sample = 0;
        const bool split = split_ < steps_.size();
        Loop(0, split_, sample, !split);
        if (split) {
            e_.Move64(kAt, 0);
            e_.Move64(kMaskAt, 0);
            Loop(split_, steps_.size(), sample, true);
        }
        e_.Vzeroupper();
        e_.Ret();
        if (failed_) return false;
        entry_.code = ExecutableCode::Create(e_.Finish());
        if (entry_.code == nullptr) return false;
        entry_.entry = entry_.code->As<void(BlockFrame*)>();
        return true;
    }

private:
    // One loop over the vectors running steps [begin, end): the last stores
    // the outputs, the one before works out the reads ahead.
    void Loop(size_t begin, size_t end, int& sample, bool last) {
        // Row code: the columns, where the loop reads coordinates from their planes.
        columns_ = row_ && (last ? ReadsPlanes(begin, end, true) : ReadsPlanes(begin, AheadEnd(), false));
        if (columns_ && begin > 0) StartColumns();
        const X64Emitter::Label loop = e_.NewLabel();
        e_.Bind(loop);
        for (way_ = 0; way_ < ways_; ++way_) Start();
        for (size_t j = begin; j < end && !failed_; ++j) {
            ShareConstants(j);
            for (way_ = 0; way_ < ways_; ++way_) {
                Emit(steps_[j], sample);
                temps_.clear();
                Release(j);
            }
            sample += steps_[j].kind == StepKind::Sample;
            ranges_.Write(steps_[j]);
        }
        for (way_ = 0; way_ < ways_; ++way_) {
            if (last) {
                StoreOutputs();
                continue;
            }
            for (size_t k = split_, n = static_cast<size_t>(sample); k < AheadEnd(); ++k, ++n) {
                if (ahead_[n] >= 0) Ahead(steps_[k], static_cast<int>(n), ahead_[n]);
            }
            LetGo();
        }
        if (columns_) Op(VOp::AddD, column_, column_, Pool(static_cast<uint32_t>(w_.lanes * ways_)));
        e_.Add64(kAt, w_.Bytes() * ways_);
        // Masks: a word a vector of sixteen, a byte a vector of eight.
        e_.Add64(kMaskAt, w_.lanes / 8 * ways_);
        e_.Compare64(kAt, kEnd);
        e_.Jump(kLess, loop);
    }

    // The constants step j reads that no register holds, spread once for
    // every vector of the round.
    void ShareConstants(size_t j) {
        if (ways_ < 2) return;
        way_ = 0;
        for (int place : uses_[j].reads) {
            if (!Uniform(place) || Places()[place] >= 0) continue;
            const int r = Alloc();
            LoadPlace(place, r);
            for (way_ = 0; way_ < ways_; ++way_) Map(place, r);
            way_ = 0;
        }
    }

    // ---- Where the loop splits ----

    // The end of the texture reads from the split on.
    size_t AheadEnd() const {
        size_t k = split_;
        while (k < steps_.size() && steps_[k].kind == StepKind::Sample) ++k;
        return k;
    }

    // Whether steps [begin, end) read coordinates, the reads worked out
    // ahead left out when `skipAhead`.
    bool ReadsPlanes(size_t begin, size_t end, bool skipAhead) const {
        int sample = 0;
        for (size_t k = 0; k < end; ++k) {
            const bool read = steps_[k].kind == StepKind::Sample;
            const bool ahead = read && ahead_[sample++] >= 0 && k >= split_;
            if (k < begin || (ahead && skipAhead) || (read && (planar_ || runs_))) continue;
            for (int place : uses_[k].reads) {
                if (place >= kCoordPlace && place < kTexelPlace) return true;
            }
        }
        return false;
    }

    // The last step before `before` writing `place`, or -1.
    int LastWriter(int place, size_t before) const {
        for (size_t k = before; k-- > 0;) {
            for (int w : uses_[k].writes) {
                if (w == place) return static_cast<int>(k);
            }
        }
        return -1;
    }

    // Whether step k is a read worked out ahead of a split at `split`: a
    // texture read whose coordinates steps before the split compute, none
    // after it.
    bool ReadsAhead(size_t k, size_t split) const {
        const Step& s = steps_[k];
        if (s.kind != StepKind::Sample) return false;
        const int u = LastWriter(s.src[0], k), v = LastWriter(s.src[1], k);
        return std::max(u, v) >= 0 && u < static_cast<int>(split) && v < static_cast<int>(split);
    }

    // Whether a read of `place` at step k (or by the output, k being the
    // end) finds what a step before `split` wrote.
    bool Crosses(int place, size_t k, size_t split) const {
        const int w = LastWriter(place, k);
        return w >= 0 && w < static_cast<int>(split);
    }

    // The split before the first read at computed coordinates, with the
    // reads from it on that are worked out ahead; none (split_ at the end)
    // when anything else read after it was computed before it.
    void Plan() {
        Unplan();
        split_ = steps_.size();
        size_t dependent = 0;
        while (dependent < steps_.size() && !ReadsAhead(dependent, dependent)) ++dependent;
        if (dependent == steps_.size()) return;
        // The reads just before it go after the split too, unless one of
        // them gives it its coordinates.
        size_t split = dependent;
        while (split > 0 && steps_[split - 1].kind == StepKind::Sample) --split;
        if (!ReadsAhead(dependent, split)) split = dependent;
        int first = 0;
        for (size_t k = 0; k < split; ++k) first += steps_[k].kind == StepKind::Sample;
        std::vector<bool> ahead(steps_.size(), false);
        for (size_t k = split, slot = 0; k < steps_.size() && steps_[k].kind == StepKind::Sample; ++k, ++first) {
            if (!ReadsAhead(k, split) || slot == kTextures) continue;
            ahead[k] = true;
            ahead_[first] = static_cast<int>(slot++);
        }
        for (size_t k = split; k < steps_.size(); ++k) {
            if (ahead[k]) continue;
            for (int place : uses_[k].reads) {
                if (Crosses(place, k, split)) return Unplan();
            }
        }
        for (int place = 0; place < kPlaces; ++place) {
            if (Output(place) && Crosses(place, steps_.size(), split)) return Unplan();
        }
        split_ = split;
    }

    void Unplan() { std::fill(std::begin(ahead_), std::end(ahead_), -1); }

    static bool Supported(DWORD opcode) {
        switch (opcode) {
            case kMov: case kAdd: case kSub: case kMul: case kMad: case kLrp: case kCnd: case kCmp: return true;
            default: return false;
        }
    }

    // ---- Registers ----

    int Alloc() {
        for (int r = 0; r < w_.registers; ++r) {
            if (refs_[r] == 0 && !Temp(r)) return r;
        }
        failed_ = true;
        return 0;
    }

    // A register for one instruction's operand: free, and neither `d` nor
    // `a` (which may be allocated but not yet mapped).
    int Scratch(int d, int a) {
        for (int r = 0; r < w_.registers; ++r) {
            if (refs_[r] == 0 && !Temp(r) && r != d && r != a) return r;
        }
        failed_ = true;
        return 0;
    }

    bool Temp(int r) const { return std::find(temps_.begin(), temps_.end(), r) != temps_.end(); }

    // A temporary spent before its step ends (a register mapped to a place
    // stays with it).
    void Drop(int r) {
        const auto at = std::find(temps_.begin(), temps_.end(), r);
        if (at != temps_.end()) temps_.erase(at);
    }

    // A register for this step alone.
    int NewTemp() {
        const int r = Alloc();
        temps_.push_back(r);
        return r;
    }

    // The current vector's places.
    int8_t* Places() { return reg_[way_]; }

    void Map(int place, int r) {
        Unmap(place);
        pendingFrom_[way_][place] = -1;
        pendingPlane_[way_][place] = -1;
        Places()[place] = static_cast<int8_t>(r);
        ++refs_[r];
    }

    void Unmap(int place) {
        int8_t& r = Places()[place];
        if (r < 0) return;
        --refs_[r];
        r = -1;
    }

    // Whether a step after `j` reads what `place` holds, or the output does.
    bool NeededAfter(int place, size_t j) const {
        for (size_t k = j + 1; k < uses_.size(); ++k) {
            for (int r : uses_[k].reads) {
                if (r == place) return true;
            }
            for (int w : uses_[k].writes) {
                if (w == place) return false;
            }
        }
        return Output(place);
    }

    bool Output(int place) const {
        const bool lane = place >= kTempSlot && place < kTempSlot + 4;
        if (row_ && rowTexels_ == BlockCode::kPackLanes) return lane && (lanes_ & (1u << (place - kTempSlot))) != 0;
        if (row_) return place == kTexelPlace + rowTexels_;
        if (lane) return (lanes_ & (1u << (place - kTempSlot))) != 0;
        return place >= kTexelPlace && (texels_ & (1u << (place - kTexelPlace))) != 0;
    }

    void Release(size_t j) {
        int16_t* from = pendingFrom_[way_];
        int8_t* plane = pendingPlane_[way_];
        for (int place = 0; place < kPlaces; ++place) {
            if (from[place] >= 0 && !NeededAfter(place, j)) from[place] = -1;
            if (plane[place] >= 0 && !NeededAfter(place, j)) plane[place] = -1;
        }
        for (int place = 0; place < kPlaces; ++place) {
            if (Places()[place] >= 0 && !held_[place] && !NeededAfter(place, j) && !Feeds(place)) Unmap(place);
        }
    }

    // Whether a pending channel is still to be taken from texel place `place`.
    bool Feeds(int place) const {
        const int16_t* from = pendingFrom_[way_];
        return std::find(from, from + kPlaces, place) != from + kPlaces;
    }

    // ---- Operands ----

    // A pool constant, spread.
    Src Pool(uint32_t bits) { return Src(PoolAt(bits)); }
    Src Pool(float f) { return Pool(Bits(f)); }

    // AVX-512 reads a pool entry spread over the lanes; AVX2 keeps it
    // spread over a vector's entries and reads them all.
    Mem PoolAt(uint32_t bits) {
        const int size = w_.wide ? 1 : w_.lanes;
        const auto at = [&](int i) { return w_.wide ? Spread(kPool, i * 4) : At(kPool, i * 4); };
        for (int i = first_; i < pooled_; i += size) {
            if (entry_.pool[i] == bits) return at(i);
        }
        if (pooled_ + size > static_cast<int>(std::size(entry_.pool))) {
            failed_ = true;
            return at(0);
        }
        std::fill_n(entry_.pool + pooled_, size, bits);
        pooled_ += size;
        return at(pooled_ - size);
    }

    // A frame field, spread.
    static Src FrameSpread(size_t offset) { return Src(Spread(kFrame, static_cast<int32_t>(offset))); }

    // ---- Instructions with constant operands ----

    // AVX2 has no broadcast operands: a frame field is spread into a
    // temporary first.
    void Op(VOp op, int d, int a, const Src& b, int mask = 0, bool zero = false) {
        if (b.reg >= 0) {
            e_.Op(op, d, a, b.reg, mask, zero);
        } else if (!w_.wide && b.mem.broadcast) {
            const int r = Scratch(d, a);
            e_.Broadcast(r, b.mem);
            e_.Op(op, d, a, r, mask, zero);
        } else {
            e_.Op(op, d, a, b.mem, mask, zero);
        }
    }
    // The constant in a register: its own, or spread into a temporary.
    int Value(const Src& s) {
        if (s.reg >= 0) return s.reg;
        const int t = NewTemp();
        e_.Broadcast(t, s.mem);
        return t;
    }

    static Mem FrameAt(size_t offset) { return At(kFrame, static_cast<int32_t>(offset)); }
    static size_t SampleAt(int sample, size_t field) {
        return offsetof(BlockFrame, sample) + static_cast<size_t>(sample) * sizeof(SampleFrame) + field;
    }

    // Row code: coordinate `place` from its plane into `r`, as the lanes are
    // filled (a * px + row).
    void FromPlane(int place, int r) {
        const auto k = static_cast<size_t>(place - kCoordPlace);
        Op(VOp::MulPs, r, px_[way_], FrameSpread(offsetof(BlockFrame, planeA) + k * sizeof(float)));
        Op(VOp::AddPs, r, r, FrameSpread(offsetof(BlockFrame, planeRow) + k * sizeof(float)));
    }

    // Loads `place` from memory (row code: from its plane) into `r`.
    void LoadPlace(int place, int r) {
        if (row_ && !Uniform(place)) {
            if (place >= kCoordPlace && place < kTexelPlace) {
                FromPlane(place, r);
            } else {
                failed_ = true;  // row code reads no lanes
            }
            return;
        }
        if (Uniform(place)) {
            e_.Broadcast(r, At(kLanes, place * kLaneBytes));
        } else if (place < kWorkSlots) {
            e_.Load(r, At(kLanes, kAt, place * kLaneBytes + Shift()));
        } else if (place < kTexelPlace) {
            e_.Load64(rax, FrameAt(offsetof(BlockFrame, coords) + sizeof(float*) * static_cast<size_t>(place - kCoordPlace)));
            e_.Load(r, At(rax, kAt, Shift()));
        } else {
            e_.Load(r, At(kTexels, kAt, (place - kTexelPlace) * kLaneBytes + Shift()));
        }
    }

    // The register holding `place`, loaded on its first read.
    int Read(int place) {
        if (Places()[place] >= 0) return Places()[place];
        if (const int read = pendingPlane_[way_][place]; read >= 0) {
            // A texture read's channel from its plane, loaded at its first read.
            const int r = NewTemp();
            PlaneChannel(r, read, pendingChannel_[way_][place]);
            Map(place, r);
            return r;
        }
        const int from = pendingFrom_[way_][place];
        if (from >= 0) {
            // A texture read's channel, unpacked at its first read.
            const int r = NewTemp();
            Channel(r, Read(from), pendingChannel_[way_][place]);
            Map(place, r);
            return r;
        }
        const int r = Alloc();
        LoadPlace(place, r);
        Map(place, r);
        return r;
    }

    // Source k of `s` with its modifier applied (into a new temporary when
    // it has one).
    int Source(const Step& s, int k) {
        int cur = Read(s.src[k]);
        if (!s.modified) return cur;
        const bool scaled = s.mul[k] != 1.0f, added = Bits(s.add[k]) != Bits(-0.0f), signed_ = s.sign[k] != 1.0f;
        if (!scaled && !added && !signed_) return cur;
        const int t = NewTemp();
        if (scaled) Op(VOp::MulPs, t, cur, Pool(s.mul[k])), cur = t;
        if (added) Op(VOp::AddPs, t, cur, Pool(s.add[k])), cur = t;
        if (signed_) Op(VOp::MulPs, t, cur, Pool(s.sign[k])), cur = t;
        return cur;
    }

    // ---- Steps ----

    void Emit(const Step& s, int sample) {
        switch (s.kind) {
            case StepKind::Arith: return Arith(s);
            case StepKind::Dot: return Dot(s);
            case StepKind::Copy: return Copy(s);
            case StepKind::Unpack: return Unpack(s);
            case StepKind::Sample: return Sample(s, sample);
        }
    }

    // The result `cur` scaled into d and held to [lo, hi] (unless that
    // provably changes nothing), then written to the step's outputs.
    void Finish(const Step& s, int d, int cur) {
        if (s.scale != 1.0f) Op(VOp::MulPs, d, cur, Pool(s.scale)), cur = d;
        if (!ranges_.HoldChangesNothing(s)) {
            Op(VOp::MaxPs, d, cur, Pool(s.lo));
            Op(VOp::MinPs, d, d, Pool(s.hi));
            cur = d;
        }
        for (int k = 0; k < s.outs; ++k) Map(s.out[k], cur);
    }

    void Arith(const Step& s) {
        if (Rectified(s)) return;
        int x[3] = {};
        const int n = s.opcode == kMov ? 1 : s.opcode == kAdd || s.opcode == kSub || s.opcode == kMul ? 2 : 3;
        for (int k = 0; k < n; ++k) x[k] = Source(s, k);
        const int d = NewTemp();
        int cur = d;
        switch (s.opcode) {
            case kMov: cur = x[0]; break;
            case kAdd: Op(VOp::AddPs, d, x[0], x[1]); break;
            case kSub: Op(VOp::SubPs, d, x[0], x[1]); break;
            case kMul: Op(VOp::MulPs, d, x[0], x[1]); break;
            case kMad:
                Op(VOp::MulPs, d, x[0], x[1]);
                Op(VOp::AddPs, d, d, x[2]);
                break;
            case kLrp: {
                const int t = NewTemp();
                Op(VOp::MulPs, d, x[0], x[1]);
                Op(VOp::SubPs, t, Value(Pool(1.0f)), x[0]);
                Op(VOp::MulPs, t, t, x[2]);
                Op(VOp::AddPs, d, d, t);
                break;
            }
            case kCnd:
            case kCmp: {
                const Predicate p = s.opcode == kCnd ? kGtOq : kGeOq;
                const Mem half = PoolAt(Bits(s.opcode == kCnd ? 0.5f : 0.0f));
                if (!w_.wide) {
                    const int test = NewTemp();
                    e_.Compare(test, x[0], half, p);
                    e_.BlendV(d, x[2], x[1], test);
                    break;
                }
                e_.Compare(kTest, x[0], half, p);
                Op(VOp::BlendMPs, d, x[2], x[1], kTest);
                break;
            }
            default: failed_ = true; return;
        }
        Finish(s, d, cur);
    }

    // `cmp d, x, x, 0` (0 exactly: code made for one draw's constants) as
    // max(x, 0): the same value for every x, NaN included, but for -0,
    // which becomes +0; a zero's sign reaches no pixel (no operation of the
    // programs tells the zeros apart but by the sign of a zero result).
    bool Rectified(const Step& s) {
        if (s.opcode != kCmp || !SameSources(s, 0, 1)) return false;
        const Range zero = ranges_.SourceOf(s, 2);
        if (!zero.known || Bits(zero.lo) != Bits(0.0f) || Bits(zero.hi) != Bits(0.0f)) return false;
        const int x = Source(s, 0), d = NewTemp();
        Op(VOp::MaxPs, d, x, Pool(0.0f));
        Finish(s, d, d);
        return true;
    }

    void Dot(const Step& s) {
        const int d = NewTemp(), t = NewTemp();
        const int terms = s.opcode == kDp4 ? 4 : 3;
        for (int c = 0; c < terms; ++c) {
            const int a = Source(s, c), b = Source(s, 4 + c);
            Op(VOp::MulPs, c == 0 ? d : t, a, b);
            if (c > 0) Op(VOp::AddPs, d, d, t);
        }
        Finish(s, d, d);
    }

    void Copy(const Step& s) {
        const int r = Source(s, 0);
        if (!Temp(r)) {
            Map(s.out[0], r);
            return;
        }
        const int d = Alloc();
        e_.Move(d, r);
        Map(s.out[0], d);
    }

    // scale * byte / 255 + add of channel c of the texels in `t`, into d:
    // ByteToUnit's two products, the first exact (nine bits times eight),
    // so one fused step gives their sum's bits.  The scale (1, -1, 2 or -2)
    // rides in both constants, exactly: scaling by a power of two and
    // negation commute with rounding.  Red and green are masked where they
    // lie, not shifted down: byte * 2^shift converts exactly (below 2^24),
    // and constants 2^shift smaller (still normal) give the same products.
    void Channel(int d, int t, int c, float scale = 1.0f, float add = -0.0f) {
        const int shift = kChannelShift[c];
        if (shift == 24) {
            e_.ShiftRight(d, t, static_cast<uint8_t>(shift));
        } else {
            Op(VOp::AndD, d, t, Pool(0xFFu << shift));
        }
        e_.IntToFloat(d, d);
        const float unit = shift == 24 ? 1.0f : std::ldexp(1.0f, -shift);
        const int low = NewTemp();
        Op(VOp::MulPs, low, d, Pool(scale * unit * 0x1.010102p-24f));
        Op(VOp::FmaddPs, d, low, Pool(scale * unit * 0x1.01p-8f));
        if (Bits(add) != Bits(-0.0f)) Op(VOp::AddPs, d, d, Pool(add));
    }

    // The texel channel a modifier reads: scale * x + add gives the
    // modifier's bits for every x = byte / 255 (never 0.5, where -(x - 0.5)
    // and -x + 0.5 would differ in the sign of 0).
    struct Affine {
        float scale, add;
    };
    static Affine AffineOf(uint8_t modifier) {
        switch (modifier) {
            case kModNeg: return {-1.0f, -0.0f};
            case kModBias: return {1.0f, -0.5f};
            case kModBiasNeg: return {-1.0f, 0.5f};
            case kModSign: return {2.0f, -1.0f};
            case kModSignNeg: return {-2.0f, 1.0f};
            case kModComp: return {-1.0f, 1.0f};
            default: return {1.0f, -0.0f};
        }
    }

    void Unpack(const Step& s) {
        const int d = NewTemp();
        const Affine a = AffineOf(s.modifier);
        if (planar_) {
            PlaneChannel(d, planeRead_[s.texels], s.channel, a.scale, a.add);
        } else {
            Channel(d, Read(kTexelPlace + s.texels), s.channel, a.scale, a.add);
        }
        Map(s.out[0], d);
    }

    // scale * x + add of channel c of texture read `read` (its n-th), x
    // loaded from the read's plane at the current vector: the bits Channel
    // gives (scaling by a power of two and negation are exact).
    void PlaneChannel(int d, int read, int c, float scale = 1.0f, float add = -0.0f) {
        if (read < 0) {
            failed_ = true;
            return;
        }
        e_.Load(d, PlaneAt(read, c));
        if (scale != 1.0f) Op(VOp::MulPs, d, d, Pool(scale));
        if (Bits(add) != Bits(-0.0f)) Op(VOp::AddPs, d, d, Pool(add));
    }

    // A coordinate of a texture read: its register, or loaded from the
    // frame's pointer into a temporary (never mapped: the run's branch
    // does not load it).
    int Coordinate(int place, int sample, size_t field) {
        if (Places()[place] >= 0 || pendingFrom_[way_][place] >= 0 || pendingPlane_[way_][place] >= 0) {
            return Read(place);
        }
        const int r = NewTemp();
        if (row_) {
            LoadPlace(place, r);
            return r;
        }
        e_.Load64(rax, FrameAt(SampleAt(sample, field)));
        e_.Load(r, At(rax, kAt, Shift()));
        return r;
    }

    // The texel column (or row) of coordinate `c` (in `range`): the floor
    // of the pinned c * size, then wrapped or clamped, into `f`.  A finite c
    // within +-kPlainReach times a size of at most kMaxImageSize needs no
    // pinning.
    void Texel(int f, int c, Range range, int sample, size_t size, size_t wrap, size_t last, size_t clamped) {
        Op(VOp::MulPs, f, c, FrameSpread(SampleAt(sample, size)));
        const bool plain = range.known && std::max(std::fabs(range.lo), std::fabs(range.hi)) <= kPlainReach;
        if (plain && range.lo >= 0.0f) {
            e_.FloatToIntTruncated(f, f);  // the floor of a value at or above 0 (-0 too)
        } else if (plain) {
            e_.FloatToIntDown(f, f);
        } else {
            Pinned(f);
        }
        // Wrapping on a clamped axis (all bits) and clamping on a wrapped
        // one (a power-of-two size) change nothing: each axis takes its own.
        const X64Emitter::Label clamp = e_.NewLabel(), done = e_.NewLabel();
        JumpOnFlag(SampleAt(sample, clamped), kNotEqual, clamp);
        Op(VOp::AndD, f, f, FrameSpread(SampleAt(sample, wrap)));
        e_.Jump(done);
        e_.Bind(clamp);
        Op(VOp::MaxSD, f, f, Pool(0u));
        Op(VOp::MinSD, f, f, FrameSpread(SampleAt(sample, last)));
        e_.Bind(done);
    }

    // Jumps to `to` when the frame's 16-bit flag at `offset` is set
    // (kNotEqual) or clear (kEqual).
    void JumpOnFlag(size_t offset, Cond c, X64Emitter::Label to) {
        e_.Load16(rax, FrameAt(offset));
        e_.Test64(rax, rax);
        e_.Jump(c, to);
    }

    // f's floor with NaN and far values pinned to -2^30 or 2^30 (one below
    // -2^30 for a value below it).
    void Pinned(int f) {
        const int pinned = NewTemp();
        Op(VOp::MaxPs, pinned, f, Pool(-1073741824.0f));
        Op(VOp::MinPs, pinned, pinned, Pool(1073741824.0f));
        if (!w_.wide) {
            // All ones (-1) where the pinned value lies above f.
            const int above = NewTemp();
            e_.Compare(above, pinned, f, kGtOq);
            e_.FloatToIntDown(f, pinned);
            Op(VOp::AddD, f, f, above);
            Drop(above);
            Drop(pinned);
            return;
        }
        e_.Compare(kTest, pinned, f, kGtOq);
        e_.FloatToIntDown(f, pinned);
        Op(VOp::SubD, f, f, Pool(1u), kTest);
        Drop(pinned);
    }

    // Texels at offsets `index` into t when they all lie in one window from
    // the smallest (kept inside the image): of kNarrowWindow texels, one
    // pair of vectors looked up by a permute (a picture shifted by ramps
    // reads a texel or two for most of a row), else of kWindow texels, the
    // window's four pairs each looked up by a permute, then picked by bits
    // 5 and 6 of the offset in the window.  Else jumps to `scattered`.
    // Each vector works out its own window: trying another
    // vector's first costs a branch that a picture shifted by ramps (its
    // rows' offsets jumping every few dozen pixels) mispredicts often, and a
    // mispredicted branch here throws away the long chain of work before it.
    void Window(int t, int index, int sample, X64Emitter::Label scattered) {
        e_.Load64(r11, FrameAt(SampleAt(sample, offsetof(SampleFrame, window))));
        e_.Test64(r11, r11);
        e_.Jump(kEqual, scattered);
        const int base = NewTemp(), at = NewTemp();
        Smallest(base, index, sample);
        Op(VOp::SubD, at, index, base);
        const X64Emitter::Label wide = e_.NewLabel(), done = e_.NewLabel();
        Within(at, kNarrowWindow);
        e_.Jump(kNotEqual, wide);
        e_.Lane0(rax, base);
        e_.Load(t, Mem{r11, 0, rax, 4});
        Op(VOp::PermT2D, t, at, Mem{r11, 64, rax, 4});
        AskAhead(sample);
        e_.Jump(done);
        e_.Bind(wide);
        Within(at, kWindow);
        e_.Jump(kNotEqual, scattered);
        e_.Lane0(rax, base);
        Lookup(t, at, sample);
        e_.Bind(done);
    }

    // AVX2: the texels at offsets `index` into t when they all lie within
    // sixteen texels from the smallest (kept inside the image): each eight
    // looked up by a permute, then picked by bit 3 of the offset in the
    // window (a row whose texels step about one a pixel, as a blur's taps,
    // reads eight or nine).  Else jumps to `scattered`.
    void EightsWindow(int t, int index, int sample, X64Emitter::Label scattered) {
        e_.Load64(r11, FrameAt(SampleAt(sample, offsetof(SampleFrame, window))));
        e_.Test64(r11, r11);
        e_.Jump(kEqual, scattered);
        const int base = NewTemp(), at = NewTemp(), high = NewTemp();
        Smallest(base, index, sample);
        Op(VOp::SubD, at, index, base);
        Op(VOp::MinUD, high, at, Pool(15u));
        Op(VOp::EqualD, high, high, at);
        e_.TestVectors(high, pixels_[way_]);  // no carry: a pixel outside
        e_.Jump(kNoCarry, scattered);
        e_.Lane0(rax, base);
        Op(VOp::PermD, t, at, Mem{r11, 0, rax, 4});
        Op(VOp::PermD, high, at, Mem{r11, 32, rax, 4});
        e_.ShiftLeft(at, at, 28);
        e_.BlendV(t, t, high, at);
        AskAhead(sample);
    }

    // The next texel row's lines from the window's first texel (rax) on.
    void AskAhead(int sample) {
        e_.Load64(r11, FrameAt(SampleAt(sample, offsetof(SampleFrame, imageAhead))));
        e_.Prefetch(Mem{r11, kWindow * 2, rax, 4});
    }

    // The smallest offset of `index` in every lane of `base` (halves,
    // quarters, pairs, lanes swapped and the smaller kept), kept inside the
    // image.
    void Smallest(int base, int index, int sample) {
        const int swapped = NewTemp();
        if (w_.wide) {
            e_.ShuffleBlocks(swapped, index, index, 0x4E);
            Op(VOp::MinSD, base, index, swapped);
            e_.ShuffleBlocks(swapped, base, base, 0xB1);
            Op(VOp::MinSD, base, base, swapped);
        } else {
            e_.SwapHalves(swapped, index);
            Op(VOp::MinSD, base, index, swapped);
        }
        e_.ShuffleDwords(swapped, base, 0x4E);
        Op(VOp::MinSD, base, base, swapped);
        e_.ShuffleDwords(swapped, base, 0xB1);
        Op(VOp::MinSD, base, base, swapped);
        Op(VOp::MinSD, base, base, FrameSpread(SampleAt(sample, offsetof(SampleFrame, windowLast))));
        Drop(swapped);
    }

    // The texels at offsets `at` into the window from texel rax of the
    // image at r11, into t.
    void Lookup(int t, int at, int sample) {
        const int low = NewTemp(), middle = NewTemp(), high = NewTemp();
        const int parts[4] = {low, middle, high, t};
        for (int k = 0; k < 4; ++k) {
            e_.Load(parts[k], Mem{r11, k * 128, rax, 4});
            Op(VOp::PermT2D, parts[k], at, Mem{r11, k * 128 + 64, rax, 4});
        }
        AskAhead(sample);
        e_.TestBits(kTest, at, PoolAt(32u));
        Op(VOp::BlendMPs, low, low, middle, kTest);
        Op(VOp::BlendMPs, high, high, t, kTest);
        e_.TestBits(kTest, at, PoolAt(64u));
        Op(VOp::BlendMPs, t, low, high, kTest);
    }

    // The zero flag set when the vector's pixels' offsets `at` into a
    // window all lie below `size`.
    void Within(int at, int size) {
        e_.CompareUnsigned(kOutside, at, PoolAt(static_cast<uint32_t>(size)), kUnsignedNotBelow, kPixels[way_]);
        e_.MaskTest(kOutside, kOutside);
    }

    // A texture read (worked out ahead, or the run the frame found, or at
    // the coordinates' offsets), then the channels it unpacks.
    void Sample(const Step& s, int sample) {
        if (planar_) return PlaneSample(s, sample);
        const int t = NewTemp();
        if (runs_) {
            // Every read a run of texels with alpha (BlockCode::Runs).
            e_.Load64(rax, FrameAt(SampleAt(sample, offsetof(SampleFrame, run))));
            RunTexels(t, sample, false);
        } else if (ahead_[sample] >= 0) {
            ReadAhead(t, sample, ahead_[sample]);
        } else {
            ReadRunOrAt(s, t, sample);
        }
        if (!runs_) Opaque(t, sample);
        // Channels still to come from the texels this read replaces first.
        for (int place = 0; place < kPlaces; ++place) {
            if (pendingFrom_[way_][place] == kTexelPlace + s.texels) Read(place);
        }
        Map(kTexelPlace + s.texels, t);
        // The channels are unpacked where they are first read (a program
        // reading several textures before its arithmetic keeps a register
        // a read instead of one a channel).
        for (int c = 0; c < 4; ++c) {
            if ((s.mask & (1u << c)) == 0) continue;
            Unmap(s.out[0] + c);
            pendingFrom_[way_][s.out[0] + c] = static_cast<int16_t>(kTexelPlace + s.texels);
            pendingChannel_[way_][s.out[0] + c] = static_cast<uint8_t>(c);
        }
    }

    // Channel c of read `read` at the current vector, in its plane.
    Mem PlaneAt(int read, int c) {
        // The vector's entry: masks advance a byte a vector of eight, two a
        // vector of sixteen.  Each vector's own scratch register keeps the
        // last read's entry.
        const Gpr entry = way_ == 0 ? rax : r11;
        if (planeIn_[way_] != read) {
            const auto at = offsetof(BlockFrame, planeAt) + static_cast<size_t>(read) * sizeof(BlockFrame::planeAt[0]);
            e_.Load64(entry,
                      Mem{kFrame, static_cast<int32_t>(at) + 8 * way_, kMaskAt, static_cast<uint8_t>(w_.wide ? 4 : 8)});
            planeIn_[way_] = read;
        }
        entry_.channels |= 1u << c;
        return At(entry, c * kPlaneFloats * 4);
    }

    // Read `s`, the n-th, from planes: its channels loaded where they are
    // first read, as unpacked channels are.
    void PlaneSample(const Step& s, int sample) {
        planeRead_[s.texels] = static_cast<int8_t>(sample);
        for (int c = 0; c < 4; ++c) {
            if ((s.mask & (1u << c)) == 0) continue;
            Unmap(s.out[0] + c);
            pendingFrom_[way_][s.out[0] + c] = -1;
            pendingPlane_[way_][s.out[0] + c] = static_cast<int8_t>(sample);
            pendingChannel_[way_][s.out[0] + c] = static_cast<uint8_t>(c);
        }
    }

    // The texels of read `s` into t: the run the frame found, where it
    // lies, else the texels at its coordinates' offsets.
    void ReadRunOrAt(const Step& s, int t, int sample) {
        const X64Emitter::Label read = e_.NewLabel(), done = e_.NewLabel();
        e_.Load64(rax, FrameAt(SampleAt(sample, offsetof(SampleFrame, run))));
        e_.Test64(rax, rax);
        e_.Jump(kEqual, read);
        RunTexels(t, sample);
        e_.Jump(done);
        e_.Bind(read);
        ReadAt(t, Offsets(s, sample), sample);
        e_.Bind(done);
    }

    // Alpha or'ed into the texels in t for formats without it, the lanes
    // past the pixels cleared; else those lanes keep texels of the image,
    // which nothing reads.
    void Opaque(int t, int sample) {
        const X64Emitter::Label opaque = e_.NewLabel();
        JumpOnFlag(SampleAt(sample, offsetof(SampleFrame, opaque)), kEqual, opaque);
        if (w_.wide) {
            Op(VOp::OrD, t, t, FrameSpread(SampleAt(sample, offsetof(SampleFrame, alpha))), kPixels[way_], true);
        } else {
            Op(VOp::OrD, t, t, FrameSpread(SampleAt(sample, offsetof(SampleFrame, alpha))));
            Op(VOp::AndD, t, t, pixels_[way_]);
        }
        e_.Bind(opaque);
    }

    // The texels of the run at rax into t (the lanes past the pixels 0),
    // with `ahead` the next texel row's asked for ahead (else by the caller:
    // BlockCode::RunRow).
    void RunTexels(int t, int sample, bool ahead = true) {
        if (w_.wide) {
            e_.Load(t, At(rax, kAt, Shift()), kPixels[way_], true);
        } else {
            e_.MaskedLoad(t, pixels_[way_], At(rax, kAt, Shift()));
        }
        if (!ahead) return;
        e_.Load64(r11, FrameAt(SampleAt(sample, offsetof(SampleFrame, runAhead))));
        e_.Prefetch(At(r11, kAt, Shift()));
    }

    // The texel offsets (row * stride + column) of the coordinates `s`
    // reads, in a temporary.
    int Offsets(const Step& s, int sample) {
        // Temporaries let go as soon as they are spent: a program reading
        // several textures keeps little room for them (AVX2).
        const int u = Coordinate(s.src[0], sample, offsetof(SampleFrame, u));
        const int x = NewTemp();
        Texel(x, u, ranges_.Of(s.src[0]), sample, offsetof(SampleFrame, width), offsetof(SampleFrame, wrapU),
              offsetof(SampleFrame, lastU), offsetof(SampleFrame, clampU));
        Drop(u);
        const int v = Coordinate(s.src[1], sample, offsetof(SampleFrame, v));
        const int y = NewTemp();
        Texel(y, v, ranges_.Of(s.src[1]), sample, offsetof(SampleFrame, height), offsetof(SampleFrame, wrapV),
              offsetof(SampleFrame, lastV), offsetof(SampleFrame, clampV));
        Drop(v);
        Op(VOp::MulLoD, y, y, FrameSpread(SampleAt(sample, offsetof(SampleFrame, stride))));
        Op(VOp::AddD, y, y, x);
        Drop(x);
        return y;
    }

    // The texels at offsets `index` into t: from a window when they all lie
    // in one, else gathered (the next texel row asked for ahead).
    void ReadAt(int t, int index, int sample) {
        const X64Emitter::Label scattered = e_.NewLabel(), done = e_.NewLabel();
        if (w_.wide) {
            Window(t, index, sample, scattered);
        } else {
            EightsWindow(t, index, sample, scattered);
        }
        e_.Jump(done);
        e_.Bind(scattered);
        GatherAt(t, index, sample);
        e_.Bind(done);
    }

    // The texels at offsets `index` into t, gathered (the next texel row
    // asked for ahead).
    void GatherAt(int t, int index, int sample) {
        e_.Lane0(rax, index);
        e_.Load64(r11, FrameAt(SampleAt(sample, offsetof(SampleFrame, imageAhead))));
        e_.Prefetch(Mem{r11, 0, rax, 4});
        e_.Load64(rax, FrameAt(SampleAt(sample, offsetof(SampleFrame, image))));
        Op(VOp::XorD, t, t, t);
        if (!w_.wide) {
            const int mask = NewTemp();
            e_.Move(mask, pixels_[way_]);
            e_.Gather(t, mask, rax, index);
            return;
        }
        e_.MaskOf(kTest, kPixels[way_]);
        e_.Gather(t, kTest, rax, index);
    }

    // ---- Reads worked out ahead ----

    // The current vector's offsets of read slot `slot`.
    Mem AheadAt(int slot) const {
        const size_t at = offsetof(BlockFrame, ahead) + static_cast<size_t>(slot) * sizeof(BlockFrame::ahead[0]);
        return At(kFrame, kAt, static_cast<int32_t>(at) + Shift());
    }

    // First loop: the texel offsets of read `s`, stored in slot `slot`.
    void Ahead(const Step& s, int sample, int slot) { e_.Store(AheadAt(slot), Offsets(s, sample)); }

    // Second loop: the texels at the offsets of slot `slot` into t.
    void ReadAhead(int t, int sample, int slot) {
        const int index = NewTemp();
        e_.Load(index, AheadAt(slot));
        ReadAt(t, index, sample);
    }

    // ---- Around the steps ----

    void Prologue() {
        e_.Load64(kLanes, FrameAt(offsetof(BlockFrame, lanes)));
        e_.Load64(kTexels, FrameAt(row_ ? offsetof(BlockFrame, out) : offsetof(BlockFrame, texels)));
        e_.Move64(kPool, reinterpret_cast<uintptr_t>(entry_.pool));
        e_.Load64(kEnd, FrameAt(offsetof(BlockFrame, end)));
        e_.Move64(kAt, 0);
        e_.Move64(kMaskAt, 0);
        if (!w_.wide && !planar_) {
            // Each vector's pixels as all-ones lanes (kLaneMasks).
            for (int way = 0; way < ways_; ++way) pixels_[way] = Reserve();
        }
        if (row_) {
            // The columns of the vector's pixels, and them as floats.
            for (int i = 0; i < w_.lanes; ++i) entry_.pool[i] = static_cast<uint32_t>(i);
            first_ = pooled_ = w_.lanes;
            column_ = Reserve();
            for (int& px : px_) px = Reserve();
            StartColumns();
        }
        // Constants read by the steps stay in registers across the loop.
        int held = 0;
        for (const Use& u : uses_) {
            for (int place : u.reads) {
                if (!Uniform(place) || held_[place] || held == w_.heldConstants) continue;
                held_[place] = true;
                ++held;
                way_ = 0;
                const int r = Read(place);
                for (way_ = 1; way_ < ways_; ++way_) Map(place, r);
            }
        }
    }

    // Row code: the first vector's columns.
    void StartColumns() {
        e_.Broadcast(column_, FrameAt(offsetof(BlockFrame, x)));
        Op(VOp::AddD, column_, column_, At(kPool, 0));
    }

    // Every place let go but the constants held across the loops.
    void LetGo() {
        temps_.clear();
        std::fill(std::begin(pendingFrom_[way_]), std::end(pendingFrom_[way_]), -1);
        std::fill(std::begin(pendingPlane_[way_]), std::end(pendingPlane_[way_]), -1);
        for (int place = 0; place < kPlaces; ++place) {
            if (!held_[place]) Unmap(place);
        }
    }

    // A vector's start: its pixels' mask, and in row code its columns as
    // floats.
    void Start() {
        planeIn_[way_] = -1;
        const int32_t masks = static_cast<int32_t>(offsetof(BlockFrame, masks));
        if (planar_) {
            // Only the texture reads take the pixels' masks.
        } else if (w_.wide) {
            e_.Load16(rax, At(kFrame, kMaskAt, masks + 2 * way_));
            e_.MaskFrom(kPixels[way_], rax);
        } else {
            const int m = pixels_[way_];
            e_.Load8(rax, At(kFrame, kMaskAt, masks + way_));
            e_.ShiftLeft64(rax, 5);
            e_.Move64(r11, reinterpret_cast<uintptr_t>(&kLaneMasks));
            e_.Load(m, Mem{r11, 0, rax, 1});
        }
        if (!columns_) return;
        if (way_ == 0) {
            e_.IntToFloat(px_[0], column_);
            return;
        }
        Op(VOp::AddD, px_[way_], column_, Pool(static_cast<uint32_t>(w_.lanes * way_)));
        e_.IntToFloat(px_[way_], px_[way_]);
    }

    // The displacement of the current vector's lanes.
    int32_t Shift() const { return w_.Bytes() * way_; }

    // A register kept for the whole code.
    int Reserve() {
        const int r = Alloc();
        ++refs_[r];
        return r;
    }

    // Row code: the colours, r0's components held to [0, 1] (unless their
    // range lies inside it: -0 packs as +0 does), converted as
    // (int)(v * 255 + 0.5) and packed, or a texel set's texels.
    void StoreColors() {
        if (rowTexels_ >= 0) {
            e_.Store(At(kOut, kAt, Shift()), Read(kTexelPlace + rowTexels_));
            return;
        }
        // The first component converted into the colour itself, the others
        // or'ed in.
        const int color = NewTemp(), part = NewTemp();
        bool started = false;
        for (int c = 0; c < 4; ++c) {
            if ((lanes_ & (1u << c)) == 0) continue;
            const int d = started ? part : color;
            const Range r = ranges_.Of(kTempSlot + c);
            if (r.known && r.lo >= 0.0f && r.hi <= 1.0f) {
                Op(VOp::MulPs, d, Read(kTempSlot + c), Pool(255.0f));
            } else {
                Op(VOp::MaxPs, d, Read(kTempSlot + c), Pool(0.0f));
                Op(VOp::MinPs, d, d, Pool(1.0f));
                Op(VOp::MulPs, d, d, Pool(255.0f));
            }
            Op(VOp::AddPs, d, d, Pool(0.5f));
            e_.FloatToIntTruncated(d, d);
            if (kChannelShift[c] != 0) e_.ShiftLeft(d, d, static_cast<uint8_t>(kChannelShift[c]));
            if (started) Op(VOp::OrD, color, color, part);
            started = true;
        }
        if (!started) Op(VOp::XorD, color, color, color);
        e_.Store(At(kOut, kAt, Shift()), color);
    }

    void StoreOutputs() {
        if (row_) {
            StoreColors();
            LetGo();
            return;
        }
        for (int place = 0; place < kPlaces; ++place) {
            if ((Places()[place] < 0 && pendingFrom_[way_][place] < 0) || held_[place] || !Output(place)) continue;
            const int r = Read(place);
            if (place < kWorkSlots) {
                e_.Store(At(kLanes, kAt, place * kLaneBytes + Shift()), r);
            } else {
                e_.Store(At(kTexels, kAt, (place - kTexelPlace) * kLaneBytes + Shift()), r);
            }
            Unmap(place);
            temps_.clear();
        }
    }

    BlockCode::Entry& entry_;
    const std::vector<Step>& steps_;
    Ranges ranges_;  // as the steps emitted so far leave them
    uint32_t lanes_, texels_;
    bool row_;
    int rowTexels_;
    int ways_, way_ = 0;       // vectors a round, the one being emitted
    Width w_;
    bool planar_;              // row code reading planes
    bool runs_;                // row code whose reads are all runs of texels with alpha
    int pixels_[kWays] = {};   // AVX2: each vector's pixels (all-ones lanes)
    int column_ = 0;           // row code: the first vector's columns
    bool columns_ = false;     // row code: whether the loop being emitted keeps them
    int px_[kWays] = {};       // row code: each vector's columns as floats
    int first_ = 0;            // the pool's first constant
    std::vector<Use> uses_;
    X64Emitter e_;
    int8_t reg_[kWays][kPlaces];  // each vector's places' registers, or -1
    // Each vector's places holding a texel place's channel not yet unpacked
    // (that place, or -1), and the channel.
    int16_t pendingFrom_[kWays][kPlaces];
    uint8_t pendingChannel_[kWays][kPlaces] = {};
    // Reading planes: each vector's places holding a read's channel not yet
    // loaded (the read, or -1), the channel in pendingChannel_; each texel
    // set's last read, or -1.
    int8_t pendingPlane_[kWays][kPlaces];
    int8_t planeRead_[kAllTexels];
    // Reading planes: the read whose entry each vector's scratch register
    // (rax, r11) holds, or -1 (nothing else of that code uses them).
    int planeIn_[kWays] = {-1, -1};
    bool held_[kPlaces] = {};
    int refs_[kRegisters] = {};
    std::vector<int> temps_;
    int pooled_ = 0;
    int samples_ = 0;
    size_t split_ = 0;               // the second loop's first step, or the end
    int ahead_[kMaxSamples] = {};    // each read's slot when worked out ahead, or -1
    bool failed_ = false;
};

std::unique_ptr<BlockCode> BlockCode::Compile(const std::vector<Step>& steps, const std::vector<Step>& draw,
                                              uint32_t keepLanes, uint32_t keepTexels, int rowTexels, Isa isa,
                                              const float* constants, const float* constantsHi) {
    const bool wide = isa == Isa::Avx512;
    if (os::ProcessorSimdLevel() < (wide ? os::SimdLevel::AVX512 : os::SimdLevel::AVX2)) return nullptr;
    // AVX2's code converts texel bytes by fused multiply-adds (Channel).
    if (!wide && !os::ProcessorHasFma()) return nullptr;
    std::unique_ptr<BlockCode> code(new BlockCode());
    // Two vectors a round, else one; constants kept in registers, else
    // none (programs reading many texels at once run short of registers).
    const auto generate = [&](Entry& entry, bool row, float reach, bool planar = false, bool runs = false) {
        for (int ways = kWays; ways > 0; --ways) {
            Width width = wide ? kAvx512 : kAvx2;
            for (;; width.heldConstants = 0) {
                entry = Entry{};
                if (BlockCodeGenerator(entry, steps, draw, keepLanes, row ? 0 : keepTexels, row,
                                       row ? rowTexels : kNoRows, reach, ways, width, constants, constantsHi, planar,
                                       runs)
                        .Generate()) {
                    return true;
                }
                if (width.heldConstants == 0) break;
            }
        }
        entry = Entry{};
        return false;
    };
    if (constants != nullptr) {
        // Rows only, for one draw's constants.
        if (rowTexels == kNoRows || !generate(code->row_, true, 0.0f)) return nullptr;
    } else {
        if (!generate(code->block_, false, 0.0f)) return nullptr;
        if (rowTexels == kNoRows || !generate(code->row_, true, 0.0f)) return code;
    }
    // Kept only where knowing the coordinates' range changed the code.
    const auto near = [&](Entry& near, const Entry& far, bool planar) {
        if (generate(near, true, kNearReach, planar) && near.code->Same(*far.code) &&
            std::memcmp(near.pool, far.pool, sizeof far.pool) == 0) {
            near = Entry{};
        }
    };
    near(code->near_, code->row_, false);
    generate(code->runs_, true, 0.0f, false, true);
    for (const Step& s : steps) code->reads_ += s.kind == StepKind::Sample;
    // AVX2 only (AVX-512's own reads were as fast); the planes' reader
    // converts texels by fused multiply-adds too.
    if (!wide && os::ProcessorHasFma() && generate(code->planes_, true, 0.0f, true)) {
        near(code->nearPlanes_, code->planes_, true);
    }
    return code;
}

void BlockCode::RunRuns(BlockFrame& frame) const {
    // The next texel row of the runs read where they lie (the others are
    // their own ahead), a line at a time.
    for (int n = 0; n < reads_; ++n) {
        const SampleFrame& s = frame.sample[n];
        if (s.runAhead == reinterpret_cast<uintptr_t>(s.run)) continue;
        for (int64_t at = 0; at < frame.end; at += 64)
            __builtin_prefetch(reinterpret_cast<const char*>(s.runAhead + at));
    }
    runs_.entry(&frame);
}

bool BlockCode::Runs(const BlockFrame& frame) const {
    for (int n = 0; n < reads_; ++n) {
        if (frame.sample[n].run == nullptr || frame.sample[n].opaque != 0) return false;
    }
    return true;
}

bool BlockCode::Near(const BlockFrame& frame) {
    // The pixels' vectors and those of the rest of their last round.
    const float first = static_cast<float>(frame.x);
    const float last = static_cast<float>(frame.x + static_cast<int32_t>(frame.end / 4) + 16 * (kWays - 1) - 1);
    // a * px + row rounds monotonically in px: its ends bound every pixel's.
    const auto inside = [](float v) { return std::fabs(v) <= kNearReach * 0.5f; };
    for (int k = 0; k < kTextures * 2; ++k) {
        const float a = frame.planeA[k], row = frame.planeRow[k];
        if (!inside(a * first + row) || !inside(a * last + row)) return false;
    }
    return true;
}

}  // namespace d3d8::pixel
