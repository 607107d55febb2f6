#include "engine/tasks/MotionTextureFactory.h"

#include <new>

#include "engine/tasks/MoveMotionTexture.h"
#include "engine/tasks/RotateMotionTexture.h"
#include "engine/tasks/ZoomMotionTexture.h"
#include "engine/tasks/ZyamizyamiMotionTexture.h"

namespace DuruZudo {

namespace {

using Maker = CMotionTextureBase* (*)();

template <class T>
CMotionTextureBase* Make() {
    return new (std::nothrow) T;
}

// By kind; kind 0 is the motionless picture every unlisted kind gets.
constexpr Maker kMakers[CMotionTextureFactory::kLastKind + 1] = {
    Make<CNullMotionTexture>,        Make<CFadeMotionTexture>,         Make<CZoom1MotionTexture>,
    Make<CZoomFade1MotionTexture>,   Make<CZoom2MotionTexture>,        Make<CZoomFade2MotionTexture>,
    Make<CZoom3MotionTexture>,       Make<CZoomFade3MotionTexture>,    Make<CZoom4MotionTexture>,
    Make<CZoomFade4MotionTexture>,   Make<CZoom5MotionTexture>,        Make<CZoomFade5MotionTexture>,
    Make<CZoom6MotionTexture>,       Make<CZoomFade6MotionTexture>,    Make<CZoom7MotionTexture>,
    Make<CZoomFade7MotionTexture>,   Make<CZoom8MotionTexture>,        Make<CZoomFade8MotionTexture>,
    Make<CZoom9MotionTexture>,       Make<CZoomFade9MotionTexture>,    Make<CZoom10MotionTexture>,
    Make<CZoomFade10MotionTexture>,  Make<CZoom11MotionTexture>,       Make<CZoomFade11MotionTexture>,
    Make<CZoom12MotionTexture>,      Make<CZoomFade12MotionTexture>,   Make<CMove1MotionTexture>,
    Make<CMoveFade1MotionTexture>,   Make<CMove2MotionTexture>,        Make<CMoveFade2MotionTexture>,
    Make<CMove3MotionTexture>,       Make<CMoveFade3MotionTexture>,    Make<CMove4MotionTexture>,
    Make<CMoveFade4MotionTexture>,   Make<CMove5MotionTexture>,        Make<CMoveFade5MotionTexture>,
    Make<CMove6MotionTexture>,       Make<CMoveFade6MotionTexture>,    Make<CRotate1MotionTexture>,
    Make<CRotateFade1MotionTexture>, Make<CRotate2MotionTexture>,      Make<CRotateFade2MotionTexture>,
    Make<CZyamizyami1MotionTexture>, Make<CZyamizyami2MotionTexture>,
};

}  // namespace

CMotionTextureBase* CMotionTextureFactory::CreateMotionTexture(int kind) {
    if (kind < 1 || kind > kLastKind) kind = 0;
    return kMakers[kind]();
}

}  // namespace DuruZudo
