/*
 * Implements the Direct3D 8 device in software: it keeps the state the engine sets, owns the back,
 * front and depth images, and turns draw calls into triangles. State setters only store values;
 * Draw gathers them into a RenderContext, transforms and clips the vertices where they are not
 * already on screen, and passes the result to DrawTriangles. Clear and Present keep a record of
 * known pixels, tied to the image's version, to save work. Shared state is guarded by the core's
 * recursive mutex. BuildSwapChain must run before SetDefaultState, which reads the surfaces it
 * makes.
 */
#include "platform/d3d8/Device.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <set>

#include "platform/os/VideoMemory.h"

namespace d3d8 {
namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// Both live to the very end of the process: a device still held by a
// singleton is released after the function statics made after it are gone.
std::mutex& RegistryMutex() {
    static auto* m = new std::mutex;
    return *m;
}

std::set<Device*>& Registry() {
    static auto* devices = new std::set<Device*>;
    return *devices;
}

// Render states are stored as DWORDs, so a float state is kept as its bit pattern and not
// converted: 1.0f is stored as 0x3F800000.
DWORD FloatBits(float f) {
    DWORD d;
    std::memcpy(&d, &f, sizeof d);
    return d;
}

D3DMATRIX Identity() {
    D3DMATRIX m{};
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    return m;
}

// With row vectors the left factor acts first, so Multiply(world, view) moves a vertex by world
// and then by view.
D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b) {
    D3DMATRIX r{};
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += a.m[i][k] * b.m[k][j];
            r.m[i][j] = s;
        }
    }
    return r;
}

// ---- Flexible vertex formats ------------------------------------------------

