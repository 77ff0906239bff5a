// A picture of the user's own as the profile picture (screen resource "CropImagePopUp"): the picture
// chosen in the gallery is shown behind a square frame, the user moves and zooms it, and "Crop" makes the
// square inside the frame the profile picture and uploads it. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/Task.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Screen.h"

namespace rv {

class GalleryPick;
class Image;
class Sprite;
struct Bitmap;

// Moving and zooming the picture inside the frame: one finger (or the mouse) pans, two fingers pinch, the
// wheel zooms. The picture always covers the frame. Lives on the picture; positions are canvas units, the
// picture's position is its offset from the frame's centre.
class CropImage : public Component, public IPointerDownHandler, public IScrollHandler {
public:
    static constexpr float FrameSide = 350;
    static constexpr float HalfFrame = FrameSide / 2;
    // The canvas is taken as a screen of this many dots per inch for the pinch's speed.
    static constexpr float Dpi = 96;

    std::optional<Vec2> firstTouch, secondTouch;
    bool zooming = false, panning = false, reset = false;
    float prevDist = 0;
    // The picture's width / height.
    float ratio = 1.7f;

    // One frame of the fingers on the screen.
    void Step(const std::vector<Vec2>& touches);
    // A new width (the height follows the ratio), at least covering the frame; a picture that no longer
    // covers it moves to the frame corner nearest to its own.
    void Resize(float width);
    Vec2 offset() const;
    Vec2 size() const;

    void Update() override;
    void OnPointerDown(const PointerEventData& e) override;
    void OnScroll(Vec2 wheel) override;

private:
    void MoveBy(Vec2 delta);
    bool mouseDown_ = false;
};

class CropImageUI : public Screen<CropImageUI> {
public:
    static constexpr const char* Resource = "CropImagePopUp";
    CropImageUI() { registersForBack = true; }

    Image* dpImage = nullptr;
    std::shared_ptr<const Sprite> dpSprite;
    float ratio1 = 1.7f;
    bool isCrop = false;

    void Awake() override;
    // Asks the gallery for a picture; nothing chosen goes back to the picture choice.
    void OpenGallery();
    // Shows a decoded picture in the frame (half the screen wide, or more so that it covers the frame).
    void ShowPicture(std::shared_ptr<Bitmap> bitmap);
    bool HasPicture() const { return source_ != nullptr; }
    // The square inside the frame, at the frame's size in pixels.
    std::shared_ptr<Bitmap> CroppedSquare() const;

    void OnButtonPressed(const std::string& buttonName) override;
    void OnBackButtonPressed() override;

private:
    Task WaitForPick(std::shared_ptr<GalleryPick> pick);
    void Crop();
    void Cancel();
    std::shared_ptr<Bitmap> source_;
};

}  // namespace rv
