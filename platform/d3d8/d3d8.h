// The Direct3D 8 object model of the software device.
//
// Names and numeric values are those of Direct3D 8, declared here for what the
// engine uses.  The objects are implemented by this layer (a software
// rasteriser drawing into memory); see README.md for the numeric model.
#pragma once

#include <cstdint>

#include "platform/os/WinTypes.h"

#include "platform/d3d8/D3DTypes.h"

// Gives the engine its constants, plain records and pure virtual interfaces; the executable code
// here is a handful of constexpr packing helpers. Control starts at Direct3DCreate8, whose
// IDirect3D8 answers adapter and capability queries and creates an IDirect3DDevice8. That device
// in turn creates textures, vertex buffers and surfaces, holds the transform, light, render and
// texture stage state, and draws from it. Methods report through HRESULT and hand results back
// through out parameters, while shaders are named by DWORD handles instead of objects.
constexpr UINT D3D_SDK_VERSION = 220;
constexpr UINT D3DADAPTER_DEFAULT = 0;

// ---- Result codes ----------------------------------------------------------

constexpr HRESULT MakeD3DHResult(uint32_t code) { return static_cast<HRESULT>(0x88760000u | code); }

// Success is zero and the codes below have the top bit set, so they are negative as HRESULT and
// the usual sign test tells failure from success.
constexpr HRESULT D3D_OK = S_OK;
// The helper ORs the decimal code into the low 16 bits, so a code must stay below 65536 or it
// would disturb the 0x8876 prefix. Here 2072 is 0x818, which gives 0x88760818.
constexpr HRESULT D3DERR_WRONGTEXTUREFORMAT = MakeD3DHResult(2072);
constexpr HRESULT D3DERR_UNSUPPORTEDCOLOROPERATION = MakeD3DHResult(2073);
constexpr HRESULT D3DERR_UNSUPPORTEDCOLORARG = MakeD3DHResult(2074);
constexpr HRESULT D3DERR_UNSUPPORTEDALPHAOPERATION = MakeD3DHResult(2075);
constexpr HRESULT D3DERR_UNSUPPORTEDALPHAARG = MakeD3DHResult(2076);
constexpr HRESULT D3DERR_TOOMANYOPERATIONS = MakeD3DHResult(2077);
constexpr HRESULT D3DERR_CONFLICTINGTEXTUREFILTER = MakeD3DHResult(2078);
constexpr HRESULT D3DERR_UNSUPPORTEDFACTORVALUE = MakeD3DHResult(2079);
constexpr HRESULT D3DERR_CONFLICTINGRENDERSTATE = MakeD3DHResult(2081);
constexpr HRESULT D3DERR_UNSUPPORTEDTEXTUREFILTER = MakeD3DHResult(2082);
constexpr HRESULT D3DERR_CONFLICTINGTEXTUREPALETTE = MakeD3DHResult(2086);
constexpr HRESULT D3DERR_DRIVERINTERNALERROR = MakeD3DHResult(2087);
constexpr HRESULT D3DERR_NOTFOUND = MakeD3DHResult(2150);
constexpr HRESULT D3DERR_MOREDATA = MakeD3DHResult(2151);
// In Direct3D 8 this means the device cannot be reset yet, while D3DERR_DEVICENOTRESET means that
// Reset may now be tried. A caller has to keep the two apart.
constexpr HRESULT D3DERR_DEVICELOST = MakeD3DHResult(2152);
constexpr HRESULT D3DERR_DEVICENOTRESET = MakeD3DHResult(2153);
constexpr HRESULT D3DERR_NOTAVAILABLE = MakeD3DHResult(2154);
// The code 380 lies outside the 2072 to 2157 run of the others and becomes 0x8876017C, so a range
// check on the low word would miss it.
constexpr HRESULT D3DERR_OUTOFVIDEOMEMORY = MakeD3DHResult(380);
constexpr HRESULT D3DERR_INVALIDDEVICE = MakeD3DHResult(2155);
constexpr HRESULT D3DERR_INVALIDCALL = MakeD3DHResult(2156);
constexpr HRESULT D3DERR_DRIVERINVALIDCALL = MakeD3DHResult(2157);

// ---- Enumerations ----------------------------------------------------------

constexpr DWORD MakeFourCC(char a, char b, char c, char d) {
    // Each char goes through uint8_t first, because char may be signed and a negative value would
    // spread ones over the higher bytes. The first character lands in the lowest byte:
    // 'D','X','T','1' is 0x44, 0x58, 0x54, 0x31 and gives 0x31545844.
    return static_cast<DWORD>(static_cast<uint8_t>(a)) | (static_cast<DWORD>(static_cast<uint8_t>(b)) << 8) |
           (static_cast<DWORD>(static_cast<uint8_t>(c)) << 16) | (static_cast<DWORD>(static_cast<uint8_t>(d)) << 24);
}