bool DecodeFvf(DWORD fvf, VertexLayout& l) {
    const DWORD position = fvf & D3DFVF_POSITION_MASK;
    if (position != D3DFVF_XYZ && position != D3DFVF_XYZRHW) return false;
    if (fvf & D3DFVF_RESERVED0) return false;
    l.transformed = position == D3DFVF_XYZRHW;
    // The offset walks the vertex in the FVF's fixed order: position (three floats, or four with
    // rhw), normal, point size, diffuse, specular, texture sets. Normal, point size and specular
    // only move it on. XYZRHW with a diffuse colour and one two-float set gives diffuse at 16, the
    // set at 20 and a size of 28.
    UINT offset = l.transformed ? 16 : 12;
    if (fvf & D3DFVF_NORMAL) offset += 12;
    if (fvf & D3DFVF_PSIZE) offset += 4;
    if (fvf & D3DFVF_DIFFUSE) {
        l.diffuse = static_cast<int>(offset);
        offset += 4;
    }
    if (fvf & D3DFVF_SPECULAR) offset += 4;
    l.sets = static_cast<int>((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);
    if (l.sets > kMaxTexCoordSets) return false;
    // Each set has two bits from bit 16 up, and they do not count the floats directly: 0 means two
    // floats, 1 three, 2 four and 3 one. Set 1 is read from bits 18 and 19.
    static constexpr int kFloats[4] = {2, 3, 4, 1};
    for (int i = 0; i < l.sets; ++i) {
        l.tex[i] = static_cast<int>(offset);
        l.texFloats[i] = kFloats[(fvf >> (16 + 2 * i)) & 3];
        offset += 4 * static_cast<UINT>(l.texFloats[i]);
    }
    l.size = offset;
    return true;
}

// The copy through memcpy allows any address: stride and start offset come from the caller and
// need not keep floats aligned.
float ReadFloat(const uint8_t* p) {
    float f;
    std::memcpy(&f, p, sizeof f);
    return f;
}

DWORD ReadDword(const uint8_t* p) {
    DWORD d;
    std::memcpy(&d, p, sizeof d);
    return d;
}

// Reads only what the rasterizer uses: the diffuse colour and the first two floats of each set, a
// one-float set getting 0 for the second. A negative l.diffuse means the vertex has no colour.
// Sets past l.sets are not written, so the caller passes a zeroed vertex.
void ReadAttributes(const VertexLayout& l, const uint8_t* p, uint32_t defaultDiffuse, RasterVertex& v) {
    v.diffuse = l.diffuse >= 0 ? ReadDword(p + l.diffuse) : defaultDiffuse;
    for (int i = 0; i < l.sets; ++i) {
        v.tex[i][0] = ReadFloat(p + l.tex[i]);
        v.tex[i][1] = l.texFloats[i] >= 2 ? ReadFloat(p + l.tex[i] + 4) : 0.0f;
    }
}

// The factor pair blending uses: BOTHSRCALPHA as the source factor is
// (SRCALPHA, INVSRCALPHA) and BOTHINVSRCALPHA is (INVSRCALPHA, SRCALPHA),
// the destination state then ignored.  (As the destination state alone they
// are unknown factors, which act as ONE.)
void ResolveBlend(DWORD source, DWORD destination, DWORD& sourceFactor, DWORD& destinationFactor) {
    sourceFactor = source;
    destinationFactor = destination;
    if (source == D3DBLEND_BOTHSRCALPHA) {
        sourceFactor = D3DBLEND_SRCALPHA;
        destinationFactor = D3DBLEND_INVSRCALPHA;
    } else if (source == D3DBLEND_BOTHINVSRCALPHA) {
        sourceFactor = D3DBLEND_INVSRCALPHA;
        destinationFactor = D3DBLEND_SRCALPHA;
    }
}

// The vertices a draw of `count` primitives reads: two triangles take 6 as a list and 4 as a strip
// or fan. An unknown type gives 0, which Draw tells from an empty draw by its nonzero count.
// Callers limit the count first so that 3 * count cannot overflow.
UINT VerticesFor(D3DPRIMITIVETYPE type, UINT count) {
    switch (type) {
        case D3DPT_POINTLIST: return count;
        case D3DPT_LINELIST: return 2 * count;
        case D3DPT_LINESTRIP: return count + 1;
        case D3DPT_TRIANGLELIST: return 3 * count;
        case D3DPT_TRIANGLESTRIP:
        case D3DPT_TRIANGLEFAN: return count + 2;
        default: return 0;
    }
}

// ---- Fixed-function transformation and clipping ----------------------------

ClipVertex Lerp(const ClipVertex& a, const ClipVertex& b, float t) {
    ClipVertex r;
    // The mark tells a vertex made by clipping from one that was supplied; ToScreen passes it on.
    // All values are blended linearly before the divide by w, where position, colour and texture
    // coordinates vary linearly along an edge.
    r.clipped = true;
    for (int i = 0; i < 4; ++i) r.p[i] = a.p[i] + (b.p[i] - a.p[i]) * t;
    for (int i = 0; i < 4; ++i) r.color[i] = a.color[i] + (b.color[i] - a.color[i]) * t;
    for (int s = 0; s < kMaxTexCoordSets; ++s) {
        for (int i = 0; i < 2; ++i) r.tex[s][i] = a.tex[s][i] + (b.tex[s][i] - a.tex[s][i]) * t;
    }
    return r;
}

// Distance to one of the six clip planes (inside >= 0).
float PlaneDistance(const ClipVertex& v, int plane) {
    // The view volume is -w <= x <= w, -w <= y <= w and 0 <= z <= w. The numbering matters to
    // DrawClipped, which clips by ranges: 0 to 3 are the sides, 4 is near and 5 is far.
    switch (plane) {
        case 0: return v.p[3] + v.p[0];
        case 1: return v.p[3] - v.p[0];
        case 2: return v.p[3] + v.p[1];
        case 3: return v.p[3] - v.p[1];
        case 4: return v.p[2];
        default: return v.p[3] - v.p[2];
    }
}

// Clips a polygon against clip planes first .. last - 1.
std::vector<ClipVertex> ClipPolygon(std::vector<ClipVertex> poly, int first, int last) {
    // Each plane takes the polygon the one before it left and walks its edges a to b, the last one
    // wrapping back to the first vertex. Inside vertices are kept in order, so the winding
    // survives. A polygon wholly outside a plane becomes empty and ends the loop.
    for (int plane = first; plane < last && !poly.empty(); ++plane) {
        std::vector<ClipVertex> out;
        for (size_t i = 0; i < poly.size(); ++i) {
            const ClipVertex& a = poly[i];
            const ClipVertex& b = poly[(i + 1) % poly.size()];
            const float da = PlaneDistance(a, plane), db = PlaneDistance(b, plane);
            if (da >= 0) out.push_back(a);
            // Added only where the edge crosses the plane. One distance is then >= 0 and the other
            // below 0, so da - db cannot be 0. With da = 1 and db = -3 the new vertex lies at t =
            // 1/4 from a.
            if ((da >= 0) != (db >= 0)) out.push_back(Lerp(a, b, da / (da - db)));
        }
        poly = std::move(out);
    }
    return poly;
}

// Whether every vertex lies in front of the eye and maps inside the guard
// band, where the rasterizer takes a triangle whole and keeps to the viewport
// itself: the sides of the view volume need not cut it.
bool InsideGuardBand(const std::vector<ClipVertex>& poly, const D3DVIEWPORT8& vp) {
    constexpr float kBand = 4194304.0f;  // pixels from the viewport's centre, well inside the rasterizer's 2^23
    constexpr float kMinW = 1.0f / 65536.0f;
    // |x / w| * halfW is the distance in pixels from the viewport's centre; the test multiplies by
    // w instead of dividing, which holds because w >= kMinW is checked first. For a width of 640,
    // halfW is 320 and |x / w| may reach about 13107. An empty polygon passes, having nothing left
    // to cut.
    const float halfW = static_cast<float>(vp.Width) * 0.5f, halfH = static_cast<float>(vp.Height) * 0.5f;
    return std::all_of(poly.begin(), poly.end(), [&](const ClipVertex& v) {
        const float w = v.p[3];
        return w >= kMinW && std::fabs(v.p[0]) * halfW <= kBand * w && std::fabs(v.p[1]) * halfH <= kBand * w;
    });
}

// Packs a, r, g, b, given in that order in the range 0-255, into one ARGB word. Values are pinned
// to the range and rounded to nearest by adding 0.5 before truncation: 127.5 becomes 128, and 255
// stays 255. A NaN fails the first comparison and becomes 0.
uint32_t ColorBits(const float c[4]) {
    uint32_t out = 0;
    static constexpr int kShift[4] = {24, 16, 8, 0};
    for (int i = 0; i < 4; ++i) {
        const float v = c[i] > 0.0f ? (c[i] < 255.0f ? c[i] : 255.0f) : 0.0f;
        out |= static_cast<uint32_t>(v + 0.5f) << kShift[i];
    }
    return out;
}

// Divides by w and maps -1..1 to the viewport. In a viewport at X = 0 of width 640, x / w = 0
// lands at 320. The y term is subtracted because clip space points up while rows count down. z
// goes from 0..1 to MinZ..MaxZ, and 1 / w is kept in the vertex for the rasterizer.
RasterVertex ToScreen(const ClipVertex& c, const D3DVIEWPORT8& vp) {
    RasterVertex v{};
    const float rhw = 1.0f / c.p[3];
    v.x = static_cast<float>(vp.X) + (1.0f + c.p[0] * rhw) * static_cast<float>(vp.Width) * 0.5f;
    v.y = static_cast<float>(vp.Y) + (1.0f - c.p[1] * rhw) * static_cast<float>(vp.Height) * 0.5f;
    v.z = vp.MinZ + c.p[2] * rhw * (vp.MaxZ - vp.MinZ);
    v.rhw = rhw;
    v.diffuse = ColorBits(c.color);
    std::memcpy(v.tex, c.tex, sizeof v.tex);
    v.clipped = c.clipped;
    return v;
}

// The channels are put in the order a, r, g, b that ColorBits expects, scaled from 0-1 to 0-255.
uint32_t ToColor(const D3DCOLORVALUE& c) {
    const float channels[4] = {c.a * 255.0f, c.r * 255.0f, c.g * 255.0f, c.b * 255.0f};
    return ColorBits(channels);
}

// `n` copies of a 32-bit value from p: a string store, whose whole lines
// are written without first being read.
void FillWords(uint8_t* p, uint32_t value, size_t n) {
#if defined(__x86_64__)
    asm volatile("rep stosl" : "+D"(p), "+c"(n) : "a"(value) : "memory");
#else
    for (size_t i = 0; i < n; ++i) std::memcpy(p + 4 * i, &value, 4);
#endif
}

// Fills a rectangle (inside the image) of 32-bit pixels with one value:
// rows that follow one another with nothing between them as one run.
void FillColor32(Image& img, const RECT& r, D3DCOLOR color) {
    uint32_t value;
    img.codec->narrow(&color, reinterpret_cast<uint8_t*>(&value), 1);
    // Tested before the sizes are worked out: a negative width or height would turn into a huge
    // size_t.
    if (r.right <= r.left || r.bottom <= r.top) return;
    const size_t width = static_cast<size_t>(r.right - r.left), rows = static_cast<size_t>(r.bottom - r.top);
    // Rows touch only when the rectangle starts at column 0 and the pitch is exactly its width in
    // bytes. Padding after the row, or a narrower rectangle, takes the loop below and leaves the
    // pixels beside it alone.
    if (r.left == 0 && static_cast<size_t>(img.pitch) == 4 * width) {
        FillWords(img.Row(static_cast<UINT>(r.top)), value, width * rows);
        return;
    }
    for (LONG y = r.top; y < r.bottom; ++y) {
        FillWords(img.Row(static_cast<UINT>(y)) + static_cast<size_t>(r.left) * 4, value, width);
    }
}

// Fills a rectangle (inside the image) with one colour: one row built, then
// copied.
void FillColor(Image& img, const RECT& r, D3DCOLOR color) {
    // `r` must not be inverted, since the width is taken as unsigned here. ClearTarget and its
    // caller drop empty rectangles first.
    const size_t bytes = img.info->bytes, width = static_cast<size_t>(r.right - r.left);
    if (bytes == 4) {
        FillColor32(img, r, color);
        return;
    }
    std::vector<uint32_t> argb(width, color);
    std::vector<uint8_t> row(width * bytes);
    img.codec->narrow(argb.data(), row.data(), static_cast<int>(width));
    for (LONG y = r.top; y < r.bottom; ++y) {
        std::memcpy(img.Row(static_cast<UINT>(y)) + static_cast<size_t>(r.left) * bytes, row.data(), row.size());
    }
}

// The bytes a pixel of the image holds when cleared to `color`.
uint32_t ClearedBytes(const Image& img, D3DCOLOR color) {
    // The bytes a narrower format does not use stay 0, so two colours that narrow to the same
    // pixel compare equal. A clear that differs only in bits the format drops counts as the same
    // fill.
    uint8_t bytes[4] = {};
    img.codec->narrow(&color, bytes, 1);
    uint32_t value = 0;
    std::memcpy(&value, bytes, std::min<size_t>(img.info->bytes, 4));
    return value;
}

// Fills `r` (inside the image) with `color`, keeping what is known of the
// pixels; where they are known to hold it already, they are left alone.
void ClearTarget(Image& img, const RECT& r, D3DCOLOR color) {
    const uint32_t value = ClearedBytes(img, color);
    Image::Known& k = img.known;
    // The record of a fill (its value and the pixels not known to hold it) counts only while
    // fillAt equals the image's version. A stale record or another colour means the whole of `r`
    // is filled.
    if (k.fillAt != img.version.load() || k.fill != value) {
        img.Writing(r);
        FillColor(img, r, color);
        // Only a fill of the whole image can start a new record, because after a partial one the
        // pixels outside `r` are unknown. An image locked for writing gets none either, as the
        // holder of the lock may still change its pixels.
        if (!Equal(r, Bounds(img)) || img.lockedForWriting) return;
        k.fill = value;
        k.unfilled.Reset(static_cast<int>(img.height));
        // Read after the fill, so a version moved on by this write is the one recorded and the
        // next clear finds the record current.
        k.fillAt = img.version.load();
        return;
    }
    // Only the pixels not known to hold the colour: afterwards none of r's.
    const RECT rest = k.unfilled.BoundsIn(r);
    if (Empty(rest)) return;
    img.WritingUnfilled(rest);
    for (LONG y = rest.top; y < rest.bottom; ++y) {
        const window::RowSpans::Run run = k.unfilled.At(static_cast<int>(y));
        // A row's unfilled span can reach outside `r`, so it is cut to it. With pixels 50 to 200
        // unfilled and a clear of 100 to 300, only 100 to 200 are written.
        const RECT part = Intersect(RECT{run.x0, y, run.x1, y + 1}, r);
        if (!Empty(part)) FillColor(img, part, color);
    }
    // Done after the loop, which still reads the spans. What lies outside `r` stays listed as
    // unfilled.
    k.unfilled.Remove(r);
}

// The part of `run` (pixels of `bpp` bytes) where rows `a` and `b`, which
// start at its first pixel, differ; empty when they are the same.
window::RowSpans::Run Differing(const uint8_t* a, const uint8_t* b, window::RowSpans::Run run, size_t bpp) {
    // Narrows from both ends, by blocks of 64 bytes first and then byte by byte. The result is
    // widened to whole pixels, the start rounded down and the end up. With 4-byte pixels, run.x0 =
    // 10 and bytes 5 to 9 differing, first is 5 and end is 10, which gives pixels 11 up to but not
    // including 13.
    constexpr size_t kBlock = 64;
    const size_t n = static_cast<size_t>(run.x1 - run.x0) * bpp;
    size_t first = 0;
    while (first + kBlock <= n && std::memcmp(a + first, b + first, kBlock) == 0) first += kBlock;
    while (first < n && a[first] == b[first]) ++first;
    if (first == n) return window::RowSpans::Run{};
    // The byte at `first` is known to differ, so the backward scan stops there at the latest and
    // needs no test against the start.
    size_t end = n;
    while (end >= first + kBlock && std::memcmp(a + end - kBlock, b + end - kBlock, kBlock) == 0) end -= kBlock;
    while (a[end - 1] == b[end - 1]) --end;
    return window::RowSpans::Run{run.x0 + static_cast<int32_t>(first / bpp),
                                 run.x0 + static_cast<int32_t>((end + bpp - 1) / bpp)};
}

void FillDepth(Image& depth, const RECT& r, float z) {
    // `r` is in the render target's pixels. The depth image may be larger than the target, so rows
    // are found by its own width.
    const RECT inside = Intersect(r, Bounds(depth));
    for (LONG y = inside.top; y < inside.bottom; ++y) {
        float* row = &depth.depth[static_cast<size_t>(y) * depth.width];
        std::fill(row + inside.left, row + inside.right, z);
    }
}

}  // namespace

// The registry stays locked during the calls, so no listed device can finish leaving it meanwhile.
// `fn` must not create or destroy a device: both take this mutex, which is not recursive.
void ForEachDevice(void (*fn)(Device&)) {
    std::lock_guard<std::mutex> lock(RegistryMutex());
    for (Device* d : Registry()) fn(*d);
}

// ---- Construction ------------------------------------------------------------

Device::Device(Direct3D* d3d, D3DDEVTYPE type, HWND focus, DWORD flags)
    : core_(std::make_shared<DeviceCore>()), d3d_(d3d), type_(type), focus_(focus), flags_(flags) {
    d3d_->AddRef();
    core_->device = this;
    clockOrigin_ = os::Now();
    std::lock_guard<std::mutex> lock(RegistryMutex());
    // Registered last, once the fields set above are in place, because ForEachDevice may reach the
    // device from another thread as soon as it is listed.
    Registry().insert(this);
}

