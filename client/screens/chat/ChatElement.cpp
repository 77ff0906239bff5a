/*
 * Fills one row of the chat history. SetName starts the text label with the coloured sender
 * prefix, then SetMessage appends to that label or SetSimpleEmoji shows a picture. SetName has to
 * come first: SetMessage keeps whatever the label already holds, and Save compares the name stored
 * there with the local user's. Save remembers the content of the row and passes the local user's
 * own on to ChatPhoton.
 */
#include "screens/chat/ChatElement.h"

#include <utility>

#include "online/ChatPhoton.h"
#include "online/ChatText.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Template.h"
#include "platform/ui/Widgets.h"
#include "screens/chat/ChatUI.h"
#include "services/Global.h"

namespace rv {

void ChatElement::Awake() {
    Bind();
}

// The row may be filled before its first frame (a hidden panel's history), so it binds on first use too.
void ChatElement::Bind() {
    if (bound_) return;
    bound_ = true;
    GameObject* o = gameObject();
    messageText = FindWidget<Label>(o, "Message");
    nameText = FindWidget<Label>(o, "Name");
    imagePos = FindNamed(o, "Images");
    crownImage = FindWidget<Image>(o, "Crown");
    angleImage = FindWidget<Image>(o, "Angle");
    simpleEmoji = FindWidget<Image>(o, "Emoji");
}

std::string ChatElement::NameColor(int position) {
    if (position == 0 || position == 2) return "#FFFFFFFF";
    if (position == 1 || position == 3) return "#FFAE00FF";
    return "green";
}

void ChatElement::SetName(const std::string& name) {
    Bind();
    name_ = name;
    // Without a ChatPhoton the position is -1, so the name turns green like that of a sender with
    // no seat.
    int position = ChatPhoton::instance ? ChatPhoton::instance->PositionOf(name) : -1;
    if (nameText) nameText->SetText(name);
    if (!messageText) return;
    messageText->SetText("<color=" + NameColor(position) + ">" + name + ":</color> ");
    // Measured before any message is appended, so the place depends on the prefix alone: a prefix
    // 100 wide gives 100 - 552 + 30 = -422.
    if (imagePos) imagePos->rect().anchoredPosition.x = messageText->PreferredSize(0).x - RowWidth + 30;
    FitHeight();
}

void ChatElement::SetMessage(const std::string& msg) {
    Bind();
    // Texts of the game's earlier quick messages, which older games still send.
    static constexpr std::pair<const char*, const char*> kKnown[] = {
        {"Good game!", "TID_Sorry"},    {"Ouch..", "TID_Ouch"},      {"Thanks!", "TID_Thanks"},
        {"Good Hand!", "TID_GoodHand"}, {"Come On..", "TID_ComeOn"}, {"Good Luck!", "TID_GoodLuck"},
    };
    // The match is exact: "Thanks!" becomes the text of TID_Thanks, while "thanks!" stays as it
    // came. The result is both shown and saved.
    std::string text = msg;
    for (const auto& [known, tid] : kKnown)
        if (msg == known) text = Global::Text(tid);
    ShowImages(false);
    if (messageText) messageText->SetText(messageText->text() + text);
    Save(text, "C");
    FitHeight();
}

void ChatElement::SetSimpleEmoji(const std::string& type) {
    Bind();
    int n = chat::EmojiNumber(type);
    // An unknown type leaves the row with its name only and saves nothing.
    if (!n) return;
    if (simpleEmoji) {
        ChatUI* panel = ChatUI::instance;
        if (panel && size_t(n) <= panel->Emoji.size() && panel->Emoji[size_t(n - 1)])
            simpleEmoji->SetSprite(panel->Emoji[size_t(n - 1)]->sprite);
    }
    // Must come before FitHeight, which counts the picture's height only while the picture is
    // active.
    ShowImages(true);
    Save(chat::EmojiMessage(n), "E");
    FitHeight();
}

void ChatElement::ShowImages(bool emoji) {
    if (crownImage) crownImage->gameObject()->SetActive(false);
    if (angleImage) angleImage->gameObject()->SetActive(false);
    if (simpleEmoji) simpleEmoji->gameObject()->SetActive(emoji);
}

// The text's height (wrapped to the row) sets the label's height and the row's.
void ChatElement::FitHeight() {
    if (!messageText) return;
    GameObject* label = messageText->gameObject();
    float h = messageText->PreferredSize(RowWidth - 8).y;
    label->rect().sizeDelta.y = h + 1;
    auto* row = gameObject()->GetComponent<LayoutElement>();
    if (!row) row = gameObject()->AddComponent<LayoutElement>();
    bool emoji = simpleEmoji && simpleEmoji->gameObject()->activeSelf();
    // The taller of text and emoji decides: text 40 high beside an emoji 60 high gives 60 + 14 =
    // 74.
    row->minHeight = std::max(h, emoji ? simpleEmoji->gameObject()->rect().sizeDelta.y : 0.f) + RowPadding;
    GameObject::MarkDirty();
}

void ChatElement::Save(const std::string& message, const char* type) {
    saved_ = message;
    savedType_ = type;
    // Rows of other senders stop here, but saved() still reports them because the fields are set
    // first.
    if (message.empty() || !Global::MyProfile || name_ != Global::MyProfile->userName) return;
    if (ChatPhoton::instance) ChatPhoton::instance->CallSaveChatHistoryEvent(message, type);
}

}  // namespace rv