// The fixed 32-bit type leaves room for the four-character codes at the end. Channel names run
// from the highest bit to the lowest, so A8R8G8B8 keeps alpha in bits 24 to 31 and lies in
// little-endian memory as B, G, R, A.
enum D3DFORMAT : uint32_t {
    D3DFMT_UNKNOWN = 0,
    // Three bytes per pixel, so a row's byte count need not be a multiple of four: five pixels
    // take 15 bytes. Step between rows by the pitch, not by the width.
    D3DFMT_R8G8B8 = 20,
    D3DFMT_A8R8G8B8 = 21,
    D3DFMT_X8R8G8B8 = 22,
    D3DFMT_R5G6B5 = 23,
    // Shares the 5-5-5 colour layout of A1R5G5B5, but the top bit carries no meaning and must not
    // be read as alpha.
    D3DFMT_X1R5G5B5 = 24,
    D3DFMT_A1R5G5B5 = 25,
    D3DFMT_A4R4G4B4 = 26,
    D3DFMT_R3G3B2 = 27,
    D3DFMT_A8 = 28,
    D3DFMT_A8R3G3B2 = 29,
    D3DFMT_X4R4G4B4 = 30,
    // P8 and the low byte of A8P8 are palette indices, not colours, so filtering or blending the
    // raw values gives nonsense.
    D3DFMT_A8P8 = 40,
    D3DFMT_P8 = 41,
    D3DFMT_L8 = 50,
    D3DFMT_A8L8 = 51,
    D3DFMT_A4L4 = 52,
    // From here to W11V11U10 the U, V, W and Q channels are signed offsets for bump mapping,
    // unlike the unsigned colour channels above. The L channels remain unsigned.
    D3DFMT_V8U8 = 60,
    D3DFMT_L6V5U5 = 61,
    D3DFMT_X8L8V8U8 = 62,
    D3DFMT_Q8W8V8U8 = 63,
    D3DFMT_V16U16 = 64,
    D3DFMT_W11V11U10 = 65,
    // The depth formats split their bits between depth, stencil and unused: D24S8 has 24 and 8,
    // D15S1 has 15 and 1, D24X8 has no stencil at all. A stencil clear or test needs one of the S
    // formats.
    D3DFMT_D16_LOCKABLE = 70,
    D3DFMT_D32 = 71,
    D3DFMT_D15S1 = 73,
    D3DFMT_D24S8 = 75,
    D3DFMT_D24X8 = 77,
    D3DFMT_D24X4S4 = 79,
    D3DFMT_D16 = 80,
    // This and the two index formats describe buffer contents, not pixels, so they have no place
    // in a texture or surface.
    D3DFMT_VERTEXDATA = 100,
    D3DFMT_INDEX16 = 101,
    D3DFMT_INDEX32 = 102,
    // Compressed formats store 4x4 pixel blocks, 8 bytes each for DXT1 and 16 for the others. A
    // 64x64 DXT1 level is 16x16 blocks, or 2048 bytes, so bytes-per-pixel arithmetic does not
    // apply. DXT2 and DXT4 hold colour already multiplied by alpha.
    D3DFMT_DXT1 = MakeFourCC('D', 'X', 'T', '1'),
    D3DFMT_DXT2 = MakeFourCC('D', 'X', 'T', '2'),
    D3DFMT_DXT3 = MakeFourCC('D', 'X', 'T', '3'),
    D3DFMT_DXT4 = MakeFourCC('D', 'X', 'T', '4'),
    D3DFMT_DXT5 = MakeFourCC('D', 'X', 'T', '5'),
};

enum D3DDEVTYPE : uint32_t { D3DDEVTYPE_HAL = 1, D3DDEVTYPE_REF = 2, D3DDEVTYPE_SW = 3 };

// In Direct3D 8 the default pool is lost with the device and must be released before Reset, while
// managed and system memory resources survive it. D3DPOOL_DEFAULT is zero, so a cleared
// description means that pool.
enum D3DPOOL : uint32_t { D3DPOOL_DEFAULT = 0, D3DPOOL_MANAGED = 1, D3DPOOL_SYSTEMMEM = 2 };

enum D3DRESOURCETYPE : uint32_t {
    D3DRTYPE_SURFACE = 1,
    D3DRTYPE_VOLUME = 2,
    D3DRTYPE_TEXTURE = 3,
    D3DRTYPE_VOLUMETEXTURE = 4,
    D3DRTYPE_CUBETEXTURE = 5,
    D3DRTYPE_VERTEXBUFFER = 6,
    D3DRTYPE_INDEXBUFFER = 7,
};

enum D3DMULTISAMPLE_TYPE : uint32_t { D3DMULTISAMPLE_NONE = 0 };

// The values start at 1, so a zero-filled D3DPRESENT_PARAMETERS names no swap effect and the
// caller has to choose one.
enum D3DSWAPEFFECT : uint32_t {
    D3DSWAPEFFECT_DISCARD = 1,
    D3DSWAPEFFECT_FLIP = 2,
    D3DSWAPEFFECT_COPY = 3,
    D3DSWAPEFFECT_COPY_VSYNC = 4,
};

enum D3DBACKBUFFER_TYPE : uint32_t { D3DBACKBUFFER_TYPE_MONO = 0, D3DBACKBUFFER_TYPE_LEFT = 1, D3DBACKBUFFER_TYPE_RIGHT = 2 };

// Draw calls count primitives, and the vertex count follows from the type. Ten triangles need 30
// vertices as a list but 12 as a strip or fan; ten lines need 20 as a list and 11 as a strip.
enum D3DPRIMITIVETYPE : uint32_t {
    D3DPT_POINTLIST = 1,
    D3DPT_LINELIST = 2,
    D3DPT_LINESTRIP = 3,
    D3DPT_TRIANGLELIST = 4,
    D3DPT_TRIANGLESTRIP = 5,
    D3DPT_TRIANGLEFAN = 6,
};

