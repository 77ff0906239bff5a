/*
 * Builds the chat panel hidden, hands its buttons to ChatPhoton and keeps a bounded queue of
 * history rows. Rows can be added while the panel is hidden; the scroll to the newest one then
 * waits for OnEnable. Closing the panel only deactivates it, so the rows are still there when it
 * opens again.
 */
#include "screens/chat/ChatUI.h"

#include "online/ChatPhoton.h"
#include "online/ChatText.h"
#include "platform/Application.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Template.h"
#include "platform/ui/Widgets.h"
#include "screens/audio/SoundController.h"
#include "screens/chat/ChatElement.h"

namespace rv {

ChatUI* ChatUI::Create(GameObject* parent) {
    Clean();
    GameObject* o = Templates::Instantiate(Resource, parent);
    auto* panel = o->GetComponent<ChatUI>();
    if (!panel) {
        // The object is destroyed before the throw, so that no unusable panel stays under the
        // parent.
        GameObject::Destroy(o);
        throw TemplateError(std::string("screen template screens/") + Resource + ".json: not the chat panel");
    }
    // Set here so that callers going through `instance` can add rows before the panel is first
    // shown.
    instance = panel;
    o->SetActive(false);
    return panel;
}

void ChatUI::Toggle() {
    if (IsShown())
        instance->OnBackButtonPressed();
    else
        ShowUI();
}

void ChatUI::Awake() {
    GameObject* o = gameObject();
    // Each number gets an entry, even if its picture is not found, so emoji n stays at index n -
    // 1.
    for (int n = 1; n <= chat::kEmojiCount; ++n)
        Emoji.push_back(FindWidget<Image>(FindNamed(o, "Emoji" + std::to_string(n)), "Picture"));
    InputField = Widget<rv::InputField>("InputField");
    scroll_ = Widget<ScrollRect>("Scroll");
    content_ = Child("Content");
    empty_ = Child("Empty");
}

void ChatUI::OnEnable() {
    ScreenBase::OnEnable();
    // A fresh field each time, ready for typing (the device's own input line stays hidden: the field is
    // on the panel).
    if (InputField) {
        InputField->SetTextWithoutNotify("");
        InputField->ActivateInputField();
    }
    if (!rows_.empty()) scrollTask_ = StartCoroutine(ScrollToEnd(), "chat history scroll");
}

void ChatUI::OnButtonPressed(const std::string& name) {
    ChatPhoton* chat = ChatPhoton::instance;
    if (name == "Close") {
        PlayButtonClick();
        OnBackButtonPressed();
    } else if (name == "Send") {
        // With no ChatPhoton in the scene, the message buttons only make the click sound.
        if (chat)
            chat->OnButtonPressed();
        else
            PlayButtonClick();
    } else if (chat) {
        // A quick message's key, or an emoji's number.
        chat->OnButtonPressed(name);
    } else {
        PlayButtonClick();
    }
}

void ChatUI::OnBackButtonPressed() {
    gameObject()->SetActive(false);
}

ChatElement* ChatUI::AddHistoryRow(const std::string& senderName, const std::string& message) {
    if (!content_) return nullptr;
    // Makes room before adding: at 50 rows the oldest is destroyed and dropped, and the new one
    // brings the count back to 50.
    while (rows_.size() >= MaxHistoryRows) {
        GameObject::Destroy(rows_.front()->gameObject());
        rows_.pop_front();
    }
    GameObject* row = Templates::Instantiate(RowResource, content_);
    auto* element = row->GetComponent<ChatElement>();
    if (!element) {
        GameObject::Destroy(row);
        return nullptr;
    }
    element->SetName(senderName);
    // A result of 0 means the message is not an emoji and is shown as text.
    if (int emoji = chat::EmojiOfMessage(message))
        element->SetSimpleEmoji(std::to_string(emoji));
    else
        element->SetMessage(message);
    rows_.push_back(element);
    if (empty_) empty_->SetActive(false);
    if (gameObject()->activeInHierarchy()) {
        // Replaces a scroll still waiting for its frame, so several rows added in one frame end in
        // a single scroll.
        if (scrollTask_.Running()) StopCoroutine(scrollTask_);
        scrollTask_ = StartCoroutine(ScrollToEnd(), "chat history scroll");
    }
    return element;
}

// After the layout has placed the new row.
Task ChatUI::ScrollToEnd() {
    co_await NextFrame();
    if (scroll_) scroll_->SetVerticalNormalizedPosition(0);
}

}  // namespace rv
