// A row of the chat panel's history list (screen resource "ChatElement"): the sender's name in the colour
// of the sender's side of the table, then the message or an emoji. The local user's own rows go to the
// server's history of the table. Main thread only.
#pragma once

#include <string>

#include "platform/GameObject.h"

namespace rv {

class Image;
class Label;

class ChatElement : public Component {
public:
    // The width the images' place is measured from, and the room beside the text.
    static constexpr float RowWidth = 552;
    static constexpr float RowPadding = 14;

    Label* messageText = nullptr;  // the row's text
    Label* nameText = nullptr;     // the sender's name
    Image* crownImage = nullptr;
    Image* angleImage = nullptr;
    Image* simpleEmoji = nullptr;
    GameObject* imagePos = nullptr;  // where the images sit, after the text

    void Awake() override;
    // Starts the row with the name, coloured by the sender's table position: white for the local user's
    // side (positions 0 and 2), orange for the other side, green for a name no seat has.
    void SetName(const std::string& name);
    // Appends a text (a few known texts shown in the current language) and saves the row ("C").
    void SetMessage(const std::string& msg);
    // Shows emoji `type` ("1" to "8") and saves the row as "~" and the number ("E").
    void SetSimpleEmoji(const std::string& type);

    // The colour of a name at a table position (-1: no seat).
    static std::string NameColor(int position);
    // What the row was saved as, and its type; empty before.
    const std::string& saved() const { return saved_; }
    const std::string& savedType() const { return savedType_; }

private:
    void Bind();
    void ShowImages(bool emoji);
    void FitHeight();
    void Save(const std::string& message, const char* type);
    bool bound_ = false;
    std::string name_;
    std::string saved_, savedType_;
};

}  // namespace rv