enum D3DTRANSFORMSTATETYPE : uint32_t {
    D3DTS_VIEW = 2,
    D3DTS_PROJECTION = 3,
    // Texture matrices run without gaps from 16 to 23, so stage n is D3DTS_TEXTURE0 + n, matching
    // the eight stages of kD3DTextureStages.
    D3DTS_TEXTURE0 = 16,
    D3DTS_TEXTURE7 = 23,
    D3DTS_WORLD = 256,
};
// Index 0 gives 256, the same as D3DTS_WORLD; index 3 gives 259, which has no enumerator but is
// still a valid value because the enum's underlying type is fixed. Code that stores transforms by
// state value must allow for numbers from 256 up.
constexpr D3DTRANSFORMSTATETYPE D3DTS_WORLDMATRIX(uint32_t index) {
    return static_cast<D3DTRANSFORMSTATETYPE>(index + 256);
}

// The values are sparse and serve as keys, so they must not be renumbered to close the gaps. Every
// state travels as a DWORD, whatever its real type.
enum D3DRENDERSTATETYPE : uint32_t {
    D3DRS_ZENABLE = 7,
    D3DRS_FILLMODE = 8,
    D3DRS_SHADEMODE = 9,
    D3DRS_LINEPATTERN = 10,
    D3DRS_ZWRITEENABLE = 14,
    D3DRS_ALPHATESTENABLE = 15,
    D3DRS_LASTPIXEL = 16,
    D3DRS_SRCBLEND = 19,
    D3DRS_DESTBLEND = 20,
    D3DRS_CULLMODE = 22,
    D3DRS_ZFUNC = 23,
    D3DRS_ALPHAREF = 24,
    D3DRS_ALPHAFUNC = 25,
    D3DRS_DITHERENABLE = 26,
    D3DRS_ALPHABLENDENABLE = 27,
    D3DRS_FOGENABLE = 28,
    D3DRS_SPECULARENABLE = 29,
    D3DRS_ZVISIBLE = 30,
    D3DRS_FOGCOLOR = 34,
    D3DRS_FOGTABLEMODE = 35,
    // Fog start, end and density, like D3DRS_POINTSIZE, carry the bits of a float and not a
    // converted integer: 1.0f is passed as 0x3F800000.
    D3DRS_FOGSTART = 36,
    D3DRS_FOGEND = 37,
    D3DRS_FOGDENSITY = 38,
    D3DRS_EDGEANTIALIAS = 40,
    D3DRS_ZBIAS = 47,
    D3DRS_RANGEFOGENABLE = 48,
    // The stencil test compares (reference & mask) with (stored value & mask). D3DRS_STENCILMASK
    // limits that comparison, while D3DRS_STENCILWRITEMASK limits which bits an update may change.
    D3DRS_STENCILENABLE = 52,
    D3DRS_STENCILFAIL = 53,
    D3DRS_STENCILZFAIL = 54,
    D3DRS_STENCILPASS = 55,
    D3DRS_STENCILFUNC = 56,
    D3DRS_STENCILREF = 57,
    D3DRS_STENCILMASK = 58,
    D3DRS_STENCILWRITEMASK = 59,
    D3DRS_TEXTUREFACTOR = 60,
    // The first of eight per-coordinate-set states; sets 1 to 7 take 129 to 135, which is why the
    // next enumerator is 136.
    D3DRS_WRAP0 = 128,
    D3DRS_CLIPPING = 136,
    D3DRS_LIGHTING = 137,
    D3DRS_AMBIENT = 139,
    D3DRS_FOGVERTEXMODE = 140,
    D3DRS_COLORVERTEX = 141,
    D3DRS_LOCALVIEWER = 142,
    D3DRS_NORMALIZENORMALS = 143,
    D3DRS_DIFFUSEMATERIALSOURCE = 145,
    D3DRS_SPECULARMATERIALSOURCE = 146,
    D3DRS_AMBIENTMATERIALSOURCE = 147,
    D3DRS_EMISSIVEMATERIALSOURCE = 148,
    D3DRS_VERTEXBLEND = 151,
    D3DRS_CLIPPLANEENABLE = 152,
    D3DRS_SOFTWAREVERTEXPROCESSING = 153,
    D3DRS_POINTSIZE = 154,
    D3DRS_MULTISAMPLEANTIALIAS = 161,
    D3DRS_MULTISAMPLEMASK = 162,
    D3DRS_COLORWRITEENABLE = 168,
    D3DRS_BLENDOP = 171,
};
// Bounds a state value used directly as an index. The highest state above is 171, so a table of
// 256 entries covers them all, gaps included.
constexpr uint32_t kD3DRenderStateCount = 256;