// The device leaves the registry first, so ForEachDevice cannot hand out one that is being torn
// down. The registry's lock is given up before the core's is taken, so the two are not held
// together here.
Device::~Device() {
    {
        std::lock_guard<std::mutex> lock(RegistryMutex());
        Registry().erase(this);
    }
    Lock lock(core_->mutex);
    ReleaseBindings();
    if (backBuffer_ != nullptr) backBuffer_->Release();
    if (autoDepth_ != nullptr) autoDepth_->Release();
    // The core is shared and may outlive the device; the null tells whoever still holds it that
    // the device is gone.
    core_->device = nullptr;
    d3d_->Release();
}

// The order matters: the default state reads autoDepth_ for ZENABLE and takes the viewport from
// the render target, both set by BuildSwapChain.
HRESULT Device::Initialise(D3DPRESENT_PARAMETERS& params) {
    Lock lock(core_->mutex);
    const HRESULT hr = BuildSwapChain(params);
    if (FAILED(hr)) return hr;
    SetDefaultState();
    return D3D_OK;
}

// Every check comes before the first allocation, so a failure leaves the surface members as they
// were; Reset relies on this to restore the old ones. Values left open in `p` are filled in, which
// tells the caller what was chosen.
HRESULT Device::BuildSwapChain(D3DPRESENT_PARAMETERS& p) {
    Settings& s = CurrentSettings();
    if (p.BackBufferCount > 3 || p.MultiSampleType != D3DMULTISAMPLE_NONE) return D3DERR_INVALIDCALL;
    if (p.SwapEffect < D3DSWAPEFFECT_DISCARD || p.SwapEffect > D3DSWAPEFFECT_COPY_VSYNC) return D3DERR_INVALIDCALL;
    if (p.Windowed) {
        if (p.BackBufferWidth == 0 || p.BackBufferHeight == 0) {
            const SIZE client = s.clientSize(p.hDeviceWindow != nullptr ? p.hDeviceWindow : focus_);
            // Only a size left at 0 is taken from the window: 0 x 600 in a client area of 800 x
            // 500 becomes 800 x 600. An empty client area still gives at least one pixel.
            if (p.BackBufferWidth == 0) p.BackBufferWidth = static_cast<UINT>(std::max<LONG>(1, client.cx));
            if (p.BackBufferHeight == 0) p.BackBufferHeight = static_cast<UINT>(std::max<LONG>(1, client.cy));
        }
        if (p.BackBufferFormat == D3DFMT_UNKNOWN) p.BackBufferFormat = s.desktop.Format;
    } else {
        // Full screen: the mode must be one the adapter lists; it becomes the desktop.
        const auto it = std::find_if(s.modes.begin(), s.modes.end(), [&](const D3DDISPLAYMODE& m) {
            return m.Width == p.BackBufferWidth && m.Height == p.BackBufferHeight && m.Format == p.BackBufferFormat;
        });
        if (it == s.modes.end()) return D3DERR_INVALIDCALL;
        s.desktop = *it;
    }
    if (!IsColorFormat(p.BackBufferFormat) || p.BackBufferFormat == D3DFMT_A8) return D3DERR_INVALIDCALL;
    if (p.BackBufferWidth > 16384 || p.BackBufferHeight > 16384) return D3DERR_INVALIDCALL;
    if (p.EnableAutoDepthStencil && !IsDepthFormat(p.AutoDepthStencilFormat)) return D3DERR_INVALIDCALL;
    // The count is reported back as at least 1. One surface is made whatever the count, and
    // GetBackBuffer accepts only index 0.
    if (p.BackBufferCount == 0) p.BackBufferCount = 1;

    backBuffer_ = new Surface(core_, p.BackBufferFormat, p.BackBufferWidth, p.BackBufferHeight, D3DPOOL_DEFAULT,
                              D3DUSAGE_RENDERTARGET);
    if (p.EnableAutoDepthStencil) {
        autoDepth_ = new Surface(core_, p.AutoDepthStencilFormat, p.BackBufferWidth, p.BackBufferHeight,
                                 D3DPOOL_DEFAULT, D3DUSAGE_DEPTHSTENCIL);
    }
    front_.Allocate(p.BackBufferFormat, p.BackBufferWidth, p.BackBufferHeight);
    params_ = p;
    // backBuffer_ keeps the reference from creation and renderTarget_ takes its own.
    // SetRenderTarget can then release the binding without freeing the back buffer. The depth
    // surface below is handled the same way.
    renderTarget_ = backBuffer_;
    renderTarget_->AddRef();
    depthStencil_ = autoDepth_;
    if (depthStencil_ != nullptr) depthStencil_->AddRef();
    return D3D_OK;
}

// Leaves renderTarget_ null, while most methods use it without a test. A caller that goes on using
// the device must set it again before giving up the lock, as Reset does.
void Device::ReleaseBindings() {
    for (Texture*& t : textures_) {
        if (t != nullptr) t->Release();
        t = nullptr;
    }
    if (stream_ != nullptr) stream_->Release();
    stream_ = nullptr;
    streamStride_ = 0;
    if (renderTarget_ != nullptr) renderTarget_->Release();
    renderTarget_ = nullptr;
    if (depthStencil_ != nullptr) depthStencil_->Release();
    depthStencil_ = nullptr;
}

