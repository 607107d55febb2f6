// The picture of all 2D drawing: any size held as a grid of power-of-two
// CD3DTexture tiles no larger than the device allows, restored as a whole
// after a device loss.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/graphics/Texture.h"

namespace TovoGameSDK4th::Base::Graphics::Graphics3D {

// The piece lengths one side of length L (> 0) is cut into with the maximum
// M: one power of two when that wastes under 1/16 (or L < 128), else
// decreasing powers of two from below L, the last one at least 32.
std::vector<int> TilePieces(int length, int maximum);

class CTextureMulti : public IImageTexture {
public:
    CTextureMulti() = default;
    ~CTextureMulti() override;

    void Release() override;
    bool IsCreated() override { return !m_Tiles.empty(); }
    int GetFormat() override;
    int GetPool() override;
    SIZE GetTileCount() override { return SIZE{m_Columns, m_Rows}; }
    SIZE GetTileSize(int column, int row) override;
    SIZE GetSize() override { return SIZE{m_Width, m_Height}; }
    SIZE GetTileTextureSize(int column, int row) override;
    SIZE GetTextureSize() override { return SIZE{m_TextureWidth, m_TextureHeight}; }
    CD3DTexture* GetTile(int column, int row) override;
    void SaveAndRelease() override;
    void Restore() override;
    void OnLostDevice() override;
    void OnResetDevice() override;
    void OnDestroyDevice() override { Release(); }

    // A refused A8R8G8B8 or X8R8G8B8 picture is made again in A4R4G4B4.
    bool Create(int width, int height, int format, int pool, bool renderTarget) override;
    // Each tile gets its part of the picture, transparent black beyond it,
    // with the last column and row repeated once past the picture's edge.
    bool CreateFromImage(Graphics2D::IImageFile* image, int format, int pool, bool useColorKey) override;
    bool Load(const std::string& fileName, int format, int pool, bool useColorKey) override;

private:
    struct Layout {
        std::vector<int> columns, rows;
        bool square = false;
    };
    struct Record {
        bool savedOnDeviceLoss = false, savedByOwner = false;
        std::string fileName;
        int width = 0, height = 0, format = 0, pool = 0;
        bool colorKey = false, autoRestore = false;
    };
    bool _MakeLayout(int width, int height, Layout* layout);
    // make(tile, x, y, piece width, piece height) for every tile; on a
    // failure everything is released.
    template <class F>
    bool _MakeTiles(const Layout& layout, F make);
    void _Finish(const Layout& layout, int width, int height);
    Record _Record(bool onLoss);
    void _Recreate(const Record& record);

    std::vector<std::unique_ptr<CD3DTexture>> m_Tiles;
    int m_Columns = 0, m_Rows = 0;
    int m_Width = 0, m_Height = 0;
    int m_TextureWidth = 0, m_TextureHeight = 0;
    std::string m_FileName;
    bool m_ColorKeyFlag = false;
    Record m_Record;
};

}  // namespace TovoGameSDK4th::Base::Graphics::Graphics3D