// One numbering covers both combining (operations and arguments) and sampling (addressing and
// filters), so both kinds of setting pass through SetTextureStageState.
enum D3DTEXTURESTAGESTATETYPE : uint32_t {
    D3DTSS_COLOROP = 1,
    D3DTSS_COLORARG1 = 2,
    D3DTSS_COLORARG2 = 3,
    D3DTSS_ALPHAOP = 4,
    D3DTSS_ALPHAARG1 = 5,
    D3DTSS_ALPHAARG2 = 6,
    // The bump matrix entries, the luminance scale and offset, and D3DTSS_MIPMAPLODBIAS are floats
    // passed as raw bits, as with the fog render states.
    D3DTSS_BUMPENVMAT00 = 7,
    D3DTSS_BUMPENVMAT01 = 8,
    D3DTSS_BUMPENVMAT10 = 9,
    D3DTSS_BUMPENVMAT11 = 10,
    // The low 16 bits select the vertex's coordinate set and the high bits can ask for generated
    // coordinates, so mask before using the value as an index.
    D3DTSS_TEXCOORDINDEX = 11,
    D3DTSS_ADDRESSU = 13,
    D3DTSS_ADDRESSV = 14,
    D3DTSS_BORDERCOLOR = 15,
    D3DTSS_MAGFILTER = 16,
    D3DTSS_MINFILTER = 17,
    D3DTSS_MIPFILTER = 18,
    D3DTSS_MIPMAPLODBIAS = 19,
    D3DTSS_MAXMIPLEVEL = 20,
    D3DTSS_MAXANISOTROPY = 21,
    D3DTSS_BUMPENVLSCALE = 22,
    D3DTSS_BUMPENVLOFFSET = 23,
    D3DTSS_TEXTURETRANSFORMFLAGS = 24,
    D3DTSS_ADDRESSW = 25,
    // The third argument, used by D3DTOP_MULTIPLYADD and D3DTOP_LERP. Its number does not adjoin
    // those of arguments 1 and 2, so argument n cannot be found by adding n to a base.
    D3DTSS_COLORARG0 = 26,
    D3DTSS_ALPHAARG0 = 27,
    D3DTSS_RESULTARG = 28,
};
// Leaves room above D3DTSS_RESULTARG, which is 28, so a stage's states can be indexed by their own
// value without an offset.
constexpr uint32_t kD3DTextureStageStateCount = 32;
constexpr uint32_t kD3DTextureStages = 8;

enum D3DTEXTUREOP : uint32_t {
    // As a colour operation this ends the cascade: the stage and those after it are skipped, and
    // the current colour goes on to the rest of the pipeline.
    D3DTOP_DISABLE = 1,
    D3DTOP_SELECTARG1 = 2,
    D3DTOP_SELECTARG2 = 3,
    D3DTOP_MODULATE = 4,
    D3DTOP_MODULATE2X = 5,
    D3DTOP_MODULATE4X = 6,
    D3DTOP_ADD = 7,
    // Adds the arguments and subtracts 0.5, so 0.75 and 0.5 give 0.75. ADDSMOOTH instead computes
    // a + b - a*b, so 0.5 and 0.5 give 0.75 and the result cannot pass 1.
    D3DTOP_ADDSIGNED = 8,
    D3DTOP_ADDSIGNED2X = 9,
    D3DTOP_SUBTRACT = 10,
    D3DTOP_ADDSMOOTH = 11,
    D3DTOP_BLENDDIFFUSEALPHA = 12,
    D3DTOP_BLENDTEXTUREALPHA = 13,
    D3DTOP_BLENDFACTORALPHA = 14,
    D3DTOP_BLENDTEXTUREALPHAPM = 15,
    D3DTOP_BLENDCURRENTALPHA = 16,
    D3DTOP_PREMODULATE = 17,
    D3DTOP_DOTPRODUCT3 = 24,
    // Computes arg0 + arg1*arg2, while LERP computes arg0*arg1 + (1 - arg0)*arg2. In both,
    // argument 0 comes from the separate ARG0 states.
    D3DTOP_MULTIPLYADD = 25,
    D3DTOP_LERP = 26,
};

// The low four bits choose the source and the bits above modify it. D3DTA_TEXTURE |
// D3DTA_COMPLEMENT is 0x12; masking with 0x0F gives back 0x02. Since D3DTA_DIFFUSE is zero,
// compare the masked value instead of testing bits.
constexpr DWORD D3DTA_SELECTMASK = 0x0F;
constexpr DWORD D3DTA_DIFFUSE = 0x00;
constexpr DWORD D3DTA_CURRENT = 0x01;
constexpr DWORD D3DTA_TEXTURE = 0x02;
constexpr DWORD D3DTA_TFACTOR = 0x03;
constexpr DWORD D3DTA_SPECULAR = 0x04;
constexpr DWORD D3DTA_TEMP = 0x05;
constexpr DWORD D3DTA_COMPLEMENT = 0x10;
constexpr DWORD D3DTA_ALPHAREPLICATE = 0x20;

// For a coordinate of 1.25, WRAP samples at 0.25, MIRROR at 0.75 and CLAMP at the edge. BORDER
// takes D3DTSS_BORDERCOLOR outside the 0 to 1 range.
enum D3DTEXTUREADDRESS : uint32_t {
    D3DTADDRESS_WRAP = 1,
    D3DTADDRESS_MIRROR = 2,
    D3DTADDRESS_CLAMP = 3,
    D3DTADDRESS_BORDER = 4,
    D3DTADDRESS_MIRRORONCE = 5,
};

enum D3DTEXTUREFILTERTYPE : uint32_t {
    D3DTEXF_NONE = 0,
    D3DTEXF_POINT = 1,
    D3DTEXF_LINEAR = 2,
    D3DTEXF_ANISOTROPIC = 3,
};