void Device::SetDefaultState() {
    // States not named below therefore start at 0, which leaves blending, the alpha test and fog
    // off.
    std::fill(std::begin(renderStates_), std::end(renderStates_), 0);
    DWORD* rs = renderStates_;
    rs[D3DRS_ZENABLE] = autoDepth_ != nullptr ? D3DZB_TRUE : D3DZB_FALSE;
    rs[D3DRS_FILLMODE] = D3DFILL_SOLID;
    rs[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
    rs[D3DRS_ZWRITEENABLE] = TRUE;
    rs[D3DRS_LASTPIXEL] = TRUE;
    rs[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    rs[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    rs[D3DRS_CULLMODE] = D3DCULL_CCW;
    rs[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    rs[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    rs[D3DRS_FOGEND] = FloatBits(1.0f);
    rs[D3DRS_FOGDENSITY] = FloatBits(1.0f);
    rs[D3DRS_STENCILFAIL] = rs[D3DRS_STENCILZFAIL] = rs[D3DRS_STENCILPASS] = 1;  // keep
    rs[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
    rs[D3DRS_STENCILMASK] = rs[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFF;
    rs[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFF;
    rs[D3DRS_CLIPPING] = TRUE;
    rs[D3DRS_LIGHTING] = TRUE;
    rs[D3DRS_COLORVERTEX] = TRUE;
    rs[D3DRS_LOCALVIEWER] = TRUE;
    rs[D3DRS_DIFFUSEMATERIALSOURCE] = 1;
    rs[D3DRS_SPECULARMATERIALSOURCE] = 2;
    rs[D3DRS_SOFTWAREVERTEXPROCESSING] = (flags_ & D3DCREATE_SOFTWARE_VERTEXPROCESSING) ? TRUE : FALSE;
    rs[D3DRS_POINTSIZE] = FloatBits(1.0f);
    rs[D3DRS_MULTISAMPLEANTIALIAS] = TRUE;
    rs[D3DRS_MULTISAMPLEMASK] = 0xFFFFFFFF;
    rs[D3DRS_COLORWRITEENABLE] = 0xF;
    rs[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
    for (DWORD i = 0; i < kD3DTextureStages; ++i) {
        DWORD* ts = stageStates_[i];
        std::fill(ts, ts + kD3DTextureStageStateCount, 0);
        // Stage 0 alone starts active; COLOROP and ALPHAOP are set to DISABLE on the others.
        ts[D3DTSS_COLOROP] = i == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        ts[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        ts[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        ts[D3DTSS_ALPHAOP] = i == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        ts[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        ts[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        ts[D3DTSS_TEXCOORDINDEX] = i;
        ts[D3DTSS_ADDRESSU] = ts[D3DTSS_ADDRESSV] = ts[D3DTSS_ADDRESSW] = D3DTADDRESS_WRAP;
        ts[D3DTSS_MAGFILTER] = ts[D3DTSS_MINFILTER] = D3DTEXF_POINT;
        ts[D3DTSS_MAXANISOTROPY] = 1;
        ts[D3DTSS_COLORARG0] = ts[D3DTSS_ALPHAARG0] = ts[D3DTSS_RESULTARG] = D3DTA_CURRENT;
    }
    std::fill(std::begin(transforms_), std::end(transforms_), Identity());
    material_ = D3DMATERIAL8{};
    lights_.clear();
    // Only the selection goes back to 0. The shader objects, their handles and the constant
    // registers are left as they are.
    vertexShaders_.current = 0;
    pixelShaders_.current = 0;
    ResetViewport();
}

// Covers the whole target with the full depth range. It runs at each change of target because a
// viewport set for a larger one could reach past the new one.
void Device::ResetViewport() {
    const Image& img = renderTarget_->image();
    viewport_ = D3DVIEWPORT8{0, 0, img.width, img.height, 0.0f, 1.0f};
}

// From here on Present fails with D3DERR_DEVICELOST, while valid clears and draws succeed without
// touching a pixel, until a Reset goes through.
void Device::MarkLost() { lost_ = true; }

// ---- Device state ------------------------------------------------------------

// Asked before every state call of the engine: a device in use answers
// without the lock.
HRESULT Device::TestCooperativeLevel() {
    if (!lost_) return D3D_OK;
    Lock lock(core_->mutex);
    // An inactive application is told to wait; once it is active again, the answer changes to say
    // that Reset may be called.
    return IsApplicationActive() ? D3DERR_DEVICENOTRESET : D3DERR_DEVICELOST;
}

// Default- and managed-pool resources draw on the adapter's one pool, shared
// with DirectDraw surfaces.
UINT Device::GetAvailableTextureMem() { return os::VideoMemoryFree(); }

HRESULT Device::ResourceManagerDiscardBytes(DWORD) { return D3D_OK; }

HRESULT Device::GetDirect3D(IDirect3D8** d3d) {
    if (d3d == nullptr) return D3DERR_INVALIDCALL;
    d3d_->AddRef();
    *d3d = d3d_;
    return D3D_OK;
}

HRESULT Device::GetDeviceCaps(D3DCAPS8* caps) { return d3d_->GetDeviceCaps(0, type_, caps); }

HRESULT Device::GetDisplayMode(D3DDISPLAYMODE* mode) { return d3d_->GetAdapterDisplayMode(0, mode); }

HRESULT Device::Reset(D3DPRESENT_PARAMETERS* params) {
    if (params == nullptr) return D3DERR_INVALIDCALL;
    Lock lock(core_->mutex);
    if (lost_ && !IsApplicationActive()) return D3DERR_DEVICELOST;
    // Reset drops every binding, as it drops every other state.
    ReleaseBindings();
    // Set again before the checks below, because a refused reset returns with the device still in
    // use and its target must not be null.
    renderTarget_ = backBuffer_;
    renderTarget_->AddRef();
    // Set before the resources are counted, so a refused or failed reset leaves the device lost
    // until a later one succeeds.
    lost_ = true;
    if (core_->defaultPoolResources > 0) return D3DERR_INVALIDCALL;
    // Worked on as a copy: the caller's structure changes only when the reset succeeds.
    D3DPRESENT_PARAMETERS p = *params;
    Surface* oldBack = backBuffer_;
    Surface* oldDepth = autoDepth_;
    // Drops the binding's reference. The one from creation stays with oldBack, so the surface
    // lives on in case the new chain fails.
    renderTarget_->Release();
    renderTarget_ = nullptr;
    backBuffer_ = nullptr;
    autoDepth_ = nullptr;
    const HRESULT hr = BuildSwapChain(p);
    if (FAILED(hr)) {
        // BuildSwapChain allocated nothing when it failed, so the old surfaces go back as they
        // were. The depth surface is kept but not bound again.
        backBuffer_ = oldBack;
        autoDepth_ = oldDepth;
        renderTarget_ = backBuffer_;
        renderTarget_->AddRef();
        return hr;
    }
    oldBack->Release();
    if (oldDepth != nullptr) oldDepth->Release();
    *params = p;
    SetDefaultState();
    lost_ = false;
    inScene_ = false;
    return D3D_OK;
}

// ---- Presentation ------------------------------------------------------------

HRESULT Device::Present(const RECT* source, const RECT* dest, HWND destWindow, const void*) {
    // A unique_lock, since it has to be released before the wait at the end.
    std::unique_lock<std::recursive_mutex> lock(core_->mutex);
    if (lost_) return D3DERR_DEVICELOST;
    Image& back = backBuffer_->image();
    RECT src = source != nullptr ? Intersect(*source, Bounds(back)) : Bounds(back);
    // `dest` gives only the position; the size is always the source's, so nothing is stretched. A
    // 640 x 480 source with `dest` at (10, 20) covers (10, 20) to (650, 500), then is cut to the
    // front buffer.
    const LONG dx = dest != nullptr ? dest->left : src.left, dy = dest != nullptr ? dest->top : src.top;
    RECT dst{dx, dy, dx + (src.right - src.left), dy + (src.bottom - src.top)};
    dst = Intersect(dst, Bounds(front_));
    // The whole back buffer to the whole front buffer: only what changed
    // since the last such present needs copying.
    const bool whole = Equal(src, Bounds(back)) && Equal(dst, Bounds(front_));
    // The changed spans count only while changedAt equals the back buffer's version. Otherwise
    // every row of the destination is copied in full.
    const bool known = whole && back.known.changedAt == back.version.load();
    if (!Empty(src) && !Empty(dst)) {
        // Pixel (x, y) of the destination shows pixel (x - dx + src.left, y - dy + src.top).
        const size_t bpp = back.info->bytes;
        const window::RowSpans* runs = known ? &back.known.changed : nullptr;
        const LONG top = known ? runs->Top() : dst.top, bottom = known ? runs->Bottom() : dst.bottom;
        for (LONG y = top; y < bottom; ++y) {
            window::RowSpans::Run run =
                known ? runs->At(static_cast<int>(y)) : window::RowSpans::Run{dst.left, dst.right};
            if (run.Empty()) continue;
            const UINT sy = static_cast<UINT>(src.top + (y - dy));
            uint8_t* to = front_.Row(static_cast<UINT>(y)) + static_cast<size_t>(run.x0) * bpp;
            const uint8_t* from = back.Row(sy) + static_cast<size_t>(src.left + (run.x0 - dx)) * bpp;
            if (known) {
                // What was written again as it was needs no copy, and the
                // presenter is told only of what differs.  (Known, the
                // source and destination are the whole buffers alike.)
                run = Differing(to, from, run, bpp);
                // The narrowed span, which may be empty, goes back into the record because the
                // presenter is handed that same record below.
                back.known.changed.Narrow(static_cast<int>(y), run);
                if (run.Empty()) continue;
                to = front_.Row(static_cast<UINT>(y)) + static_cast<size_t>(run.x0) * bpp;
                from = back.Row(sy) + static_cast<size_t>(run.x0) * bpp;
            }
            std::memcpy(to, from, static_cast<size_t>(run.x1 - run.x0) * bpp);
        }
    }
    const HWND window = destWindow != nullptr              ? destWindow
                        : params_.hDeviceWindow != nullptr ? params_.hDeviceWindow
                                                           : focus_;
    IPresenter* presenter = Presenter();  // the window layer unless another is registered
    if (presenter != nullptr) {
        // The changes are those since the frame the same presenter took for the same window.
        const bool told = known && window == presentedTo_ && presenter == presentedVia_;
        presenter->PresentFrame(PresentedFrame{window, front_.width, front_.height, front_.format, front_.pitch,
                                               front_.bits.data(), dst, this, told ? &back.known.changed : nullptr});
    }
    presentedTo_ = window;
    presentedVia_ = presenter;
    // The front buffer now shows the whole back buffer, or parts of it.
    if (whole && !back.lockedForWriting) {
        // Clearing is enough when the record already has the right number of rows; after a change
        // of height it is set up anew.
        if (back.known.changed.Height() == static_cast<int>(back.height)) {
            back.known.changed.Clear();
        } else {
            back.known.changed.Reset(static_cast<int>(back.height));
        }
        back.known.changedAt = back.version.load();
    } else {
        // After a partial present, or while the image is locked for writing, the front buffer may
        // differ anywhere. The next present must then copy everything.
        back.known.changedAt = Image::kUnknown;
    }
    // Read while the lock is still held. The wait itself runs without it, so other threads can use
    // the device meanwhile.
    const bool vsync = params_.SwapEffect == D3DSWAPEFFECT_COPY_VSYNC;
    lock.unlock();
    if (vsync) WaitForVerticalBlank();
    return D3D_OK;
}

void Device::WaitForVerticalBlank() {
    // The device's own 60 Hz clock: tick n falls at origin + ceil(n * 1000 / 60) ms.
    const os::Millis now = os::Now();
    // n is the next tick after now, and counting from the origin keeps rounding from adding up. At
    // 20 ms after the origin, 20 * 60 / 1000 + 1 = 2 and the tick is (2000 + 59) / 60 = 34 ms, a
    // sleep of 14 ms. Exactly on a tick it waits for the following one.
    const uint64_t n = (now - clockOrigin_) * 60 / 1000 + 1;
    const os::Millis tick = clockOrigin_ + (n * 1000 + 59) / 60;
    if (tick > now) os::Sleep(static_cast<uint32_t>(tick - now));
}

HRESULT Device::GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE, IDirect3DSurface8** surface) {
    if (surface == nullptr || index != 0) return D3DERR_INVALIDCALL;
    Lock lock(core_->mutex);
    // The caller gets a reference of its own and must release it.
    backBuffer_->AddRef();
    *surface = backBuffer_;
    return D3D_OK;
}

HRESULT Device::GetFrontBuffer(IDirect3DSurface8* dest) {
    // The cast gives null both for a null pointer and for a surface of another class, and the test
    // below refuses either.
    auto* d = dynamic_cast<Surface*>(dest);
    Lock lock(core_->mutex);
    if (d == nullptr || d->image().format != D3DFMT_A8R8G8B8 || d->image().width != front_.width ||
        d->image().height != front_.height) {
        return D3DERR_INVALIDCALL;
    }
    d->image().Touch();
    const FormatInfo& from = DescribeFormat(front_.format);
    const FormatInfo& to = DescribeFormat(D3DFMT_A8R8G8B8);
    for (UINT y = 0; y < front_.height; ++y) {
        for (UINT x = 0; x < front_.width; ++x) {
            // Alpha is forced to opaque whatever the front buffer's format holds in it.
            const uint32_t c = ReadPixel(from, front_.Row(y) + x * from.bytes) | 0xFF000000u;
            WritePixel(to, d->image().Row(y) + x * 4, c);
        }
    }
    return D3D_OK;
}

// ---- Resource creation -------------------------------------------------------

HRESULT Device::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DTexture8** texture) {
    if (texture == nullptr) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    const D3DCAPS8& caps = CurrentSettings().caps;
    if (width == 0 || height == 0 || width > caps.MaxTextureWidth || height > caps.MaxTextureHeight) {
        return D3DERR_INVALIDCALL;
    }
    if ((caps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY) && width != height) return D3DERR_INVALIDCALL;
    if ((caps.TextureCaps & D3DPTEXTURECAPS_POW2) && !(std::has_single_bit(width) && std::has_single_bit(height))) {
        return D3DERR_INVALIDCALL;
    }
    if (pool != D3DPOOL_DEFAULT && pool != D3DPOOL_MANAGED && pool != D3DPOOL_SYSTEMMEM) return D3DERR_INVALIDCALL;
    const bool target = (usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) != 0;
    // Render targets and depth textures are accepted in the default pool only.
    if (target && pool != D3DPOOL_DEFAULT) return D3DERR_INVALIDCALL;
    if (!FormatSupported(format, usage, D3DRTYPE_TEXTURE)) return D3DERR_INVALIDCALL;
    // 0 levels: the whole chain down to 1 x 1; never more than that.
    const UINT chain = Texture::ChainLength(width, height);
    if (levels > chain) return D3DERR_INVALIDCALL;
    // A 256 x 64 texture has a chain of 9 levels: 0 asks for all 9, and 10 is refused above.
    if (levels == 0) levels = chain;
    Lock lock(core_->mutex);
    // Reserved before the texture is built, for all its levels, so a full pool fails without an
    // object to undo. Managed textures count as well; system memory ones do not.
    if (pool != D3DPOOL_SYSTEMMEM && !os::ReserveVideoMemory(Texture::Bytes(format, width, height, levels))) {
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    *texture = new Texture(core_, format, width, height, levels, pool,
                           usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL | D3DUSAGE_DYNAMIC));
    return D3D_OK;
}

HRESULT Device::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                   IDirect3DVertexBuffer8** buffer) {
    if (buffer == nullptr) return D3DERR_INVALIDCALL;
    *buffer = nullptr;
    if (length == 0 || length > (256u << 20)) return D3DERR_INVALIDCALL;
    if (pool != D3DPOOL_DEFAULT && pool != D3DPOOL_MANAGED && pool != D3DPOOL_SYSTEMMEM) return D3DERR_INVALIDCALL;
    VertexLayout layout;
    // An FVF of 0 is accepted and leaves the layout open. Any other must decode, and the buffer
    // must hold at least one vertex of it.
    if (fvf != 0 && (!DecodeFvf(fvf, layout) || length < layout.size)) return D3DERR_INVALIDCALL;
    Lock lock(core_->mutex);
    // A default-pool buffer lives in video memory, like a texture.
    if (pool == D3DPOOL_DEFAULT && !os::ReserveVideoMemory(length)) return D3DERR_OUTOFVIDEOMEMORY;
    *buffer = new VertexBuffer(core_, length, usage, fvf, pool);
    return D3D_OK;
}

HRESULT Device::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                          IDirect3DSurface8** surface) {
    if (surface == nullptr) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (width == 0 || height == 0 || width > 16384 || height > 16384 || multiSample != D3DMULTISAMPLE_NONE ||
        !FormatSupported(format, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE)) {
        return D3DERR_INVALIDCALL;
    }
    Lock lock(core_->mutex);
    auto* s = new Surface(core_, format, width, height, D3DPOOL_DEFAULT, D3DUSAGE_DEPTHSTENCIL);
    // Marks the surface as one counted in defaultPoolResources; Reset is refused while that count
    // is above 0. The swap chain's own surfaces are default pool too but are not counted, since
    // Reset replaces them itself.
    s->set_countsAsDefault(true);
    core_->defaultPoolResources++;
    *surface = s;
    return D3D_OK;
}

HRESULT Device::CreateImageSurface(UINT width, UINT height, D3DFORMAT format, IDirect3DSurface8** surface) {
    if (surface == nullptr) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (width == 0 || height == 0 || width > 16384 || height > 16384 ||
        !FormatSupported(format, 0, D3DRTYPE_SURFACE)) {
        return D3DERR_INVALIDCALL;
    }
    *surface = new Surface(core_, format, width, height, D3DPOOL_SYSTEMMEM, 0);
    return D3D_OK;
}

HRESULT Device::CopyRects(IDirect3DSurface8* source, const RECT* rects, UINT count, IDirect3DSurface8* dest,
                          const POINT* points) {
    // Null and foreign surfaces both end up null here and are refused. So is a copy within one
    // surface.
    auto* src = dynamic_cast<Surface*>(source);
    auto* dst = dynamic_cast<Surface*>(dest);
    if (src == nullptr || dst == nullptr || src == dst) return D3DERR_INVALIDCALL;
    Lock lock(core_->mutex);
    Image& from = src->image();
    Image& to = dst->image();
    if (from.format != to.format || DescribeFormat(from.format).depth) return D3DERR_INVALIDCALL;
    const RECT whole = Bounds(from);
    // No rectangles means one copy of the whole source, and points[0] may still move it.
    const bool all = rects == nullptr || count == 0;
    const UINT n = all ? 1 : count;
    // Check every rectangle before copying any.
    for (UINT i = 0; i < n; ++i) {
        const RECT r = all ? whole : rects[i];
        const POINT p = points != nullptr ? points[i] : POINT{r.left, r.top};
        // The destination has the source's size: (10, 10) to (20, 30) sent to point (5, 5) covers
        // (5, 5) to (15, 25).
        const RECT moved{p.x, p.y, p.x + (r.right - r.left), p.y + (r.bottom - r.top)};
        // A rectangle equal to its own intersection with the image lies inside it. Anything
        // reaching out is refused, not trimmed.
        if (Empty(r) || Intersect(r, whole).left != r.left || Intersect(r, whole).right != r.right ||
            Intersect(r, whole).top != r.top || Intersect(r, whole).bottom != r.bottom) {
            return D3DERR_INVALIDCALL;
        }
        const RECT inside = Intersect(moved, Bounds(to));
        if (std::memcmp(&inside, &moved, sizeof inside) != 0) return D3DERR_INVALIDCALL;
    }
    // Comes after every check, so a refused call leaves the destination alone.
    to.Touch();
    const size_t bpp = DescribeFormat(from.format).bytes;
    for (UINT i = 0; i < n; ++i) {
        const RECT r = all ? whole : rects[i];
        const POINT p = points != nullptr ? points[i] : POINT{r.left, r.top};
        for (LONG y = r.top; y < r.bottom; ++y) {
            std::memmove(to.Row(static_cast<UINT>(p.y + (y - r.top))) + static_cast<size_t>(p.x) * bpp,
                         from.Row(static_cast<UINT>(y)) + static_cast<size_t>(r.left) * bpp,
                         static_cast<size_t>(r.right - r.left) * bpp);
        }
    }
    return D3D_OK;
}

// ---- Targets and viewport ----------------------------------------------------

HRESULT Device::SetRenderTarget(IDirect3DSurface8* target, IDirect3DSurface8* depth) {
    Lock lock(core_->mutex);
    // A null target keeps the present one, while a null depth surface takes the depth buffer away.
    Surface* t = target != nullptr ? dynamic_cast<Surface*>(target) : renderTarget_;
    auto* d = dynamic_cast<Surface*>(depth);
    if (t == nullptr || !(t->usage() & D3DUSAGE_RENDERTARGET) || !IsColorFormat(t->image().format)) {
        return D3DERR_INVALIDCALL;
    }
    if (depth != nullptr && (d == nullptr || !IsDepthFormat(d->image().format) ||
                             d->image().width < t->image().width || d->image().height < t->image().height)) {
        return D3DERR_INVALIDCALL;
    }
    // The new references are taken before the old ones are dropped. The same surface may be set
    // again, and releasing it first could free it.
    t->AddRef();
    if (d != nullptr) d->AddRef();
    renderTarget_->Release();
    if (depthStencil_ != nullptr) depthStencil_->Release();
    renderTarget_ = t;
    depthStencil_ = d;
    ResetViewport();
    return D3D_OK;
}

HRESULT Device::GetRenderTarget(IDirect3DSurface8** target) {
    if (target == nullptr) return D3DERR_INVALIDCALL;
    Lock lock(core_->mutex);
    renderTarget_->AddRef();
    *target = renderTarget_;
    return D3D_OK;
}

HRESULT Device::GetDepthStencilSurface(IDirect3DSurface8** depth) {
    if (depth == nullptr) return D3DERR_INVALIDCALL;
    Lock lock(core_->mutex);
    *depth = depthStencil_;
    // With no depth surface bound the caller's pointer has already been set to null, and the call
    // reports NOTFOUND.
    if (depthStencil_ == nullptr) return D3DERR_NOTFOUND;
    depthStencil_->AddRef();
    return D3D_OK;
}

HRESULT Device::SetViewport(const D3DVIEWPORT8* vp) {
    if (vp == nullptr) return D3DERR_INVALIDCALL;
    Lock lock(core_->mutex);
    const Image& t = renderTarget_->image();
    // The sums are 64-bit so that a large X plus Width cannot wrap round to a small number and
    // pass.
    const uint64_t right = static_cast<uint64_t>(vp->X) + vp->Width, bottom = static_cast<uint64_t>(vp->Y) + vp->Height;
    // The depth range is tested as "not within 0 to 1", which also refuses a NaN, for which every
    // comparison is false.
    if (right > t.width || bottom > t.height || !(vp->MinZ >= 0.0f && vp->MinZ <= 1.0f) ||
        !(vp->MaxZ >= 0.0f && vp->MaxZ <= 1.0f)) {
        return D3DERR_INVALIDCALL;
    }
    viewport_ = *vp;
    return D3D_OK;
}

HRESULT Device::GetViewport(D3DVIEWPORT8* vp) {
    if (vp == nullptr) return D3DERR_INVALIDCALL;
    Lock lock(core_->mutex);
    *vp = viewport_;
    return D3D_OK;
}

// ---- Scenes and clearing -----------------------------------------------------

HRESULT Device::BeginScene() {
    Lock lock(core_->mutex);
    if (inScene_) return D3DERR_INVALIDCALL;
    inScene_ = true;
    return D3D_OK;
}

HRESULT Device::EndScene() {
    Lock lock(core_->mutex);
    if (!inScene_) return D3DERR_INVALIDCALL;
    inScene_ = false;
    return D3D_OK;
}

HRESULT Device::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD) {
    Lock lock(core_->mutex);
    if (count > 0 && rects == nullptr) return D3DERR_INVALIDCALL;
    if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && depthStencil_ == nullptr) return D3DERR_INVALIDCALL;
    if (lost_) return D3D_OK;
    Image& target = renderTarget_->image();
    // Clears stay inside the viewport as well as the target, and the rectangles given are cut to
    // this area.
    const RECT area = Intersect(RECT{static_cast<LONG>(viewport_.X), static_cast<LONG>(viewport_.Y),
                                     static_cast<LONG>(viewport_.X + viewport_.Width),
                                     static_cast<LONG>(viewport_.Y + viewport_.Height)},
                                Bounds(target));
    // With a count of 0 the loop still runs once, for the whole area, and `rects` is not read.
    for (DWORD i = 0; i < std::max<DWORD>(count, 1); ++i) {
        const RECT r = count == 0 ? area : Intersect(area, RECT{rects[i].x1, rects[i].y1, rects[i].x2, rects[i].y2});
        if (Empty(r)) continue;
        if (flags & D3DCLEAR_TARGET) ClearTarget(target, r, color);
        if (flags & D3DCLEAR_ZBUFFER) FillDepth(depthStencil_->image(), r, z);
    }
    return D3D_OK;
}

// ---- Fixed-function state ----------------------------------------------------

HRESULT Device::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
    // The limit is the size of the table. World matrices start at state 256, so they fit beside
    // the view, projection and texture ones.
    if (matrix == nullptr || state >= 512) return D3DERR_INVALIDCALL;
    Lock lock(core_->mutex);
    transforms_[state] = *matrix;
    return D3D_OK;
}

HRESULT Device::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) {
    if (matrix == nullptr || state >= 512) return D3DERR_INVALIDCALL;
    Lock lock(core_->mutex);
    *matrix = transforms_[state];
    return D3D_OK;
}

HRESULT Device::SetMaterial(const D3DMATERIAL8* material) {
    if (material == nullptr) return D3DERR_INVALIDCALL;
    Lock lock(core_->mutex);
    material_ = *material;
    return D3D_OK;
}

HRESULT Device::GetMaterial(D3DMATERIAL8* material) {
    if (material == nullptr) return D3DERR_INVALIDCALL;
    Lock lock(core_->mutex);
    *material = material_;
    return D3D_OK;
}

HRESULT Device::SetLight(DWORD index, const D3DLIGHT8* light) {
    if (light == nullptr) return D3DERR_INVALIDCALL;
    Lock lock(core_->mutex);
    // The entry is made at first use. For a light that exists only the description is replaced;
    // whether it is enabled stays as it was.
    lights_[index].light = *light;
    return D3D_OK;
}

HRESULT Device::GetLight(DWORD index, D3DLIGHT8* light) {
    if (light == nullptr) return D3DERR_INVALIDCALL;
    Lock lock(core_->mutex);
    const auto it = lights_.find(index);
    if (it == lights_.end()) return D3DERR_INVALIDCALL;
    *light = it->second.light;
    return D3D_OK;
}

HRESULT Device::LightEnable(DWORD index, BOOL enable) {
    Lock lock(core_->mutex);
    auto it = lights_.find(index);
    if (it == lights_.end()) {
        // Enabling a light never set gives the default directional light.
        Light l;
        l.light.Type = D3DLIGHT_DIRECTIONAL;
        l.light.Diffuse = D3DCOLORVALUE{1, 1, 1, 0};
        l.light.Direction = D3DVECTOR{0, 0, 1};
        it = lights_.emplace(index, l).first;
    }
    // Any nonzero value is stored as TRUE, which is what GetLightEnable then returns.
    it->second.enabled = enable ? TRUE : FALSE;
    return D3D_OK;
}

HRESULT Device::GetLightEnable(DWORD index, BOOL* enable) {
    if (enable == nullptr) return D3DERR_INVALIDCALL;
    Lock lock(core_->mutex);
    const auto it = lights_.find(index);
    if (it == lights_.end()) return D3DERR_INVALIDCALL;
    *enable = it->second.enabled;
    return D3D_OK;
}

HRESULT Device::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    if (state >= kD3DRenderStateCount) return D3DERR_INVALIDCALL;
    // States listed in the settings fail on purpose, and their stored values stay unchanged.
    if (!CurrentSettings().failingRenderStates.empty() && CurrentSettings().failingRenderStates.count(state) != 0)
        return D3DERR_INVALIDCALL;
    Lock lock(core_->mutex);
    // The value is stored unchecked and takes effect at the next draw, when BuildContext reads the
    // table.
    renderStates_[state] = value;
    return D3D_OK;
}

HRESULT Device::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
    if (value == nullptr || state >= kD3DRenderStateCount) return D3DERR_INVALIDCALL;
    Lock lock(core_->mutex);
    *value = renderStates_[state];
    return D3D_OK;
}

HRESULT Device::GetTexture(DWORD stage, IDirect3DBaseTexture8** texture) {
    if (texture == nullptr || stage >= kD3DTextureStages) return D3DERR_INVALIDCALL;
    Lock lock(core_->mutex);
    *texture = textures_[stage];
    // A bound texture goes out with a reference the caller must release; an empty stage gives null
    // and still succeeds.
    if (*texture != nullptr) (*texture)->AddRef();
    return D3D_OK;
}

HRESULT Device::SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) {
    if (stage >= kD3DTextureStages) return D3DERR_INVALIDCALL;
    auto* t = dynamic_cast<Texture*>(texture);
    // A null argument unbinds the stage, but a texture the cast does not recognise is an error.
    // The two are told apart here.
    if (texture != nullptr && t == nullptr) return D3DERR_INVALIDCALL;
    Lock lock(core_->mutex);
    // The new reference comes first, as the same texture may be bound again while the stage holds
    // its last one.
    if (t != nullptr) t->AddRef();
    if (textures_[stage] != nullptr) textures_[stage]->Release();
    textures_[stage] = t;
    return D3D_OK;
}

HRESULT Device::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) {
    if (value == nullptr || stage >= kD3DTextureStages || type >= kD3DTextureStageStateCount) {
        return D3DERR_INVALIDCALL;
    }
    Lock lock(core_->mutex);
    *value = stageStates_[stage][type];
    return D3D_OK;
}

HRESULT Device::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    if (stage >= kD3DTextureStages || type >= kD3DTextureStageStateCount) return D3DERR_INVALIDCALL;
    Lock lock(core_->mutex);
    stageStates_[stage][type] = value;
    return D3D_OK;
}

