/*
 * Keeps the computed points of traces in memory, so that a trace can be drawn again without
 * evaluating its formulas. PointCache::record gives a row an empty CapturedTrace whose budget is
 * what the other rows leave under the ceiling. The trace is then filled through expect,
 * beginCurve, addPoint and addParameter, and find answers with it only after PointCache::finish
 * has marked it complete, and only for an equal TraceKey. A trace that outgrows its budget drops
 * its points and ignores the later ones, and its row remembers that this key was too large.
 */
#include "plot/pointcache.h"

#include "definitions/kinds.h"
#include "plot/plotfields.h"

#include <algorithm>
#include <cstring>

namespace kal {

// ---------------------------------------------------------------------------
// Recording

namespace {

// Three coordinates and one byte of flags: 25 bytes with 8-byte doubles.
constexpr std::size_t BytesPerPoint = 3 * sizeof(double) + 1;

} // namespace

// Makes room for n more elements, or returns false when the budget forbids it. The capacity at
// least doubles, so that growing one element at a time stays cheap, and starts at about 4096
// bytes. Near the limit it grows by what is left: 512 doubles with room for 100 more become 612,
// not 1024.
template <class T>
bool CapturedTrace::reserveFor(std::vector<T>& v, std::size_t n)
{
    if (v.size() + n <= v.capacity())
        return true;
    const std::size_t used = bytes();
    if (used >= budget_)
        return false;
    std::size_t wanted = std::max<std::size_t>({v.capacity() * 2, 4096 / sizeof(T), v.size() + n});
    const std::size_t room = (budget_ - used) / sizeof(T);
    if (wanted - v.capacity() > room) {
        // The most that still fits under the budget.
        wanted = v.capacity() + room;
        if (wanted < v.size() + n)
            return false;
    }
    v.reserve(wanted);
    return true;
}

void CapturedTrace::overflow()
{
    overflowed_ = true;
    // Swapping with an empty vector gives the memory back at once, where clear() would keep the
    // capacity.
    std::vector<std::unique_ptr<Block>>().swap(blocks_);
    size_ = 0;
    std::vector<double>().swap(probes_);
    std::vector<double>().swap(params_);
    std::vector<CapturedCurve>().swap(curves_);
}

// Gives up before the first point when the announced count cannot fit, rather than after filling
// the memory. With 8-byte doubles a million points need 25 MB, or 33 MB when parameters are kept.
void CapturedTrace::expect(std::int64_t n)
{
    if (overflowed_ || n <= 0)
        return;
    const double perPoint = double(BytesPerPoint + (curvePoint_ ? sizeof(double) : 0));
    const double needed = double(n) * perPoint;
    if (needed + double(bytes()) > double(budget_))
        return overflow();
    // The parameters take their room at once: they are not copied as they grow.
    if (curvePoint_ && !reserveFor(params_, std::size_t(n)))
        overflow();
}

void CapturedTrace::newRun(Colour colour, bool continues)
{
    CapturedCurve c;
    c.first = std::uint32_t(size_);
    c.colour = colour;
    c.continues = continues;
    if (continues && !curves_.empty()) {
        // A continued run is still the same curve: along counts the curve's points before this
        // run. Runs of 30 and 20 points followed by a third have along 0, 30 and 50.
        const CapturedCurve previous = curves_.back();
        c.along = previous.along + previous.count;
        c.index = previous.index;
        c.kind = previous.kind;
    }
    curves_.push_back(c);
}

void CapturedTrace::beginCurve(CurveKind kind, std::int32_t index, Colour colour,
                               bool resetsPrec)
{
    if (overflowed_)
        return;
    liftPending_ = false;
    // A curve that got no point is replaced: starting the next one lifts the
    // pen and resets the same way.
    if (!curves_.empty() && curves_.back().count == 0 && !curves_.back().continues) {
        curves_.back() = CapturedCurve{};
    } else {
        if (!reserveFor(curves_, 1))
            return overflow();
        curves_.emplace_back();
    }
    CapturedCurve& c = curves_.back();
    c.first = std::uint32_t(size_);
    c.kind = kind;
    c.index = index;
    c.colour = colour;
    c.resetsPrec = resetsPrec;
}

void CapturedTrace::addPoint(double x, double y, double z, bool marked, Colour colour,
                             const Vec3* probe, bool thick)
{
    if (overflowed_)
        return;
    // Indices are 32-bit: a trace of more points is not kept.
    if (size_ >= UINT32_MAX)
        return overflow();
    if (curves_.empty()) {
        beginCurve(CurveKind::Single, 0, colour);
        if (overflowed_)
            return;
    }
    // A run has a single colour. The first point sets it, whatever beginCurve was given, and a
    // later change of colour opens a continuing run, which lifts no pen.
    if (curves_.back().count == 0) {
        curves_.back().colour = colour;
    } else if (curves_.back().colour != colour) {
        if (!reserveFor(curves_, 1))
            return overflow();
        newRun(colour, true);
    }
    if (probe && !reserveFor(probes_, 3))
        return overflow();
    const std::size_t k = size_ % PointsPerBlock;
    // The previous block is full, or there is none yet. Points live in fixed blocks, so growth
    // moves only the block pointers, never the coordinates.
    if (k == 0) {
        if (bytes() + sizeof(Block) + sizeof(void*) > budget_ || !reserveFor(blocks_, 1))
            return overflow();
        blocks_.push_back(std::make_unique<Block>());
    }
    Block& b = *blocks_.back();
    b.xyz[3 * k] = x;
    b.xyz[3 * k + 1] = y;
    b.xyz[3 * k + 2] = z;
    std::uint8_t f = 0;
    if (marked)
        f |= Marked;
    if (thick)
        f |= Thick;
    if (liftPending_)
        f |= LiftBefore;
    liftPending_ = false;
    // Probe points are packed without gaps: the n-th flagged point (from 0) has its coordinates at
    // probes_[3n] to probes_[3n + 2], so a reader must count the flags in order.
    if (probe) {
        f |= Probe;
        probes_.push_back(probe->x);
        probes_.push_back(probe->y);
        probes_.push_back(probe->z);
    }
    b.flags[k] = f;
    ++size_;
    ++curves_.back().count;
}

// To be called before expect and addParameter: without a curve point, expect reserves nothing for
// the parameters and addParameter drops them.
void CapturedTrace::keepParameters(std::shared_ptr<const CurveOfTPoint> point)
{
    curvePoint_ = std::move(point);
}

void CapturedTrace::addParameter(double t)
{
    if (overflowed_ || !curvePoint_)
        return;
    if (!reserveFor(params_, 1))
        return overflow();
    params_.push_back(t);
}

void CapturedTrace::finish(const PlotState& s, std::int64_t expectedPoints)
{
    work_.ParamT = s.ParamT;
    work_.ParamA = s.ParamA;
    work_.DemiTangente = s.DemiTangente;
    expectedPoints_ = expectedPoints;
    liftPending_ = false;
    // Room reserved beyond what was used is given back.
    const auto shrink = [](auto& v) {
        // Small slack is left alone, as shrinking may copy the whole vector: with 800 elements
        // used, a capacity of 1024 is shrunk (above 964) but one of 960 is not.
        if (v.capacity() > v.size() + v.size() / 8 + 64)
            v.shrink_to_fit();
    };
    shrink(probes_);
    shrink(params_);
    shrink(curves_);
}

std::size_t CapturedTrace::bytes() const
{
    return blocks_.size() * sizeof(Block) + blocks_.capacity() * sizeof(void*)
           + (probes_.capacity() + params_.capacity()) * sizeof(double)
           + curves_.capacity() * sizeof(CapturedCurve);
}

// Frees the blocks that lie wholly before point i; the block holding i stays. The emptied slots
// remain, so indices keep their meaning, but point() must no longer be called for a freed block.
void CapturedTrace::releaseBefore(std::size_t i)
{
    for (std::size_t b = 0; b < blocks_.size() && (b + 1) * PointsPerBlock <= i; ++b)
        blocks_[b].reset();
}

CapturedPoint CapturedTrace::point(std::size_t i) const
{
    const Block& b = *blocks_[i / PointsPerBlock];
    const std::size_t k = i % PointsPerBlock;
    CapturedPoint p;
    p.x = b.xyz[3 * k];
    p.y = b.xyz[3 * k + 1];
    p.z = b.xyz[3 * k + 2];
    const std::uint8_t f = b.flags[k];
    p.marked = (f & Marked) != 0;
    p.thick = (f & Thick) != 0;
    p.liftBefore = (f & LiftBefore) != 0;
    p.hasProbe = (f & Probe) != 0;
    return p;
}

// ---------------------------------------------------------------------------
// Keys

bool TraceKey::operator==(const TraceKey& o) const
{
    // Compared bit for bit: a setting that is not a number never matches a
    // different one, and -0 differs from 0 as the plotters may see it.
    return code == o.code && inSpace == o.inSpace && text == o.text
        && settings.size() == o.settings.size()
        && (settings.empty()
            || std::memcmp(settings.data(), o.settings.data(), settings.size() * sizeof(double))
                   == 0);
}

// The settings are stored without names, in the order of plotFields() with the colour last, so two
// keys are compared position by position.
TraceKey traceKey(const PlotState& s, std::int16_t code, const QString& text)
{
    TraceKey k;
    k.code = code;
    k.text = text;
    k.inSpace = s.ModeEspace;
    // Every described setting the captured points depend on (see
    // PlotField::inTraceKey).
    for (const PlotField& f : plotFields())
        if (f.inTraceKey)
            k.settings.push_back(f.value(s));
    // The working colour the trace starts with.
    k.settings.push_back(double(s.CouleurCourante));
    return k;
}

bool isRecordable(std::int16_t code)
{
    const KindFacts* k = kindFacts(code);
    if (!k)
        return false;
    switch (k->plotter) {
    case Plotter::CurveT:
    case Plotter::PolarT:
    case Plotter::SurfaceAT:
    case Plotter::PolarAT:
    case Plotter::Cloud:
        return true;
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------
// The cache

const CapturedTrace* PointCache::find(int rang, const TraceKey& key) const
{
    const auto it = rows_.find(rang);
    if (it == rows_.end() || !it->second.complete || !it->second.trace || !(it->second.key == key))
        return nullptr;
    return it->second.trace.get();
}

CapturedTrace* PointCache::record(int rang, const TraceKey& key)
{
    Row& r = rows_[rang];
    // The same key would overflow again, so the caller gets null and traces without recording. A
    // changed key gets a new try.
    if (r.tooLarge && r.key == key)
        return nullptr;
    // The row's former trace goes first: its memory is free for the new one.
    r.trace.reset();
    r.complete = false;
    r.tooLarge = false;
    r.key = key;
    const std::size_t used = bytes();
    const std::size_t budget = used < ceiling_ ? ceiling_ - used : 0;
    r.trace = std::make_unique<CapturedTrace>(budget);
    return r.trace.get();
}

void PointCache::finish(int rang, bool complete, const PlotState& s, std::int64_t expectedPoints)
{
    const auto it = rows_.find(rang);
    if (it == rows_.end() || !it->second.trace)
        return;
    Row& r = it->second;
    // Tested before complete: a trace that overflowed and was then cancelled is still remembered
    // as too large. One merely interrupted loses its row, so the next record starts afresh.
    if (r.trace->overflowed()) {
        r.trace.reset();
        r.tooLarge = true;
        return;
    }
    if (!complete) {
        rows_.erase(it);
        return;
    }
    r.trace->finish(s, expectedPoints);
    r.complete = true;
}

void PointCache::clear()
{
    rows_.clear();
}

void PointCache::keepRows(int lastRow)
{
    // lastRow itself is kept: keepRows(5) drops row 6 and beyond.
    rows_.erase(rows_.upper_bound(lastRow), rows_.end());
}

std::size_t PointCache::bytes() const
{
    std::size_t n = 0;
    for (const auto& [rang, r] : rows_)
        if (r.trace)
            n += r.trace->bytes();
    return n;
}

void PointCache::setCeiling(std::size_t limit)
{
    ceiling_ = limit;
    // Every row goes, not just enough of them to fit, so pointers obtained from find or record are
    // no longer valid.
    if (bytes() > ceiling_)
        clear();
}

} // namespace kal
