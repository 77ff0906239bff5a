// The table chat's texts: free text cleaned of control characters and broken UTF-8 and cut to its limit,
// the "Msg" of a channel message split after the sender's name, emoji as they travel and as the buttons
// name them, the quick messages' text ids, and message ids.
#include <gtest/gtest.h>

#include <set>

#include "online/ChatText.h"

namespace rv::chat {
namespace {

// Checks the chat's text helpers with tables of inputs and exact results, odd and damaged ones
// included. Each helper has its own way to say no: TextOfMsg gives an empty optional, the emoji
// functions give 0 and QuickMessageTid gives null.
TEST(ChatText, FreeTextLosesControlsAndBrokenBytesAndIsCutToItsLimit) {
    const std::string eighty(80, 'x');
    struct Case {
        std::string in;
        std::string out;
    };
    // Removed characters leave no space behind, so "two\nlines" becomes "twolines", while spaces
    // around a removed byte both stay. Only the ends are trimmed. An escape sequence loses just
    // its control byte and keeps "[2J". The limit counts characters, not bytes: 79 x and one ä are
    // 81 bytes and still fit into 80.
    const Case cases[] = {
        {"hello", "hello"},
        {"  spaced out  ", "spaced out"},
        {"two\nlines\r\tand a tab", "twolinesand a tab"},
        {"bell\x07 escape\x1b[2J", "bell escape[2J"},
        {"del\x7f and C1 \xc2\x85next", "del and C1 next"},
        {"line\xe2\x80\xa8sep\xe2\x80\xa9par", "lineseppar"},
        {"broken \xff\xfe bytes \xc3", "broken  bytes"},
        {"overlong \xc0\xaf slash", "overlong  slash"},
        {"surrogate \xed\xa0\x80 half", "surrogate  half"},
        {"Snäll, tack! 🙂", "Snäll, tack! 🙂"},
        {eighty + "y", eighty},
        {std::string(79, 'x') + "ä" + "z", std::string(79, 'x') + "ä"},
        {"\x01\x02  ", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(CleanText(c.in), c.out);
    }
    EXPECT_EQ(CleanText("abcdef", 3), "abc");
    EXPECT_TRUE(IsBlank(" \t "));
    EXPECT_TRUE(IsBlank(""));
    EXPECT_FALSE(IsBlank(" a "));
}

TEST(ChatText, AMsgIsTheNameAColonAndTheTextWhichMayHoldColons) {
    EXPECT_EQ(MakeMsg("anna", "Hi: all"), "anna:Hi: all");
    struct Case {
        const char* msg;
        std::optional<std::string> text;
    };
    // The split is at the first colon, so later ones stay in the text. An empty text after the
    // colon is a valid result and differs from a message with no colon.
    const Case cases[] = {
        {"anna:Hi: all", "Hi: all"},
        {"anna:", ""},
        {":~3", "~3"},
        {"no colon at all", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.msg);
        EXPECT_EQ(TextOfMsg(c.msg), c.text);
    }
}

TEST(ChatText, EmojiAreOneToEightAsTheyTravelAndAsTheButtonsNameThem) {
    for (int n = 1; n <= kEmojiCount; ++n) {
        // A message carries the number after a tilde and a button has the bare number, so neither
        // function accepts the other's form.
        EXPECT_EQ(EmojiOfMessage(EmojiMessage(n)), n);
        EXPECT_EQ(EmojiNumber(std::to_string(n)), n);
    }
    // The whole text must match: one more character before or after it, or a number outside 1 to
    // 8, gives 0.
    for (const char* no : {"~0", "~9", "~", "~12", "3", "a~3", "~3 ", ""})
        EXPECT_EQ(EmojiOfMessage(no), 0) << no;
    for (const char* no : {"0", "9", "~3", "12", " 3", ""})
        EXPECT_EQ(EmojiNumber(no), 0) << no;
}

TEST(ChatText, QuickMessagesAreShownByTheirTextIdsAndOtherTextsAsTheyAre) {
    // The ids cannot all be formed from the keys: "_Mistake" leads to "TID_MyMistake", and
    // "ReceiveCard" has no underscore.
    const std::pair<const char*, const char*> keys[] = {
        {"_Hi", "TID_Hi"},
        {"_Nice Hand", "TID_NiceHand"},
        {"_Well Played", "TID_WellPlayed"},
        {"_Mistake", "TID_MyMistake"},
        {"_Come On", "TID_ComeOn"},
        {"_Tack", "TID_Tack"},
        {"_Zzz", "TID_Zzz"},
        {"_Unlucky", "TID_Unlucky"},
        {"_GoodTry", "TID_GoodTry"},
        {"_PlayAgain", "TID_PlayAgain"},
        {"ReceiveCard", "TID_ReceiveCard"},
    };
    for (const auto& [key, tid] : keys) {
        ASSERT_NE(QuickMessageTid(key), nullptr) << key;
        EXPECT_STREQ(QuickMessageTid(key), tid);
    }
    // Case counts, and null tells the caller to show the text as it is.
    for (const char* other : {"_hi", "Hi", "_Nice hand", "receivecard", ""})
        EXPECT_EQ(QuickMessageTid(other), nullptr) << other;
}

TEST(ChatText, MessageIdsAre32HexDigitsAndDiffer) {
    std::set<std::string> ids;
    for (int i = 0; i < 200; ++i) {
        std::string id = NewMessageId();
        ASSERT_EQ(id.size(), 32u);
        EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
        ids.insert(id);
    }
    // The set drops duplicates, so 200 entries mean that no id came twice.
    EXPECT_EQ(ids.size(), 200u);
}

}  // namespace
}  // namespace rv::chat