// ---- Shaders -----------------------------------------------------------------

namespace {

// Copies a token stream up to and including its end token; false when the
// end is not found within `limit` tokens.
bool CopyTokens(const DWORD* tokens, DWORD end, size_t limit, std::vector<DWORD>& out) {
    for (size_t i = 0; i < limit; ++i) {
        out.push_back(tokens[i]);
        if (tokens[i] == end) return true;
    }
    return false;
}

constexpr DWORD kDeclarationEnd = 0xFFFFFFFF;
constexpr DWORD kShaderEnd = 0x0000FFFF;
// Bounds how far a stream without an end token is read before the shader is refused.
constexpr size_t kMaxTokens = 65536;

}  // namespace

// Handles are odd, so a vertex shader handle cannot be mistaken for an FVF code, which has bit 0
// clear: counter 3 gives handle 7. Both tables draw on one counter, so a vertex and a pixel shader
// do not share a number.
DWORD ShaderTable::Add(ShaderObject shader, DWORD& nextHandle) {
    const DWORD handle = (nextHandle++ << 1) | 1;
    objects[handle] = std::move(shader);
    return handle;
}

// With `plainValues` any even number is taken unchecked, as it is an FVF code that Draw decodes
// later. Without it only 0, meaning no shader, passes. Everything else must be a handle in the
// table, and a refused one leaves the selection as it was.
HRESULT ShaderTable::Select(DWORD handle, bool plainValues) {
    const bool plain = (handle & 1) == 0 && (plainValues || handle == 0);
    if (!plain && objects.count(handle) == 0) return D3DERR_INVALIDCALL;
    current = handle;
    return D3D_OK;
}