// Each factor scales one side before D3DBLENDOP combines them. With SRCALPHA and INVSRCALPHA, a
// source of 1.0 at alpha 0.25 over a destination of 0.0 gives 0.25.
enum D3DBLEND : uint32_t {
    D3DBLEND_ZERO = 1,
    D3DBLEND_ONE = 2,
    D3DBLEND_SRCCOLOR = 3,
    D3DBLEND_INVSRCCOLOR = 4,
    D3DBLEND_SRCALPHA = 5,
    D3DBLEND_INVSRCALPHA = 6,
    D3DBLEND_DESTALPHA = 7,
    D3DBLEND_INVDESTALPHA = 8,
    D3DBLEND_DESTCOLOR = 9,
    D3DBLEND_INVDESTCOLOR = 10,
    // Uses min(source alpha, 1 - destination alpha) for the colour channels but 1 for alpha, so it
    // cannot be applied as one uniform factor.
    D3DBLEND_SRCALPHASAT = 11,
    D3DBLEND_BOTHSRCALPHA = 12,
    D3DBLEND_BOTHINVSRCALPHA = 13,
};

enum D3DBLENDOP : uint32_t {
    D3DBLENDOP_ADD = 1,
    // Source minus destination; REVSUBTRACT swaps the operands. MIN and MAX compare the unscaled
    // colours, so the blend factors do not matter there.
    D3DBLENDOP_SUBTRACT = 2,
    D3DBLENDOP_REVSUBTRACT = 3,
    D3DBLENDOP_MIN = 4,
    D3DBLENDOP_MAX = 5,
};

// Subtracting 1 leaves a three-bit set: bit 0 passes less, bit 1 equal, bit 2 greater. LESSEQUAL
// is 4 - 1 = 3, less plus equal, and ALWAYS is 7. The order of the values therefore matters to
// code that uses this.
enum D3DCMPFUNC : uint32_t {
    D3DCMP_NEVER = 1,
    D3DCMP_LESS = 2,
    D3DCMP_EQUAL = 3,
    D3DCMP_LESSEQUAL = 4,
    D3DCMP_GREATER = 5,
    D3DCMP_NOTEQUAL = 6,
    D3DCMP_GREATEREQUAL = 7,
    D3DCMP_ALWAYS = 8,
};

// The name tells which winding is discarded, not which is kept: D3DCULL_CCW drops triangles that
// appear counter-clockwise on screen.
enum D3DCULL : uint32_t { D3DCULL_NONE = 1, D3DCULL_CW = 2, D3DCULL_CCW = 3 };
enum D3DFILLMODE : uint32_t { D3DFILL_POINT = 1, D3DFILL_WIREFRAME = 2, D3DFILL_SOLID = 3 };
enum D3DSHADEMODE : uint32_t { D3DSHADE_FLAT = 1, D3DSHADE_GOURAUD = 2, D3DSHADE_PHONG = 3 };
enum D3DZBUFFERTYPE : uint32_t { D3DZB_FALSE = 0, D3DZB_TRUE = 1 };
enum D3DLIGHTTYPE : uint32_t { D3DLIGHT_POINT = 1, D3DLIGHT_SPOT = 2, D3DLIGHT_DIRECTIONAL = 3 };

constexpr DWORD D3DUSAGE_RENDERTARGET = 0x1;
constexpr DWORD D3DUSAGE_DEPTHSTENCIL = 0x2;
constexpr DWORD D3DUSAGE_WRITEONLY = 0x8;
constexpr DWORD D3DUSAGE_SOFTWAREPROCESSING = 0x10;
constexpr DWORD D3DUSAGE_DONOTCLIP = 0x20;
constexpr DWORD D3DUSAGE_POINTS = 0x40;
constexpr DWORD D3DUSAGE_DYNAMIC = 0x200;

constexpr DWORD D3DLOCK_READONLY = 0x10;
constexpr DWORD D3DLOCK_NOSYSLOCK = 0x800;
// A promise not to touch vertices already used by earlier draws, which suits appending to a
// dynamic buffer. D3DLOCK_DISCARD instead gives up the old contents, so the caller must rewrite
// what it still needs.
constexpr DWORD D3DLOCK_NOOVERWRITE = 0x1000;
constexpr DWORD D3DLOCK_DISCARD = 0x2000;
constexpr DWORD D3DLOCK_NO_DIRTY_UPDATE = 0x8000;

constexpr DWORD D3DCLEAR_TARGET = 0x1;
constexpr DWORD D3DCLEAR_ZBUFFER = 0x2;
constexpr DWORD D3DCLEAR_STENCIL = 0x4;

constexpr DWORD D3DCREATE_FPU_PRESERVE = 0x2;
constexpr DWORD D3DCREATE_MULTITHREADED = 0x4;
constexpr DWORD D3DCREATE_PUREDEVICE = 0x10;
// In Direct3D 8 the caller picks exactly one of the software, hardware and mixed vertex processing
// bits; the other creation flags are combined with it.
constexpr DWORD D3DCREATE_SOFTWARE_VERTEXPROCESSING = 0x20;
constexpr DWORD D3DCREATE_HARDWARE_VERTEXPROCESSING = 0x40;
constexpr DWORD D3DCREATE_MIXED_VERTEXPROCESSING = 0x80;

