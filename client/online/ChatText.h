// The texts of the table chat: the "Msg" of a channel message (the sender's user name, a colon, the text),
// free text made safe to send and to show, the quick messages and their text ids, the eight emoji, and the
// messages' ids. Plain functions on strings; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace rv::chat {

// Free text is cut to this many characters (code points) before it is sent and again before it is shown.
constexpr size_t kMaxTextChars = 80;
// Emoji are numbered 1 to this.
constexpr int kEmojiCount = 8;

// The text without control characters (C0, DEL, C1, the line and paragraph separators) and without bytes
// that are not UTF-8, with the blanks at both ends dropped, cut to `maxChars` characters.
std::string CleanText(std::string_view text, size_t maxChars = kMaxTextChars);
// Empty, or only blanks.
bool IsBlank(std::string_view text);

// "Msg" of a channel message: `userName` ":" `text`.
std::string MakeMsg(const std::string& userName, const std::string& text);
// The text of a "Msg": everything after its first colon (the text may hold colons of its own); none
// without a colon. User names hold no colon, so the first one ends the name.
std::optional<std::string> TextOfMsg(const std::string& msg);

// 1 to 8 when `text` is an emoji as it travels ("~" and the number), else 0.
int EmojiOfMessage(const std::string& text);
// 1 to 8 when `text` is the number alone ("1" to "8", as the emoji buttons and the bubble queue hold it),
// else 0.
int EmojiNumber(const std::string& text);
// "~" and the number: an emoji as it travels.
std::string EmojiMessage(int number);

// The text id that a quick-message key ("_Hi", "ReceiveCard", ...) is shown as; none for any other text,
// which is shown as it is.
const char* QuickMessageTid(const std::string& key);

// A new message id: 32 hexadecimal digits.
std::string NewMessageId();

}  // namespace rv::chat