HRESULT ShaderTable::Remove(DWORD handle) {
    if (objects.erase(handle) == 0) return D3DERR_INVALIDCALL;
    // A deleted shader must not stay selected: Draw looks the current handle up with operator[],
    // which would quietly add an empty entry.
    if (current == handle) current = 0;
    return D3D_OK;
}

template <UINT N>
HRESULT ConstantBank<N>::Write(DWORD reg, const void* data, DWORD count) {
    // The register is tested first so that N - reg cannot wrap, and comparing with the difference
    // keeps reg + count from overflowing. In a bank of 8, register 6 takes at most 2.
    if (data == nullptr || reg >= N || count > N - reg) return D3DERR_INVALIDCALL;
    std::memcpy(registers[reg], data, static_cast<size_t>(count) * sizeof registers[0]);
    return D3D_OK;
}

template <UINT N>
HRESULT ConstantBank<N>::Read(DWORD reg, void* data, DWORD count) const {
    // The same limits as in Write, so a read past the last register fails and copies nothing.
    if (data == nullptr || reg >= N || count > N - reg) return D3DERR_INVALIDCALL;
    std::memcpy(data, registers[reg], static_cast<size_t>(count) * sizeof registers[0]);
    return D3D_OK;
}

HRESULT Device::CreateVertexShader(const DWORD* declaration, const DWORD* function, DWORD* handle, DWORD usage) {
    if (declaration == nullptr || handle == nullptr) return D3DERR_INVALIDCALL;
    ShaderObject shader;
    shader.usage = usage;
    if (!CopyTokens(declaration, kDeclarationEnd, kMaxTokens, shader.declaration)) return D3DERR_INVALIDCALL;
    // The function may be left out, leaving a declaration alone. If given, its first token must
    // have 0xFFFE in the upper half, the mark of a vertex shader.
    if (function != nullptr &&
        ((function[0] & 0xFFFF0000u) != 0xFFFE0000u || !CopyTokens(function, kShaderEnd, kMaxTokens, shader.function))) {
        return D3DERR_INVALIDCALL;
    }
    // Compiled before the lock is taken, so a slow compile does not hold up other threads. Without
    // a compiler the program stays null, and Draw then skips the primitives while reporting
    // success.
    if (IVertexShaderCompiler* compiler = VertexShaderCompiler()) {
        shader.vertexProgram = compiler->Compile(shader.declaration, shader.function);
    }
    Lock lock(core_->mutex);
    *handle = vertexShaders_.Add(std::move(shader), nextShaderHandle_);
    return D3D_OK;
}