constexpr DWORD D3DFVF_RESERVED0 = 0x001;
// Bits 1 to 3 hold a position code, not independent flags, so compare the masked value with
// D3DFVF_XYZ or D3DFVF_XYZRHW. The latter holds four floats already in screen space and bypasses
// transform and lighting.
constexpr DWORD D3DFVF_POSITION_MASK = 0x00E;
constexpr DWORD D3DFVF_XYZ = 0x002;
constexpr DWORD D3DFVF_XYZRHW = 0x004;
constexpr DWORD D3DFVF_NORMAL = 0x010;
constexpr DWORD D3DFVF_PSIZE = 0x020;
constexpr DWORD D3DFVF_DIFFUSE = 0x040;
constexpr DWORD D3DFVF_SPECULAR = 0x080;
// The number of coordinate sets is a count held in bits 8 to 11. XYZ | NORMAL | TEX1 is 0x112;
// masking gives 0x100 and the shift gives 1. ORing two TEX values merges their counts: TEX1 | TEX2
// reads as 3.
constexpr DWORD D3DFVF_TEXCOUNT_MASK = 0xF00;
constexpr DWORD D3DFVF_TEXCOUNT_SHIFT = 8;
constexpr DWORD D3DFVF_TEX0 = 0x000;
constexpr DWORD D3DFVF_TEX1 = 0x100;
constexpr DWORD D3DFVF_TEX2 = 0x200;
constexpr DWORD D3DFVF_TEX3 = 0x300;
constexpr DWORD D3DFVF_TEX4 = 0x400;
constexpr DWORD D3DFVF_TEX8 = 0x800;

// Capability bits the engine tests.
constexpr DWORD D3DDEVCAPS_HWTRANSFORMANDLIGHT = 0x00010000;
constexpr DWORD D3DPTEXTURECAPS_PERSPECTIVE = 0x00000001;
constexpr DWORD D3DPTEXTURECAPS_POW2 = 0x00000002;
constexpr DWORD D3DPTEXTURECAPS_ALPHA = 0x00000004;
constexpr DWORD D3DPTEXTURECAPS_SQUAREONLY = 0x00000020;
// An address capability is 1 << (mode - 1): WRAP, mode 1, gives 0x1 and CLAMP, mode 3, gives 0x4.
constexpr DWORD D3DPTADDRESSCAPS_WRAP = 0x1;
constexpr DWORD D3DPTADDRESSCAPS_CLAMP = 0x4;
constexpr DWORD D3DPTFILTERCAPS_MINFPOINT = 0x00000100;
constexpr DWORD D3DPTFILTERCAPS_MINFLINEAR = 0x00000200;
// Magnification bits are the minification bits shifted left by 16, so 0x100 becomes 0x01000000.
constexpr DWORD D3DPTFILTERCAPS_MAGFPOINT = 0x01000000;
constexpr DWORD D3DPTFILTERCAPS_MAGFLINEAR = 0x02000000;

// The high word marks the shader kind and the low word holds major and minor bytes, so versions of
// one kind compare as plain integers: 1.4 is 0xFFFF0104, above 1.1 at 0xFFFF0101. The minor number
// must stay below 256 or it spills into the major.
constexpr DWORD D3DPS_VERSION(DWORD major, DWORD minor) { return 0xFFFF0000u | (major << 8) | minor; }
constexpr DWORD D3DVS_VERSION(DWORD major, DWORD minor) { return 0xFFFE0000u | (major << 8) | minor; }

// ---- Records ---------------------------------------------------------------

struct D3DCOLORVALUE {
    float r, g, b, a;
};

struct D3DRECT {
    LONG x1, y1, x2, y2;
};

struct D3DDISPLAYMODE {
    UINT Width;
    UINT Height;
    UINT RefreshRate;
    D3DFORMAT Format;
};

// CreateDevice and Reset take this through a non-const pointer, so an implementation may write to
// it; do not assume the fields are unchanged after the call.
struct D3DPRESENT_PARAMETERS {
    UINT BackBufferWidth;
    UINT BackBufferHeight;
    D3DFORMAT BackBufferFormat;
    UINT BackBufferCount;
    D3DMULTISAMPLE_TYPE MultiSampleType;
    D3DSWAPEFFECT SwapEffect;
    HWND hDeviceWindow;
    BOOL Windowed;
    BOOL EnableAutoDepthStencil;
    // Matters when EnableAutoDepthStencil is set; otherwise the caller supplies its own depth
    // surface through SetRenderTarget.
    D3DFORMAT AutoDepthStencilFormat;
    DWORD Flags;
    UINT FullScreen_RefreshRateInHz;
    UINT FullScreen_PresentationInterval;
};

struct D3DSURFACE_DESC {
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    DWORD Usage;
    D3DPOOL Pool;
    UINT Size;
    D3DMULTISAMPLE_TYPE MultiSampleType;
    UINT Width;
    UINT Height;
};

struct D3DVERTEXBUFFER_DESC {
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    DWORD Usage;
    D3DPOOL Pool;
    UINT Size;
    DWORD FVF;
};

struct D3DLOCKED_RECT {
    // The distance in bytes between rows, not in pixels. With a pitch of 256 and 4-byte pixels,
    // the pixel at x 3, y 2 lies at 2*256 + 3*4 = 524 bytes from pBits.
    INT Pitch;
    void* pBits;
};

struct D3DVIEWPORT8 {
    DWORD X;
    DWORD Y;
    DWORD Width;
    DWORD Height;
    // Depth is mapped to MinZ + z*(MaxZ - MinZ), so a range of 0 to 0.5 puts z 0.5 at 0.25.
    float MinZ;
    float MaxZ;
};

