#pragma once
// Draws the image level of each drawn object into the head the scene pass has
// bound: the image document's prepared picture becomes a texture of the
// renderer's device (made once per preparation of the document, on the
// graphics list) and is drawn as a textured, alpha-blended quad centred in
// the scene viewport with the image's aspect ratio. Runs on the render thread
// only (inside the renderer's EvRenderScene).

#include <QImage>
#include <QMatrix4x4>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class TQMX_D3D_Renderer;
class TImageDatei;

struct TMirevoSceneImageItem {
    TImageDatei* Image = nullptr;
    // The aspect ratio of the world the image is placed in (width / height).
    float WorldAspectRatio = 16.0f / 9.0f;
    // The object's world matrix (the picture lies in its z = 0 plane, one
    // unit high, seen by the default camera: the viewport's height).
    QMatrix4x4 World;
};

class TMirevoSceneImageDrawer {
public:
    TMirevoSceneImageDrawer();
    ~TMirevoSceneImageDrawer();
    TMirevoSceneImageDrawer(const TMirevoSceneImageDrawer&) = delete;
    TMirevoSceneImageDrawer& operator=(const TMirevoSceneImageDrawer&) = delete;

    // Draws Items in their order; an item whose picture cannot be made is
    // left out. Answers how many were drawn.
    int Draw(TQMX_D3D_Renderer& Renderer, const std::vector<TMirevoSceneImageItem>& Items);
    // The textures of documents not drawn in the last call are handed to the
    // renderer's deferred releaser; Keep: the documents still alive.
    void DropTexturesExcept(TQMX_D3D_Renderer& Renderer, const std::vector<TImageDatei*>& Keep);
    // Everything goes (a new device, or the manager ends).
    void Release(TQMX_D3D_Renderer* Renderer);
    int TextureCount() const { return int(FTextures.size()); }

private:
    struct TObjects;
    struct TTexture;
    std::unique_ptr<TObjects> FObjects;
    std::map<TImageDatei*, std::unique_ptr<TTexture>> FTextures;
};

// The clip-space rectangle (left, top, right, bottom; y up) of a picture of
// ImageAspect centred in a viewport of WorldAspect: the picture fills the
// viewport's width or height.
void MirevoImageQuadRect(float ImageAspect, float WorldAspect, float Rect[4]);
// The clip-space corners (top left, top right, bottom left, bottom right;
// x, y each) of that picture placed by World.
void MirevoImageQuadCorners(float ImageAspect, float WorldAspect, const QMatrix4x4& World, float Corners[8]);