HRESULT Device::SetVertexShader(DWORD handle) {
    Lock lock(core_->mutex);
    // Even values are FVF codes and pass here undecoded; a bad one is reported at the draw.
    return vertexShaders_.Select(handle, true);
}

HRESULT Device::GetVertexShader(DWORD* handle) {
    if (handle == nullptr) return D3DERR_INVALIDCALL;
    Lock lock(core_->mutex);
    *handle = vertexShaders_.current;
    return D3D_OK;
}

HRESULT Device::DeleteVertexShader(DWORD handle) {
    Lock lock(core_->mutex);
    return vertexShaders_.Remove(handle);
}

HRESULT Device::SetVertexShaderConstant(DWORD reg, const void* data, DWORD count) {
    Lock lock(core_->mutex);
    return vsConstants_.Write(reg, data, count);
}

HRESULT Device::GetVertexShaderConstant(DWORD reg, void* data, DWORD count) {
    Lock lock(core_->mutex);
    return vsConstants_.Read(reg, data, count);
}

HRESULT Device::CreatePixelShader(const DWORD* function, DWORD* handle) {
    // A pixel shader's version token has 0xFFFF in the upper half, so a vertex shader passed by
    // mistake is refused.
    if (function == nullptr || handle == nullptr || (function[0] & 0xFFFF0000u) != 0xFFFF0000u) {
        return D3DERR_INVALIDCALL;
    }
    ShaderObject shader;
    if (!CopyTokens(function, kShaderEnd, kMaxTokens, shader.function)) return D3DERR_INVALIDCALL;
    if (IPixelShaderCompiler* compiler = PixelShaderCompiler()) shader.program = compiler->Compile(shader.function);
    Lock lock(core_->mutex);
    *handle = pixelShaders_.Add(std::move(shader), nextShaderHandle_);
    return D3D_OK;
}

HRESULT Device::SetPixelShader(DWORD handle) {
    Lock lock(core_->mutex);
    // There are no plain values for pixel shaders: 0 returns to the texture stages, and any other
    // number must be a handle.
    return pixelShaders_.Select(handle, false);
}

HRESULT Device::GetPixelShader(DWORD* handle) {
    if (handle == nullptr) return D3DERR_INVALIDCALL;
    Lock lock(core_->mutex);
    *handle = pixelShaders_.current;
    return D3D_OK;
}

HRESULT Device::DeletePixelShader(DWORD handle) {
    Lock lock(core_->mutex);
    return pixelShaders_.Remove(handle);
}

HRESULT Device::SetPixelShaderConstant(DWORD reg, const void* data, DWORD count) {
    Lock lock(core_->mutex);
    return psConstants_.Write(reg, data, count);
}

HRESULT Device::GetPixelShaderConstant(DWORD reg, void* data, DWORD count) {
    Lock lock(core_->mutex);
    return psConstants_.Read(reg, data, count);
}

// ---- Streams and drawing -----------------------------------------------------

HRESULT Device::SetStreamSource(UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride) {
    if (stream != 0) return D3DERR_INVALIDCALL;
    auto* b = dynamic_cast<VertexBuffer*>(buffer);
    if (buffer != nullptr && b == nullptr) return D3DERR_INVALIDCALL;
    Lock lock(core_->mutex);
    // As with textures, the new reference is taken before the old one goes, since both may be the
    // same buffer.
    if (b != nullptr) b->AddRef();
    if (stream_ != nullptr) stream_->Release();
    stream_ = b;
    // Unbinding also clears the stride.
    streamStride_ = b != nullptr ? stride : 0;
    return D3D_OK;
}

HRESULT Device::GetStreamSource(UINT stream, IDirect3DVertexBuffer8** buffer, UINT* stride) {
    if (stream != 0 || buffer == nullptr || stride == nullptr) return D3DERR_INVALIDCALL;
    Lock lock(core_->mutex);
    *buffer = stream_;
    if (stream_ != nullptr) stream_->AddRef();
    *stride = streamStride_;
    return D3D_OK;
}

HRESULT Device::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) {
    Lock lock(core_->mutex);
    if (stream_ == nullptr || streamStride_ == 0) return D3DERR_INVALIDCALL;
    const std::vector<uint8_t>& data = stream_->data();
    // Worked out in 64 bits, so a large start vertex cannot wrap into the buffer. A start exactly
    // at the end passes with 0 bytes available, and Draw then refuses whatever needs a vertex.
    const uint64_t start = static_cast<uint64_t>(startVertex) * streamStride_;
    if (start > data.size()) return D3DERR_INVALIDCALL;
    return Draw(type, primitiveCount, data.data() + start, data.size() - static_cast<size_t>(start), streamStride_);
}

HRESULT Device::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices, UINT stride) {
    // The count is limited before VerticesFor multiplies it: 3 * 0xFFFFF is 3145725, well within a
    // UINT.
    if (vertices == nullptr || stride == 0 || primitiveCount > 0xFFFFFu) return D3DERR_INVALIDCALL;
    // SetStreamSource below takes the same mutex again, which works because it is recursive.
    Lock lock(core_->mutex);
    const UINT needed = VerticesFor(type, primitiveCount);
    // The size of the caller's memory is not known, so the bytes needed are passed as those
    // available. The caller must really supply that many vertices.
    const HRESULT hr = Draw(type, primitiveCount, static_cast<const uint8_t*>(vertices),
                            static_cast<size_t>(needed) * stride, stride);
    // Drawing from user memory leaves stream 0 unset.
    SetStreamSource(0, nullptr, 0);
    return hr;
}

// Turns the stored states into what the rasterizer reads. The context points into the bound images
// and not to copies, so it is good for one draw under the lock.
RenderContext Device::BuildContext(int texCoordSets) {
    RenderContext ctx;
    ctx.target = &renderTarget_->image();
    ctx.depth = depthStencil_ != nullptr ? &depthStencil_->image() : nullptr;
    ctx.clip = Intersect(RECT{static_cast<LONG>(viewport_.X), static_cast<LONG>(viewport_.Y),
                              static_cast<LONG>(viewport_.X + viewport_.Width),
                              static_cast<LONG>(viewport_.Y + viewport_.Height)},
                         Bounds(*ctx.target));
    const DWORD* rs = renderStates_;
    ctx.cullMode = rs[D3DRS_CULLMODE];
    ctx.shadeMode = rs[D3DRS_SHADEMODE];
    ctx.alphaBlend = rs[D3DRS_ALPHABLENDENABLE] != 0;
    ResolveBlend(rs[D3DRS_SRCBLEND], rs[D3DRS_DESTBLEND], ctx.srcBlend, ctx.destBlend);
    ctx.blendOp = rs[D3DRS_BLENDOP];
    ctx.alphaTest = rs[D3DRS_ALPHATESTENABLE] != 0;
    ctx.alphaFunc = rs[D3DRS_ALPHAFUNC];
    ctx.alphaRef = rs[D3DRS_ALPHAREF];
    ctx.zTest = ctx.depth != nullptr && rs[D3DRS_ZENABLE] != 0;
    // Depth is written only while the depth test is on; turning ZENABLE off stops both, whatever
    // ZWRITEENABLE says.
    ctx.zWrite = ctx.zTest && rs[D3DRS_ZWRITEENABLE] != 0;
    ctx.zFunc = rs[D3DRS_ZFUNC];
    ctx.colorWriteMask = rs[D3DRS_COLORWRITEENABLE] & 0xF;
    ctx.textureFactor = rs[D3DRS_TEXTUREFACTOR];
    ctx.texCoordSets = texCoordSets;
    for (unsigned i = 0; i < kD3DTextureStages; ++i) {
        const DWORD* ts = stageStates_[i];
        StageState& s = ctx.stages[i];
        s.colorOp = ts[D3DTSS_COLOROP];
        s.colorArg1 = ts[D3DTSS_COLORARG1];
        s.colorArg2 = ts[D3DTSS_COLORARG2];
        s.alphaOp = ts[D3DTSS_ALPHAOP];
        s.alphaArg1 = ts[D3DTSS_ALPHAARG1];
        s.alphaArg2 = ts[D3DTSS_ALPHAARG2];
        s.addressU = ts[D3DTSS_ADDRESSU];
        s.addressV = ts[D3DTSS_ADDRESSV];
        s.magFilter = ts[D3DTSS_MAGFILTER];
        s.minFilter = ts[D3DTSS_MINFILTER];
        s.texCoordIndex = ts[D3DTSS_TEXCOORDINDEX];
        s.borderColor = ts[D3DTSS_BORDERCOLOR];
        const Image* img = textures_[i] != nullptr ? &textures_[i]->level0().image() : nullptr;
        // The stage samples level 0 only. A texture in a format that holds no colour counts as
        // none.
        s.texture = img != nullptr && IsColorFormat(img->format) ? img : nullptr;
    }
    return ctx;
}