struct D3DMATERIAL8 {
    D3DCOLORVALUE Diffuse;
    D3DCOLORVALUE Ambient;
    D3DCOLORVALUE Specular;
    D3DCOLORVALUE Emissive;
    float Power;
};

struct D3DLIGHT8 {
    D3DLIGHTTYPE Type;
    D3DCOLORVALUE Diffuse;
    D3DCOLORVALUE Specular;
    D3DCOLORVALUE Ambient;
    D3DVECTOR Position;
    D3DVECTOR Direction;
    float Range;
    float Falloff;
    // The three factors form 1 / (A0 + A1*d + A2*d*d). With 1, 0 and 0.25 at distance 2 the light
    // is halved; all three at zero would divide by zero.
    float Attenuation0;
    float Attenuation1;
    float Attenuation2;
    // Theta is the inner, fully lit cone and Phi the outer one, both full angles in radians.
    // Falloff shapes the fade between them.
    float Theta;
    float Phi;
};

struct D3DCAPS8 {
    D3DDEVTYPE DeviceType;
    UINT AdapterOrdinal;
    DWORD Caps;
    DWORD Caps2;
    DWORD Caps3;
    DWORD PresentationIntervals;
    DWORD CursorCaps;
    DWORD DevCaps;
    DWORD PrimitiveMiscCaps;
    DWORD RasterCaps;
    DWORD ZCmpCaps;
    DWORD SrcBlendCaps;
    DWORD DestBlendCaps;
    DWORD AlphaCmpCaps;
    DWORD ShadeCaps;
    DWORD TextureCaps;
    DWORD TextureFilterCaps;
    DWORD CubeTextureFilterCaps;
    DWORD VolumeTextureFilterCaps;
    DWORD TextureAddressCaps;
    DWORD VolumeTextureAddressCaps;
    DWORD LineCaps;
    DWORD MaxTextureWidth;
    DWORD MaxTextureHeight;
    DWORD MaxVolumeExtent;
    DWORD MaxTextureRepeat;
    DWORD MaxTextureAspectRatio;
    DWORD MaxAnisotropy;
    float MaxVertexW;
    float GuardBandLeft;
    float GuardBandTop;
    float GuardBandRight;
    float GuardBandBottom;
    float ExtentsAdjust;
    DWORD StencilCaps;
    DWORD FVFCaps;
    DWORD TextureOpCaps;
    DWORD MaxTextureBlendStages;
    DWORD MaxSimultaneousTextures;
    DWORD VertexProcessingCaps;
    DWORD MaxActiveLights;
    DWORD MaxUserClipPlanes;
    DWORD MaxVertexBlendMatrices;
    DWORD MaxVertexBlendMatrixIndex;
    float MaxPointSize;
    DWORD MaxPrimitiveCount;
    DWORD MaxVertexIndex;
    DWORD MaxStreams;
    DWORD MaxStreamStride;
    DWORD VertexShaderVersion;
    DWORD MaxVertexShaderConst;
    DWORD PixelShaderVersion;
    float MaxPixelShaderValue;
};

// ---- Interfaces ------------------------------------------------------------
//
// Reference counted like COM objects: every interface returned through an
// out parameter carries one reference that the caller releases.

struct IDirect3D8;
// The interfaces name one another in their signatures, for instance a surface's GetDevice and the
// device's CreateTexture, so the names must be known before the definitions.
struct IDirect3DDevice8;
struct IDirect3DSurface8;
struct IDirect3DTexture8;
struct IDirect3DVertexBuffer8;

struct ID3D8Unknown {
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    // Being protected, it stops outside code from deleting through this pointer; lifetime ends
    // through Release.
    virtual ~ID3D8Unknown() = default;
};

struct IDirect3DResource8 : ID3D8Unknown {
    virtual HRESULT GetDevice(IDirect3DDevice8** device) = 0;
    virtual D3DRESOURCETYPE GetType() = 0;
};

struct IDirect3DBaseTexture8 : IDirect3DResource8 {
    virtual DWORD GetLevelCount() = 0;
};

// Derives straight from the counted base and not from IDirect3DResource8, so it declares its own
// GetDevice and cannot be passed where a resource is expected.
struct IDirect3DSurface8 : ID3D8Unknown {
    virtual HRESULT GetDevice(IDirect3DDevice8** device) = 0;
    virtual HRESULT GetDesc(D3DSURFACE_DESC* desc) = 0;
    virtual HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) = 0;
    virtual HRESULT UnlockRect() = 0;
};

struct IDirect3DTexture8 : IDirect3DBaseTexture8 {
    virtual HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) = 0;
    // The surface comes back with its own reference, so release it separately from the texture.
    virtual HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface8** surface) = 0;
    virtual HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) = 0;
    virtual HRESULT UnlockRect(UINT level) = 0;
};

struct IDirect3DVertexBuffer8 : IDirect3DResource8 {
    virtual HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD flags) = 0;
    virtual HRESULT Unlock() = 0;
    virtual HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) = 0;
};

