// d3d8demo: opens an 800x600 window, draws a few textured and blended quads
// with the software Direct3D 8 device and presents them, for a look at the
// device on a real display:
//   xvfb-run -s "-screen 0 1024x768x24" build/debug/tools/d3d8demo 3 &
//   sleep 2; DISPLAY=:99 import -window root shot.png
// (or simply run it on a desktop).  The argument is how many seconds the
// window stays (default 5).  The picture: a dark blue background, a
// checkerboard quad (point sampling), a bilinear quad rotated 30 degrees and a
// half-transparent orange band over both.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/d3d8/d3d8.h"
#include "platform/os/Clock.h"
#include "platform/window/Window.h"

namespace {

constexpr int kWidth = 800, kHeight = 600;

struct Vertex {
    float x, y, z, rhw;
    DWORD color;
    float u, v;
};

IDirect3DTexture8* Checkerboard(IDirect3DDevice8* device) {
    IDirect3DTexture8* texture = nullptr;
    if (FAILED(device->CreateTexture(64, 64, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture))) return nullptr;
    D3DLOCKED_RECT lr;
    texture->LockRect(0, &lr, nullptr, 0);
    for (int y = 0; y < 64; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch);
        for (int x = 0; x < 64; ++x) row[x] = ((x / 8 + y / 8) & 1) != 0 ? 0xFFF0F0F0u : 0xFF208040u;
    }
    texture->UnlockRect(0);
    return texture;
}

// A quad of w x h centred at (cx, cy), rotated by `degrees`, texture repeated `repeat` times.
void Quad(IDirect3DDevice8* device, float cx, float cy, float w, float h, float degrees, DWORD color, float repeat) {
    const float c = std::cos(degrees * 3.14159265f / 180), s = std::sin(degrees * 3.14159265f / 180);
    const float corners[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {-0.5f, 0.5f}, {0.5f, 0.5f}};
    Vertex v[4];
    for (int i = 0; i < 4; ++i) {
        const float dx = corners[i][0] * w, dy = corners[i][1] * h;
        v[i] = Vertex{cx + dx * c - dy * s, cy + dx * s + dy * c, 0, 1, color, (corners[i][0] + 0.5f) * repeat,
                      (corners[i][1] + 0.5f) * repeat};
    }
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(Vertex));
}

void Draw(IDirect3DDevice8* device, IDirect3DTexture8* texture) {
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102040, 1.0f, 0);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    device->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    device->BeginScene();
    device->SetTexture(0, texture);
    device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
    Quad(device, 230, 300, 320, 320, 0, 0xFFFFFFFF, 2);
    device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    Quad(device, 560, 300, 300, 300, 30, 0xFFFFC0C0, 1);
    // A band of colour alone (no texture), half transparent.
    device->SetTexture(0, nullptr);
    Quad(device, 400, 300, 760, 80, 0, 0x80FF8000, 1);
    device->EndScene();
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 5;
    RECT r{0, 0, kWidth, kHeight};
    const DWORD style = WS_OVERLAPPEDWINDOW & ~(WS_THICKFRAME | WS_MAXIMIZEBOX);
    AdjustWindowRectEx(&r, style, FALSE, 0);
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "D3D8Demo";
    RegisterClassExA(&wc);
    HWND hwnd = CreateWindowExA(0, "D3D8Demo", "d3d8demo", style | WS_VISIBLE, 0, 0, r.right - r.left,
                                r.bottom - r.top, nullptr, nullptr, nullptr, nullptr);
    if (hwnd == nullptr) {
        std::fprintf(stderr, "d3d8demo: no window\n");
        return 1;
    }
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = kWidth;
    pp.BackBufferHeight = kHeight;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.SwapEffect = D3DSWAPEFFECT_COPY;
    pp.Windowed = TRUE;
    IDirect3DDevice8* device = nullptr;
    if (d3d == nullptr ||
        FAILED(d3d->CreateDevice(0, D3DDEVTYPE_HAL, hwnd, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device))) {
        std::fprintf(stderr, "d3d8demo: no device\n");
        return 1;
    }
    IDirect3DTexture8* texture = Checkerboard(device);
    std::printf("d3d8demo: %s display\n", window::IsHeadless() ? "headless" : "real");
    const os::Millis end = os::Now() + static_cast<os::Millis>(seconds) * 1000;
    MSG msg;
    bool quit = false;
    while (!quit && os::Now() < end) {
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT || (msg.message == WM_SYSCOMMAND && msg.wParam == SC_CLOSE)) quit = true;
            DispatchMessageA(&msg);
        }
        Draw(device, texture);
        device->Present(nullptr, nullptr, nullptr, nullptr);
        os::Sleep(50);
    }
    device->SetTexture(0, nullptr);
    if (texture != nullptr) texture->Release();
    device->Release();
    d3d->Release();
    DestroyWindow(hwnd);
    return 0;
}