HRESULT Device::Draw(D3DPRIMITIVETYPE type, UINT count, const uint8_t* data, size_t available, UINT stride) {
    // The primitive limit also keeps the vertex count far from overflowing.
    if (count > CurrentSettings().caps.MaxPrimitiveCount || count > 0xFFFFFu) return D3DERR_INVALIDCALL;
    const UINT needed = VerticesFor(type, count);
    // A count above 0 that needs no vertices means an unknown primitive type.
    if (needed == 0 && count != 0) return D3DERR_INVALIDCALL;
    if (count == 0 || lost_) return D3D_OK;
    // Shaders without a compiled program need the shader interpreter: such
    // draws leave the target as it is.
    const DWORD vs = vertexShaders_.current, ps = pixelShaders_.current;
    // An odd value is a shader handle, an even one an FVF code. The entry exists because Select
    // checks handles and Remove resets the selection.
    const IVertexProgram* vertexProgram = (vs & 1) ? vertexShaders_.objects[vs].vertexProgram.get() : nullptr;
    const IPixelCombiner* pixelProgram = ps != 0 ? pixelShaders_.objects[ps].program.get() : nullptr;
    if (((vs & 1) && vertexProgram == nullptr) || (ps != 0 && pixelProgram == nullptr)) return D3D_OK;
    VertexLayout layout;
    // Only the fixed function needs the layout. A stride larger than the layout is fine and skips
    // the extra bytes; a smaller one would make vertices overlap.
    if (vertexProgram == nullptr && (!DecodeFvf(vs, layout) || stride < layout.size)) return D3DERR_INVALIDCALL;
    // Checked once in 64 bits for all vertices, so the loops that read them need no test of their
    // own.
    if (static_cast<uint64_t>(needed) * stride > available) return D3DERR_INVALIDCALL;
    // Points and lines are not drawn by this device.
    if (type == D3DPT_POINTLIST || type == D3DPT_LINELIST || type == D3DPT_LINESTRIP) return D3D_OK;
    RenderContext ctx = BuildContext(vertexProgram != nullptr ? vertexProgram->TexCoordSets() : layout.sets);
    ctx.combiner = pixelProgram;
    ctx.pixelConstants = psConstants_.registers;

    if (vertexProgram != nullptr) {
        // A program's output is in clip space and goes through the same clipping as the fixed
        // function's.
        DrawClipped(ctx, type, count, RunVertexProgram(*vertexProgram, data, needed, stride));
        return D3D_OK;
    }
    if (!layout.transformed) {
        DrawClipped(ctx, type, count, TransformFixed(layout, data, needed, stride));
        return D3D_OK;
    }
    // A few triangles' vertices (a quad's, a strip's) stay on the stack.
    constexpr UINT kKept = 16;
    RasterVertex kept[kKept];
    // Stays empty, with no allocation, for up to 16 vertices: a quad drawn as a list needs 6, a
    // strip of 14 triangles exactly 16.
    std::vector<RasterVertex> many(needed > kKept ? needed : 0);
    RasterVertex* vertices = needed > kKept ? many.data() : kept;
    for (UINT i = 0; i < needed; ++i) {
        const uint8_t* p = data + static_cast<size_t>(i) * stride;
        RasterVertex& v = vertices[i];
        v = RasterVertex{};
        // These positions are already in pixels with 1 / w supplied, so they reach the rasterizer
        // without clipping or viewport mapping.
        v.x = ReadFloat(p);
        v.y = ReadFloat(p + 4);
        v.z = ReadFloat(p + 8);
        v.rhw = ReadFloat(p + 12);
        ReadAttributes(layout, p, 0xFFFFFFFF, v);
    }
    DrawTriangles(ctx, type, vertices, count);
    return D3D_OK;
}

// Takes the vertices to clip space and gives each its colour. The result has one entry per input
// vertex in the same order, which DrawClipped needs to pick out strips and fans.
std::vector<ClipVertex> Device::TransformFixed(const VertexLayout& layout, const uint8_t* data, UINT count,
                                               UINT stride) {
    // World, view and projection.
    const D3DMATRIX m = Multiply(Multiply(transforms_[D3DTS_WORLD], transforms_[D3DTS_VIEW]), transforms_[D3DTS_PROJECTION]);
    const bool lighting = renderStates_[D3DRS_LIGHTING] != 0;
    // No term depends on the vertex, so one colour serves the whole draw. An ambient state of
    // 0x00808080 with material ambient 1 and emissive 0 gives 128 in each of red, green and blue;
    // alpha comes from the material's diffuse.
    uint32_t lit = 0;
    if (lighting) {
        // Without normals only the emissive and ambient terms remain.
        const uint32_t ambient = renderStates_[D3DRS_AMBIENT];
        const D3DCOLORVALUE amb{((ambient >> 16) & 0xFF) / 255.0f, ((ambient >> 8) & 0xFF) / 255.0f,
                                (ambient & 0xFF) / 255.0f, 0};
        const D3DCOLORVALUE c{material_.Emissive.r + amb.r * material_.Ambient.r,
                              material_.Emissive.g + amb.g * material_.Ambient.g,
                              material_.Emissive.b + amb.b * material_.Ambient.b, material_.Diffuse.a};
        lit = ToColor(c);
    }
    std::vector<ClipVertex> clip(count);
    for (UINT i = 0; i < count; ++i) {
        const uint8_t* p = data + static_cast<size_t>(i) * stride;
        RasterVertex r{};
        ReadAttributes(layout, p, 0xFFFFFFFF, r);
        if (lighting) {
            const bool vertexAlpha = renderStates_[D3DRS_COLORVERTEX] && layout.diffuse >= 0;
            // With lighting on, the vertex's own red, green and blue are replaced. Its alpha is
            // kept if COLORVERTEX is on and the vertex has a diffuse colour.
            r.diffuse = (lit & 0x00FFFFFF) | (vertexAlpha ? (r.diffuse & 0xFF000000) : (lit & 0xFF000000));
        }
        const float x = ReadFloat(p), y = ReadFloat(p + 4), z = ReadFloat(p + 8);
        ClipVertex& c = clip[i];
        for (int j = 0; j < 4; ++j) c.p[j] = x * m.m[0][j] + y * m.m[1][j] + z * m.m[2][j] + m.m[3][j];
        static constexpr int kShift[4] = {24, 16, 8, 0};
        // Spread into floats in the order a, r, g, b, so Lerp can blend each channel and ColorBits
        // can pack them again.
        for (int j = 0; j < 4; ++j) c.color[j] = static_cast<float>((r.diffuse >> kShift[j]) & 0xFF);
        std::memcpy(c.tex, r.tex, sizeof c.tex);
    }
    return clip;
}

std::vector<ClipVertex> Device::RunVertexProgram(const IVertexProgram& program, const uint8_t* data, UINT count,
                                                 UINT stride) {
    std::vector<ClipVertex> clip(count);
    for (UINT i = 0; i < count; ++i) {
        // Zeroed for each vertex, so an output the program does not write reads as 0 and not as
        // the previous vertex's value.
        VertexProgramOutput out{};
        program.Run(data + static_cast<size_t>(i) * stride, stride, vsConstants_.registers, out);
        ClipVertex& c = clip[i];
        std::memcpy(c.p, out.position, sizeof c.p);
        // oD0 is r, g, b, a in 0-1; the clip vertex keeps a, r, g, b in 0-255.
        c.color[0] = out.diffuse[3] * 255.0f;
        for (int j = 0; j < 3; ++j) c.color[j + 1] = out.diffuse[j] * 255.0f;
        for (int t = 0; t < kMaxTexCoordSets; ++t) {
            c.tex[t][0] = out.tex[t][0];
            c.tex[t][1] = out.tex[t][1];
        }
    }
    return clip;
}

// Clips each triangle in clip space, then maps what remains to the viewport.
void Device::DrawClipped(const RenderContext& ctx, D3DPRIMITIVETYPE type, UINT count,
                         const std::vector<ClipVertex>& clip) {
    // Pieces from all primitives are gathered in order and drawn in one call.
    std::vector<RasterVertex> triangles;
    const bool flat = ctx.shadeMode == D3DSHADE_FLAT;
    for (UINT i = 0; i < count; ++i) {
        std::vector<ClipVertex> poly;
        switch (type) {
            case D3DPT_TRIANGLELIST: poly = {clip[3 * i], clip[3 * i + 1], clip[3 * i + 2]}; break;
            case D3DPT_TRIANGLESTRIP:
                // Every second triangle of a strip runs the other way round, so its first two
                // vertices are swapped to keep one winding for culling. Triangle 1 becomes
                // vertices 2, 1, 3.
                poly = (i & 1) ? std::vector<ClipVertex>{clip[i + 1], clip[i], clip[i + 2]}
                               : std::vector<ClipVertex>{clip[i], clip[i + 1], clip[i + 2]};
                break;
            default: poly = {clip[i + 1], clip[i + 2], clip[0]}; break;
        }
        // Flat shading takes the colour of the triangle's first vertex (a
        // strip's vertex i, whatever order keeps the winding) on every piece
        // the clipping leaves, whichever vertex a piece starts with.
        const float* lead = clip[type == D3DPT_TRIANGLELIST ? 3 * i : type == D3DPT_TRIANGLESTRIP ? i : i + 1].color;
        // Depth is clipped always; the sides only outside the guard band.
        poly = ClipPolygon(std::move(poly), 4, 6);
        // Skipping the sides saves cutting triangles that merely overhang the viewport. Testing
        // after the depth clip matters, as vertices behind the eye are gone by then and would
        // otherwise fail the test on w.
        if (!InsideGuardBand(poly, viewport_)) poly = ClipPolygon(std::move(poly), 0, 4);
        // Done after the clipping, because Lerp gives new vertices blended colours. `lead` points
        // into `clip` and not into `poly`, whose vertices the clipping replaces.
        if (flat) {
            for (ClipVertex& v : poly) std::memcpy(v.color, lead, sizeof v.color);
        }
        // The convex polygon is split into a fan around its first vertex: five corners give (0, 1,
        // 2), (0, 2, 3) and (0, 3, 4). Fewer than three corners give nothing, and the bound
        // written as k + 1 keeps an empty polygon from wrapping below 0.
        for (size_t k = 1; k + 1 < poly.size(); ++k) {
            triangles.push_back(ToScreen(poly[0], viewport_));
            triangles.push_back(ToScreen(poly[k], viewport_));
            triangles.push_back(ToScreen(poly[k + 1], viewport_));
        }
    }
    DrawTriangles(ctx, D3DPT_TRIANGLELIST, triangles.data(), static_cast<UINT>(triangles.size() / 3));
}

}  // namespace d3d8
