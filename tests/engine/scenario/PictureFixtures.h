// Fixtures of the talk picture tests: a texture pool that lends recording
// textures by file name, all of them writing into one draw log (so the
// drawing order across pictures shows), and system data with the effects
// on or off.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/Matrix.h"
#include "engine/graphics/D3DDevice.h"
#include "engine/scenario/ConfigData.h"
#include "engine/scenario/TalkCgImageEffect.h"
#include "engine/scenario/TalkCgImageManager.h"
#include "engine/tasks/TexturePool.h"
#include "tests/support/RecordingTexture.h"

namespace gloam::testing {

// One draw of the log: which file's texture drew, how, and the texture
// filter of stage 0 at that moment (0 without a device).
struct LoggedDraw {
    std::string file;
    RecordingTexture::Call call;
    DWORD magFilter = 0;
};

class LoggingTexture : public RecordingTexture {
public:
    LoggingTexture(std::string file, SIZE size, std::vector<LoggedDraw>* log)
        : RecordingTexture(size.cx, size.cy), m_File(std::move(file)), m_Log(log) {}

    using RecordingTexture::Draw;
    using RecordingTexture::DrawAdd;
    using RecordingTexture::DrawAddTransformed;
    using RecordingTexture::DrawSubTransformed;
    using RecordingTexture::DrawTransformed;
    bool Draw(FloatRect dst, FloatRect src, D3DCOLOR c) override {
        return Log(RecordingTexture::Draw(dst, src, c));
    }
    bool DrawAdd(FloatRect dst, FloatRect src, D3DCOLOR c) override {
        return Log(RecordingTexture::DrawAdd(dst, src, c));
    }
    // Made images take fills and copies without pixels.
    bool Fill(uint32_t) override { return true; }
    bool CopyFromTexture(ITexture*, int, int, int, int, int, int) override { return true; }
    bool DrawTransformed(const D3DMATRIX* m, FloatRect dst, FloatRect src, D3DCOLOR c) override {
        return Log(RecordingTexture::DrawTransformed(m, dst, src, c));
    }
    bool DrawAddTransformed(const D3DMATRIX* m, FloatRect dst, FloatRect src, D3DCOLOR c) override {
        return Log(RecordingTexture::DrawAddTransformed(m, dst, src, c));
    }
    bool DrawSubTransformed(const D3DMATRIX* m, FloatRect dst, FloatRect src, D3DCOLOR c) override {
        return Log(RecordingTexture::DrawSubTransformed(m, dst, src, c));
    }
    const std::string& File() const { return m_File; }

private:
    bool Log(bool result) {
        using TovoGameSDK4th::Base::Graphics::Graphics3D::CD3DDeviceReference;
        auto* device = CD3DDeviceReference::GetDevice();
        const DWORD filter = device != nullptr ? device->GetTextureStageRecord(0, D3DTSS_MAGFILTER) : 0;
        m_Log->push_back(LoggedDraw{m_File, calls.back(), filter});
        return result;
    }
    std::string m_File;
    std::vector<LoggedDraw>* m_Log;
};

// Lends one recording texture per known file, counting references; an
// unknown file does not load.
class RecordingTexturePool : public DuruZudo::ITexturePool {
public:
    void Add(const std::string& file, int width, int height) { m_Sizes[file] = SIZE{width, height}; }

    ITexture* GetTexture(const std::string& file, bool useColorKey, uint32_t colorKey) override {
        lastUseColorKey = useColorKey;
        lastColorKey = colorKey;
        const auto size = m_Sizes.find(file);
        if (size == m_Sizes.end()) return nullptr;
        Entry& entry = m_Entries[file];
        if (entry.texture == nullptr) entry.texture = std::make_unique<LoggingTexture>(file, size->second, &log);
        ++entry.references;
        return entry.texture.get();
    }
    void ReleaseTexture(ITexture* texture) override {
        for (auto it = m_Entries.begin(); it != m_Entries.end(); ++it) {
            if (it->second.texture.get() != texture) continue;
            if (--it->second.references == 0) m_Entries.erase(it);
            return;
        }
    }
    int References(const std::string& file) const {
        const auto it = m_Entries.find(file);
        return it == m_Entries.end() ? 0 : it->second.references;
    }
    // The texture lent for the file, or null.
    LoggingTexture* Texture(const std::string& file) const {
        const auto it = m_Entries.find(file);
        return it == m_Entries.end() ? nullptr : it->second.texture.get();
    }
    // The files in the order they drew since the last call.
    std::vector<std::string> TakeDrawOrder() {
        std::vector<std::string> files;
        for (const LoggedDraw& d : log) files.push_back(d.file);
        log.clear();
        return files;
    }

    std::vector<LoggedDraw> log;
    bool lastUseColorKey = true;
    uint32_t lastColorKey = 0;

private:
    struct Entry {
        std::unique_ptr<LoggingTexture> texture;
        int references = 0;
    };
    std::map<std::string, SIZE> m_Sizes;
    std::map<std::string, Entry> m_Entries;
};

// The images the effect pictures own, as recording textures of known sizes
// drawing into one log: a known file loads, any size can be made (its
// name then is "<made w x h>").
class RecordingImageSource : public DuruZudo::IEffectImageSource {
public:
    void Add(const std::string& file, int width, int height) { m_Sizes[file] = SIZE{width, height}; }
    std::unique_ptr<ITexture> Load(const std::string& file, int format, int pool, bool single) override {
        loads.push_back(Request{file, format, pool, single});
        const auto size = m_Sizes.find(file);
        if (size == m_Sizes.end()) return nullptr;
        return std::make_unique<LoggingTexture>(file, size->second, &log);
    }
    std::unique_ptr<ITexture> Create(int width, int height, int format, int pool, bool single) override {
        const std::string name = "<made " + std::to_string(width) + " x " + std::to_string(height) + ">";
        loads.push_back(Request{name, format, pool, single});
        return std::make_unique<LoggingTexture>(name, SIZE{width, height}, &log);
    }

    struct Request {
        std::string file;
        int format, pool;
        bool single;
    };
    std::vector<Request> loads;
    std::vector<LoggedDraw> log;

private:
    std::map<std::string, SIZE> m_Sizes;
};

// A point as a comparable pair.
inline std::pair<int, int> XY(POINT p) { return {static_cast<int>(p.x), static_cast<int>(p.y)}; }

// Where a matrix takes a point of the picture, rounded to whole pixels.
inline std::pair<int, int> MapPoint(const D3DMATRIX& m, float x, float y) {
    D3DVECTOR v{x, y, 0.0f}, out{};
    TovoGameSDK4th::Base::Math::TransformVector3(&v, &out, &m);
    const auto round = [](float f) { return static_cast<int>(f < 0 ? f - 0.5f : f + 0.5f); };
    return {round(out.x), round(out.y)};
}

// System data with the effects setting given, a recording pool and a
// picture manager over both.
struct PictureStage {
    explicit PictureStage(bool effects = true) {
        config.SetEffect(effects);
        manager = std::make_unique<DuruZudo::CTalkCgImageManager>(&config, &pool);
        manager->SetImageSource(&images);
    }
    DuruZudo::CConfigData config;
    RecordingTexturePool pool;
    RecordingImageSource images;
    std::unique_ptr<DuruZudo::CTalkCgImageManager> manager;
};

}  // namespace gloam::testing
