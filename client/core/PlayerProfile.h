// The seat panel: name, picture, finishing-rate mark, dealer chip, turn glow, named trump, the one log line
// of what the seat did last, and the chat bubbles shown one at a time. Every part is optional (a headless
// table has none); the panel keeps its state as data either way. Main thread only.
#pragma once

#include <deque>
#include <memory>
#include <string>

#include "core/Hook.h"
#include "core/ProfileInfo.h"
#include "platform/GameObject.h"
#include "platform/Math.h"
#include "platform/ui/Graphic.h"

namespace rv {

class ArtHooks;
class Image;
class Label;
class ProfileHooks;
class SoundHooks;
class TextHooks;

// Messages waiting for the bubble, first in, first out.
class MessageList {
public:
    void Push(const std::string& message) { messages.push_back(message); }
    // The first entry, removed; the empty string when the list is empty.
    std::string Pop();
    bool IsMessageListEmpty() const { return messages.empty(); }

    std::deque<std::string> messages;
};

class PlayerProfile : public Component {
public:
    static constexpr double kBubbleSeconds = 4;

    GameObject* chip = nullptr;
    GameObject* glow = nullptr;
    Label* log = nullptr;
    Image* suit = nullptr;
    Vec2 suitPosition;
    Label* name = nullptr;
    Image* icon = nullptr;
    Image* state = nullptr;
    GameObject* EmojiMessage = nullptr;  // first child: the emoji picture
    GameObject* TextMessage = nullptr;   // first child: the text label
    std::shared_ptr<ProfileInfo> profileInfo;
    std::string logTid;
    std::string logExtra;
    bool isMessageShow = false;
    std::unique_ptr<MessageList> messageList = std::make_unique<MessageList>();
    // Installed by the scene: the log line's texts, the emoji pictures, the bubble's sound, and the
    // profiles behind the picture and a tap on the panel.
    Hook<TextHooks> texts;
    Hook<ArtHooks> art;
    Hook<SoundHooks> sound;
    Hook<ProfileHooks> profiles;

    const std::string& LogTid() const { return logTid; }
    const std::string& LogExtra() const { return logExtra; }
    // The log line as shown: the text of the id followed by the suffix.
    std::string LogText() const;
    bool glowActive() const { return glowActive_; }
    bool chipActive() const { return chipActive_; }
    bool suitShown() const { return suitShown_; }
    const SpritePtr& suitSprite() const { return suitSprite_; }
    Color stateColor() const { return stateColor_; }
    // The text or emoji number shown in the bubble now (empty when none).
    const std::string& bubble() const { return bubble_; }

    void Start() override;

    void SetLog(const std::string& tid, const std::string& extra = {});
    void SetGlowStatus(bool isActive);
    void SetChipStatus(bool isActive);
    void ShowSuit(const SpritePtr& sprite);
    void HideSuit();
    void SetName(const std::string& playerName);
    void SetIcon(const SpritePtr& playerIcon);
    void SetProfileInfo(std::shared_ptr<ProfileInfo> info);
    void ShowOpponentProfile();
    void ShowUserProfile();
    void ShowMessage(const std::string& message);
    void SetEmojiAndShow(int type);

    // The finishing-rate mark's colour for a rate in per cent.
    static Color FinishRateColor(float percent);

private:
    void PlayBubble(GameObject* bubble, std::string shown);
    Task BubbleTask(GameObject* bubble);
    void Queue(const std::string& message);
    Task WatchQueue();
    static bool ReadEmojiNumber(const std::string& text, int& number);

    bool glowActive_ = false;
    bool chipActive_ = false;
    bool suitShown_ = false;
    SpritePtr suitSprite_;
    Color stateColor_ = Color::White();
    std::string bubble_;
    bool started_ = false;
    uint64_t freedInFrame_ = 0;  // the frame in which the last bubble went away
    TaskHandle queueWatch_;
};

}  // namespace rv