struct IDirect3DDevice8 : ID3D8Unknown {
    virtual HRESULT TestCooperativeLevel() = 0;
    virtual UINT GetAvailableTextureMem() = 0;
    virtual HRESULT ResourceManagerDiscardBytes(DWORD bytes) = 0;
    virtual HRESULT GetDirect3D(IDirect3D8** d3d) = 0;
    virtual HRESULT GetDeviceCaps(D3DCAPS8* caps) = 0;
    virtual HRESULT GetDisplayMode(D3DDISPLAYMODE* mode) = 0;
    virtual HRESULT Reset(D3DPRESENT_PARAMETERS* params) = 0;
    virtual HRESULT Present(const RECT* source, const RECT* dest, HWND destWindow, const void* dirtyRegion) = 0;
    virtual HRESULT GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface8** surface) = 0;
    // In Direct3D 8, zero levels asks for the full chain down to 1x1: a 256x64 texture gets nine,
    // since the larger side halves from 256 to 1.
    virtual HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DTexture8** texture) = 0;
    virtual HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                       IDirect3DVertexBuffer8** buffer) = 0;
    virtual HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                              D3DMULTISAMPLE_TYPE multiSample, IDirect3DSurface8** surface) = 0;
    virtual HRESULT CreateImageSurface(UINT width, UINT height, D3DFORMAT format, IDirect3DSurface8** surface) = 0;
    // Takes a list of rectangles and matching destination points but no destination sizes, so it
    // can move pixels but not stretch them.
    virtual HRESULT CopyRects(IDirect3DSurface8* source, const RECT* rects, UINT count, IDirect3DSurface8* dest,
                              const POINT* points) = 0;
    // Copies the last presented frame into an A8R8G8B8 image surface of the
    // back buffer's size.
    virtual HRESULT GetFrontBuffer(IDirect3DSurface8* dest) = 0;
    virtual HRESULT SetRenderTarget(IDirect3DSurface8* target, IDirect3DSurface8* depth) = 0;
    virtual HRESULT GetRenderTarget(IDirect3DSurface8** target) = 0;
    virtual HRESULT GetDepthStencilSurface(IDirect3DSurface8** depth) = 0;
    virtual HRESULT BeginScene() = 0;
    virtual HRESULT EndScene() = 0;
    virtual HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                          DWORD stencil) = 0;
    virtual HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) = 0;
    virtual HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) = 0;
    virtual HRESULT SetViewport(const D3DVIEWPORT8* viewport) = 0;
    virtual HRESULT GetViewport(D3DVIEWPORT8* viewport) = 0;
    virtual HRESULT SetMaterial(const D3DMATERIAL8* material) = 0;
    virtual HRESULT GetMaterial(D3DMATERIAL8* material) = 0;
    virtual HRESULT SetLight(DWORD index, const D3DLIGHT8* light) = 0;
    virtual HRESULT GetLight(DWORD index, D3DLIGHT8* light) = 0;
    virtual HRESULT LightEnable(DWORD index, BOOL enable) = 0;
    virtual HRESULT GetLightEnable(DWORD index, BOOL* enable) = 0;
    virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) = 0;
    virtual HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) = 0;
    virtual HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture8** texture) = 0;
    // Takes the base type, so any texture kind derived from it can be bound without a cast.
    virtual HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) = 0;
    virtual HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) = 0;
    virtual HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) = 0;
    virtual HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) = 0;
    virtual HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices,
                                    UINT stride) = 0;
    // Returns a DWORD handle and not a counted object, so the shader ends with DeleteVertexShader;
    // there is no Release for it.
    virtual HRESULT CreateVertexShader(const DWORD* declaration, const DWORD* function, DWORD* handle,
                                       DWORD usage) = 0;
    virtual HRESULT SetVertexShader(DWORD handle) = 0;
    virtual HRESULT GetVertexShader(DWORD* handle) = 0;
    virtual HRESULT DeleteVertexShader(DWORD handle) = 0;
    // Registers are four floats wide and the count is in registers, so a 4x4 matrix is a count of
    // 4, or 64 bytes of data.
    virtual HRESULT SetVertexShaderConstant(DWORD reg, const void* data, DWORD count) = 0;
    virtual HRESULT GetVertexShaderConstant(DWORD reg, void* data, DWORD count) = 0;
    virtual HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride) = 0;
    virtual HRESULT GetStreamSource(UINT stream, IDirect3DVertexBuffer8** buffer, UINT* stride) = 0;
    virtual HRESULT CreatePixelShader(const DWORD* function, DWORD* handle) = 0;
    virtual HRESULT SetPixelShader(DWORD handle) = 0;
    virtual HRESULT GetPixelShader(DWORD* handle) = 0;
    virtual HRESULT DeletePixelShader(DWORD handle) = 0;
    virtual HRESULT SetPixelShaderConstant(DWORD reg, const void* data, DWORD count) = 0;
    virtual HRESULT GetPixelShaderConstant(DWORD reg, void* data, DWORD count) = 0;
};

struct IDirect3D8 : ID3D8Unknown {
    virtual UINT GetAdapterCount() = 0;
    virtual HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) = 0;
    virtual UINT GetAdapterModeCount(UINT adapter) = 0;
    // Modes are numbered from zero up to one less than GetAdapterModeCount, so an enumeration loop
    // takes its bound from that call.
    virtual HRESULT EnumAdapterModes(UINT adapter, UINT mode, D3DDISPLAYMODE* out) = 0;
    virtual HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                                      D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) = 0;
    virtual HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS8* caps) = 0;
    virtual HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                                 D3DPRESENT_PARAMETERS* params, IDirect3DDevice8** device) = 0;
};

// The entry point: null for an SDK version other than D3D_SDK_VERSION or when
// the settings (platform/d3d8/Settings.h) say creation fails.
IDirect3D8* Direct3DCreate8(UINT sdkVersion);
