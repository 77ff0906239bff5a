/*
 * Lets the player fit a picture of their own behind a square frame and turns the visible square
 * into the profile picture. OpenGallery starts a coroutine that waits for the pick and decodes the
 * file, and ShowPicture then puts a CropImage component on the picture. From there the picture's
 * rect is the shared state: gestures change its position and size, and CroppedSquare reads both to
 * find the matching pixels in source_. Crop stores the result in the own profile and returns to
 * it, while a cancelled or failed pick returns to the picture choice.
 */
#include "screens/profile/CropImageUI.h"

#include <algorithm>
#include <cmath>

#include "platform/Gallery.h"
#include "platform/Input.h"
#include "platform/Log.h"
#include "platform/Resources.h"
#include "platform/ui/Graphic.h"
#include "screens/audio/SoundController.h"
#include "screens/common/UiCommon.h"
#include "screens/profile/ChoosePictureUI.h"
#include "screens/profile/MyProfileUI.h"
#include "services/Api.h"
#include "services/Global.h"

namespace rv {

// ---- moving and zooming --------------------------------------------------------------------------------

Vec2 CropImage::offset() const {
    return rect().anchoredPosition;
}

Vec2 CropImage::size() const {
    return rect().sizeDelta;
}

void CropImage::MoveBy(Vec2 delta) {
    Vec2 o = offset(), s = size();
    // Each axis on its own, and only as far as the picture still covers the frame on it.
    float nx = o.x + delta.x, ny = o.y + delta.y;
    // A step past the limit is dropped, not shortened. A picture 640 wide may be at most (640 -
    // 350) / 2 = 145 off centre, so from 140 a step of 10 leaves x at 140 while y can still move.
    if (std::fabs(nx) <= (s.x - FrameSide) / 2) o.x = nx;
    if (std::fabs(ny) <= (s.y - FrameSide) / 2) o.y = ny;
    rect().anchoredPosition = o;
    GameObject::MarkDirty();
}

void CropImage::Resize(float width) {
    // The ratio must be above zero. WaitForPick ensures this by refusing bitmaps without width or
    // height.
    float w = width, h = width / ratio;
    float smaller = std::min(w, h);
    // Both sides grow by the same factor, which keeps the ratio. A width of 640 at ratio 4 gives a
    // height of 160, so both are multiplied by 2.1875 to 1400 by 350.
    if (smaller < FrameSide) {
        w *= FrameSide / smaller;
        h *= FrameSide / smaller;
    }
    rect().sizeDelta = {w, h};
    Vec2 o = offset();
    // The small tolerance absorbs rounding: a side just scaled to 350 may come out a hair short,
    // and a centred picture would otherwise count as not covering.
    bool coversX = std::fabs(o.x) <= (w - FrameSide) / 2 + 0.01f;
    bool coversY = std::fabs(o.y) <= (h - FrameSide) / 2 + 0.01f;
    if (!coversX || !coversY) {
        // The picture's corners and the frame's, top-left, top-right, bottom-right, bottom-left: the
        // nearest pair is made to meet (ties go to the earlier pair).
        const Vec2 corner[4] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
        int best = 0;
        float bestDist = 0;
        for (int i = 0; i < 4; ++i) {
            Vec2 pic{o.x + corner[i].x * w / 2, o.y + corner[i].y * h / 2};
            Vec2 frame{corner[i].x * HalfFrame, corner[i].y * HalfFrame};
            float d = std::hypot(pic.x - frame.x, pic.y - frame.y);
            if (i == 0 || d < bestDist) {
                best = i;
                bestDist = d;
            }
        }
        // Both axes move, even if only one left a gap. At 400 by 400 and offset (40, 0) the limit
        // is 25; the top-left corners are nearest, so the offset becomes (25, -25) and those
        // corners meet.
        o = {corner[best].x * (HalfFrame - w / 2), corner[best].y * (HalfFrame - h / 2)};
        rect().anchoredPosition = o;
    }
    GameObject::MarkDirty();
}

void CropImage::Step(const std::vector<Vec2>& touches) {
    // A second finger turns a running pan into a pinch. Further fingers are ignored, as only the
    // first two are read.
    if (touches.size() >= 2 && !zooming && !reset) {
        firstTouch = touches[0];
        secondTouch = touches[1];
        prevDist = std::hypot(touches[0].x - touches[1].x, touches[0].y - touches[1].y);
        zooming = true;
        panning = false;
    } else if (touches.size() == 1) {
        if (zooming) {
            // A pinch ended with one finger left: no panning until every finger is lifted.
            zooming = false;
            reset = true;
        } else if (!secondTouch && !reset) {
            panning = true;
            if (!firstTouch) firstTouch = touches[0];
        }
    } else if (touches.empty()) {
        // Lifting every finger is the only way out of reset, and it also forgets the stored
        // touches so that the next pan starts at its own point.
        reset = zooming = panning = false;
        firstTouch.reset();
        secondTouch.reset();
    }

    if (panning && touches.size() == 1 && firstTouch) {
        Vec2 delta{touches[0].x - firstTouch->x, touches[0].y - firstTouch->y};
        if (delta.x != 0 || delta.y != 0) MoveBy(delta);
        // Moves on even when MoveBy refused the step, so each delta covers one frame and the
        // picture does not jump later to catch up.
        firstTouch = touches[0];
    }
    if (zooming && touches.size() >= 2) {
        float dist = std::hypot(touches[0].x - touches[1].x, touches[0].y - touches[1].y);
        // Fingers moving 48 units apart widen the picture by 48 / 96 * 150 = 75. In the frame the
        // pinch starts the distances are equal and nothing changes.
        if (dist != prevDist) Resize(size().x + (dist - prevDist) / Dpi * 150);
        prevDist = dist;
    }
}

void CropImage::OnPointerDown(const PointerEventData&) {
    mouseDown_ = true;
}

void CropImage::OnScroll(Vec2 wheel) {
    // Each notch multiplies the width, so one up and one down cancel out unless the minimum size
    // steps in: 640 becomes 704 and then 640 again.
    if (wheel.y != 0) Resize(size().x * std::pow(1.1f, wheel.y));
}

// Fingers when the screen reports them; otherwise the mouse, held down after a press on the picture, is one
// finger.
void CropImage::Update() {
    std::vector<Vec2> touches = Input::Touches();
    // Cleared before it is used, so releasing the mouse gives Step an empty list and ends the pan.
    if (!Input::PointerHeld()) mouseDown_ = false;
    if (touches.empty() && mouseDown_) touches.push_back(Input::PointerPosition());
    Step(touches);
}

// ---- the screen ----------------------------------------------------------------------------------------

void CropImageUI::Awake() {
    // (A phone asks for the permission to read its storage here; a desktop has nothing to ask.)
    dpImage = Widget<Image>("Picture");
}

void CropImageUI::OpenGallery() {
    ratio1 = 1.7f;
    StartCoroutine(WaitForPick(Gallery::PickImage(ui::T("TID_ChoosePictureTitle"))), "Gallery");
}

Task CropImageUI::WaitForPick(std::shared_ptr<GalleryPick> pick) {
    // Poll moves the pick along and is called about ten times a second; once it leaves Choosing,
    // state() is enough to read the outcome.
    while (pick->Poll() == GalleryPick::State::Choosing)
        co_await WaitForSeconds(0.1);
    if (pick->state() != GalleryPick::State::Chosen) {
        Cancel();
        co_return;
    }
    auto bmp = ImageCodec::LoadFile(pick->path());
    if (!bmp || bmp->width <= 0 || bmp->height <= 0) {
        Log::Errorf("[CropImage] not a picture the game can open: ", pick->path());
        // The picture choice is brought back first and the message is shown after it.
        Cancel();
        Api::ShowMessage(ui::T("TID_PictureNotLoaded"));
        co_return;
    }
    ShowPicture(std::move(bmp));
}

void CropImageUI::ShowPicture(std::shared_ptr<Bitmap> bitmap) {
    source_ = std::move(bitmap);
    if (!dpImage) return;
    dpImage->SetSprite(std::make_shared<Sprite>("CropSource", source_));
    dpImage->SetColor(Color::White());  // clear until a picture is there
    ratio1 = float(source_->width) / float(source_->height);
    auto* crop = dpImage->gameObject()->GetComponent<CropImage>();
    // Added once and reused if another picture is shown later.
    if (!crop) crop = dpImage->gameObject()->AddComponent<CropImage>();
    crop->ratio = ratio1;
    // Ratio and position must be set before Resize, which derives the height from the one and
    // checks the cover against the other.
    dpImage->rect().anchoredPosition = {0, 0};
    // Half the screen wide; a picture that would then not cover the frame is made larger.
    crop->Resize(World::Current() ? World::Current()->CanvasSize().x / 2 : 640.f);
}

std::shared_ptr<Bitmap> CropImageUI::CroppedSquare() const {
    if (!source_ || !dpImage) return nullptr;
    const Vec2 o = dpImage->rect().anchoredPosition, s = dpImage->rect().sizeDelta;
    // One scale serves both axes because Resize keeps the ratio. A source 1280 wide shown at 640
    // gives 2.
    const float scale = float(source_->width) / s.x;  // source pixels per canvas unit
    const float x0 = (-CropImage::HalfFrame - (o.x - s.x / 2)) * scale;
    // Canvas y grows upwards while bitmap rows count from the top, hence the distance is measured
    // down from the picture's upper edge. For 1280 by 960 shown centred at 640 by 480, x0 is 290,
    // y0 is 130 and side is 700.
    const float y0 = ((o.y + s.y / 2) - CropImage::HalfFrame) * scale;
    const float side = CropImage::FrameSide * scale;
    const int n = int(CropImage::FrameSide);
    // Each pixel of the square averages a few samples of the part of the picture it covers.
    const int k = std::clamp(int(std::lround(side / float(n))), 1, 4);
    auto out = std::make_shared<Bitmap>(n, n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            float sum[4] = {0, 0, 0, 0};
            for (int sy = 0; sy < k; ++sy)
                for (int sx = 0; sx < k; ++sx) {
                    float fx = x0 + (float(x) + (float(sx) + 0.5f) / float(k)) * side / float(n);
                    float fy = y0 + (float(y) + (float(sy) + 0.5f) / float(k)) * side / float(n);
                    // Rounding, or the tolerance in Resize, can put a sample just outside the
                    // bitmap.
                    int px = std::clamp(int(fx), 0, source_->width - 1);
                    int py = std::clamp(int(fy), 0, source_->height - 1);
                    uint32_t p = source_->at(px, py);
                    // Each byte is averaged by itself and put back at the same shift, so the order
                    // of the colour channels does not matter here.
                    for (int c = 0; c < 4; ++c)
                        sum[c] += float((p >> (8 * c)) & 0xFF);
                }
            uint32_t q = 0;
            for (int c = 0; c < 4; ++c)
                q |= uint32_t(std::lround(sum[c] / float(k * k))) << (8 * c);
            out->at(x, y) = q;
        }
    return out;
}

void CropImageUI::Crop() {
    auto square = CroppedSquare();
    // Without a picture the button does nothing and the screen stays open.
    if (!square) return;
    isCrop = true;
    dpSprite = std::make_shared<Sprite>("OwnPicture", square);
    const ProfilePtr& me = Global::MyProfile;
    me->picture = dpSprite;
    // The index 3 sets this picture apart from the avatars, which use 1 and 2.
    me->pictureIndex = 3;
    if (Global::Instance) Global::Instance->CallUpdateProfileEvent(me, false);
    MyProfileUI::Refresh();
    MyProfileUI::ShowUI();
    // The picture choice was left open beneath this screen and has to go too.
    ChooseProfilePicUI::Clean();
    Close();
}

void CropImageUI::Cancel() {
    ChooseProfilePicUI::ShowUI();
    Close();
}

void CropImageUI::OnButtonPressed(const std::string& name) {
    PlayButtonClick();
    if (name == "Crop")
        Crop();
    else if (name == "Cancel")
        Cancel();
}

void CropImageUI::OnBackButtonPressed() {
    Cancel();
}

}  // namespace rv
