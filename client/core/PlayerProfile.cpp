/*
 * Drives one seat's panel: name, icon, suit, chip, glow, log line and chat bubbles. Widgets may be
 * missing, and the remembered state is then still updated. One bubble shows at a time: a message
 * arriving meanwhile goes into messageList, and WatchQueue feeds it back through ShowMessage or
 * SetEmojiAndShow after BubbleTask has cleared isMessageShow. Start or SetChipStatus must have
 * created the list before anything is queued.
 */
#include "core/PlayerProfile.h"

#include <charconv>

#include "core/Hooks.h"
#include "platform/Application.h"
#include "platform/Log.h"
#include "platform/ui/Graphic.h"

namespace rv {

// An empty list gives the same result as an empty message, so callers test IsMessageListEmpty
// first.
std::string MessageList::Pop() {
    if (messages.empty()) return {};
    std::string first = std::move(messages.front());
    messages.pop_front();
    return first;
}

void PlayerProfile::Start() {
    if (suit) suitPosition = suit->gameObject()->localPosition();
    // Only the first Start makes the list; a repeated one keeps the messages that wait.
    if (!started_) messageList = std::make_unique<MessageList>();
    started_ = true;
}

// Looks the id up on each call, so the text follows the language table in use at that moment.
std::string PlayerProfile::LogText() const {
    if (logTid.empty()) return logExtra;
    return texts->Text(logTid) + logExtra;
}

void PlayerProfile::SetLog(const std::string& tid, const std::string& extra) {
    logTid = tid;
    logExtra = extra;
    if (log) log->SetText(LogText());
}

void PlayerProfile::SetGlowStatus(bool isActive) {
    glowActive_ = isActive;
    if (glow && glow->activeSelf() != isActive) glow->SetActive(isActive);
}

// ShowSuit reads chipActive_ when it places the suit, so set the chip first; a change here does
// not move a suit already shown.
void PlayerProfile::SetChipStatus(bool isActive) {
    chipActive_ = isActive;
    if (chip && chip->activeSelf() != isActive) chip->SetActive(isActive);
    // Messages still waiting belong to the deal that ends here.
    messageList = std::make_unique<MessageList>();
}

void PlayerProfile::ShowSuit(const SpritePtr& sprite) {
    suitShown_ = true;
    suitSprite_ = sprite;
    if (!suit) return;
    suit->SetSprite(sprite);
    suit->gameObject()->SetActive(true);
    // On a seat that is not the dealer the suit takes the chip's place.
    if (chipActive_ || !chip) {
        suit->gameObject()->SetLocalPosition(suitPosition);
    } else {
        suit->gameObject()->SetLocalPosition(chip->localPosition());
    }
}

void PlayerProfile::HideSuit() {
    suitShown_ = false;
    if (suit) suit->gameObject()->SetActive(false);
}

void PlayerProfile::SetName(const std::string& playerName) {
    if (name) name->SetText(playerName);
}

void PlayerProfile::SetIcon(const SpritePtr& playerIcon) {
    if (icon) icon->SetSprite(playerIcon);
}

// Upper bounds are inclusive except the first: 49.9 is red, 50 and 70 are orange, 95 is yellow and
// 95.1 is green.
Color PlayerProfile::FinishRateColor(float percent) {
    if (percent < 50) return {1, 0, 0, 1};
    if (percent <= 70) return {1, 0.5f, 0, 1};
    if (percent <= 95) return {1, 0.92156863f, 0.015686275f, 1};
    return {0, 1, 0, 1};
}

void PlayerProfile::SetProfileInfo(std::shared_ptr<ProfileInfo> info) {
    profileInfo = std::move(info);
    // A null profile leaves the old name and colour in place but still goes to the icon hook.
    if (profileInfo) {
        SetName(profileInfo->userName);
        stateColor_ = FinishRateColor(profileInfo->finishedGamesPercentage);
        if (state) state->SetColor(stateColor_);
    }
    profiles->AssignProfileIcon(profileInfo, icon);
}

void PlayerProfile::ShowOpponentProfile() {
    profiles->ShowOpponentProfile(profileInfo);
}

void PlayerProfile::ShowUserProfile() {
    profiles->ShowUserProfile();
}

void PlayerProfile::ShowMessage(const std::string& message) {
    if (isMessageShow) {
        Queue(message);
        return;
    }
    if (TextMessage)
        if (GameObject* first = TextMessage->child(0))
            if (auto* label = first->GetComponent<Label>()) label->SetText(message);
    PlayBubble(TextMessage, message);
}

void PlayerProfile::SetEmojiAndShow(int type) {
    if (isMessageShow) {
        // The list holds only strings, so emoji 3 waits as "3" and ReadEmojiNumber turns it back.
        Queue(std::to_string(type));
        return;
    }
    if (EmojiMessage)
        if (GameObject* first = EmojiMessage->child(0))
            if (auto* picture = first->GetComponent<Image>()) picture->SetSprite(art->EmojiSprite(type));
    PlayBubble(EmojiMessage, std::to_string(type));
}

void PlayerProfile::PlayBubble(GameObject* bubble, std::string shown) {
    if (bubble) bubble->SetActive(true);
    sound->PlayChatNotificationSound();
    bubble_ = std::move(shown);
    // Set before the coroutine starts, so whatever arrives from now on is queued.
    isMessageShow = true;
    StartCoroutine(BubbleTask(bubble), "chat bubble");
}

Task PlayerProfile::BubbleTask(GameObject* bubble) {
    co_await WaitForSeconds(kBubbleSeconds);
    isMessageShow = false;
    // WatchQueue compares against this frame: a bubble that ends in frame 100 lets the next one
    // appear in frame 101 at the earliest.
    freedInFrame_ = Time::frameCount();
    bubble_.clear();
    if (bubble) bubble->SetActive(false);
}

// Accepts a text only if all of it is a number from 1 to 8: "8" passes, while "3a", "0", "9" and
// an empty text fail. `number` is left untouched on failure.
bool PlayerProfile::ReadEmojiNumber(const std::string& text, int& number) {
    int n = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return false;
    if (n < 1 || n > 8) return false;
    number = n;
    return true;
}

void PlayerProfile::Queue(const std::string& message) {
    messageList->Push(message);
    // At most one watcher runs; it ends when the list is empty, and the next queued message starts
    // another.
    if (!queueWatch_.Running()) queueWatch_ = StartCoroutine(WatchQueue(), "message queue");
}

// Every frame while messages wait: once no bubble is on screen (from the frame after the last one went),
// the first waiting message is shown. A task rather than a per-frame update, so that idle panels cost the
// frame loop nothing.
Task PlayerProfile::WatchQueue() {
    while (messageList && !messageList->IsMessageListEmpty()) {
        co_await NextFrame();
        if (isMessageShow || Time::frameCount() <= freedInFrame_) continue;
        // SetChipStatus may have swapped in an empty list while this task was suspended, so the
        // loop's test is repeated before Pop.
        if (!messageList || messageList->IsMessageListEmpty()) break;
        std::string next = messageList->Pop();
        int emoji = 0;
        // Either branch sets isMessageShow again, so the loop then waits for that bubble to end
        // before taking another message.
        if (ReadEmojiNumber(next, emoji)) {
            SetEmojiAndShow(emoji);
        } else {
            ShowMessage(next);
        }
    }
}

}  // namespace rv
