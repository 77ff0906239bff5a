// Bad requests, one row each: every one gets a clear error reply, changes nothing, and the server keeps
// serving.
#include "server/TestServer.h"
#include "server/store/Store.h"

namespace rv::server::test {
namespace {

// Selects the Authorization header of a row: None sends no header, Own the token of "me",
// OtherUser the token of "other", and Wrong a bearer value of 64 letters 'a'. Own and OtherUser
// tell a 403 apart from a 401: the session is valid there, but it belongs to someone else than the
// user named in the request.
enum class Token { None, Own, Wrong, OtherUser };

// One request and the exact HTTP status it must get. Path and body are templates, because the
// users' ids are not known until the test has signed them up. An empty contentType means the test
// adds no Content-Type header.
struct BadCase {
    const char* name;
    const char* method;
    std::string path;  // "{me}" and "{other}" are replaced by the two users' ids
    std::string body;
    std::string contentType;
    Token token;
    long status;
};

// Builds a form-data body by hand: the fields first, then an optional file part, then the closing
// "--BOUND--" line. The file part is labelled image/jpeg whatever its bytes are, which is how rows
// can send text or PNG data that claims to be a JPEG. The body holds no lengths, so replacing
// "{me}" with an id afterwards does not spoil it.
std::string Multipart(const std::string& boundary,
                      const std::vector<std::pair<std::string, std::string>>& fields,
                      const std::string& fileName = "", const std::string& fileData = "") {
    std::string b;
    for (const auto& [k, v] : fields)
        b += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + k + "\"\r\n\r\n" + v + "\r\n";
    // An empty file name leaves the picture part out altogether; file data passed without a name
    // would be dropped.
    if (!fileName.empty())
        b += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"Picture\"; filename=\"" +
             fileName + "\"\r\nContent-Type: image/jpeg\r\n\r\n" + fileData + "\r\n";
    return b + "--" + boundary + "--\r\n";
}

const std::string kForm = "application/x-www-form-urlencoded";
// The boundary must stay equal to the "BOUND" given to Multipart and typed into the hand-written
// bodies. If they differed, the parser would find no parts and the rows would be refused for
// another reason than the one they name.
const std::string kMulti = "multipart/form-data; boundary=BOUND";

// Builds the table of rows. The test checks the status and that some message is present, not which
// message, so a new row should be valid in all but the point it is about; otherwise a 400 for a
// second mistake would hide that the first one is accepted.
std::vector<BadCase> Cases() {
    // A complete form shared by the rows that vary the token, so that their 401 and 403 come from
    // the session and not from a bad field.
    std::string profile = "UserId={me}&Name=N&Bio=B&PictureIndex=1";
    // The eight-byte PNG signature followed by filler. The hex escape ends at 89 because 'P' is no
    // hex digit. The rows send it as "p.jpg" with an image/jpeg label, so the bytes themselves
    // have to give it away.
    std::string png = "\x89PNG\r\n\x1a\n" + std::string(200, 'x');
    std::string text =
        "This is not a picture at all, only text pretending to be a JPEG file." + std::string(100, '.');
    // A JPEG stream closes with the two-byte end marker FF D9. Cutting the last two bytes leaves
    // the beginning intact, so a check of the first bytes alone would let this picture pass.
    std::string truncatedJpeg = MakeJpeg(0).substr(0, MakeJpeg(0).size() - 2);
    // The escapes each break one rule: %zz is no hex pair and %4 stops after one digit; %FF%FE and
    // %C3%28 are no valid UTF-8; %ED%A0%80 would encode the surrogate U+D800, which UTF-8 forbids;
    // %07 is a control character. The two setBadges rows expect status 200, yet they go through
    // the same body check as the others, so their reply still has to carry the error flag and a
    // message.
    return {
        {"sign-up without e-mail", "POST", "/ApisList/signUp", "Username=z1&Password=p&DeviceId=d", kForm,
         Token::None, 400},
        {"sign-up without password", "POST", "/ApisList/signUp", "Username=z1&Email=z1%40x.org&DeviceId=d",
         kForm, Token::None, 400},
        {"sign-in without device", "POST", "/ApisList/signIn", "Username=me&Password=pw-1", kForm,
         Token::None, 400},
        {"sign-in with a broken escape", "POST", "/ApisList/signIn", "Username=%zz&Password=p&DeviceId=d",
         kForm, Token::None, 400},
        {"sign-in sent as JSON", "POST", "/ApisList/signIn", "{\"Username\":\"me\"}", "application/json",
         Token::None, 400},
        {"device check without device", "GET", "/ApisList/checkSingIn", "", "", Token::Own, 400},
        {"reminder with invalid UTF-8", "GET", "/ApisList/forgotPassword?Email=%FF%FE%40x.org", "", "",
         Token::None, 400},
        {"user-name check with a broken query", "GET", "/v2/users?username=%4", "", "", Token::None, 400},
        {"profile: multipart without boundary", "POST", "/ApisList/updateProfile",
         Multipart("BOUND", {{"UserId", "{me}"}}), "multipart/form-data", Token::Own, 400},
        {"profile: unterminated multipart", "POST", "/ApisList/updateProfile",
         "--BOUND\r\nContent-Disposition: form-data; name=\"UserId\"\r\n\r\n{me}", kMulti, Token::Own, 400},
        {"profile: part without a name", "POST", "/ApisList/updateProfile",
         "--BOUND\r\nContent-Disposition: form-data\r\n\r\nx\r\n--BOUND--\r\n", kMulti, Token::Own, 400},
        {"profile: text as picture", "POST", "/ApisList/updateProfile",
         Multipart("BOUND", {{"UserId", "{me}"}, {"PictureIndex", "3"}}, "p.jpg", text), kMulti, Token::Own,
         400},
        {"profile: PNG as picture", "POST", "/ApisList/updateProfile",
         Multipart("BOUND", {{"UserId", "{me}"}, {"PictureIndex", "3"}}, "p.jpg", png), kMulti, Token::Own,
         400},
        {"profile: truncated JPEG", "POST", "/ApisList/updateProfile",
         Multipart("BOUND", {{"UserId", "{me}"}, {"PictureIndex", "3"}}, "p.jpg", truncatedJpeg), kMulti,
         Token::Own, 400},
        {"profile: picture as a text field", "POST", "/ApisList/updateProfile",
         Multipart("BOUND", {{"UserId", "{me}"}, {"PictureIndex", "3"}, {"Picture", "abc"}}), kMulti,
         Token::Own, 400},
        {"profile: picture index 7", "POST", "/ApisList/updateProfile", "UserId={me}&PictureIndex=7", kForm,
         Token::Own, 400},
        {"profile: picture index not a number", "POST", "/ApisList/updateProfile",
         "UserId={me}&PictureIndex=abc", kForm, Token::Own, 400},
        {"profile: no picture index", "POST", "/ApisList/updateProfile", "UserId={me}&Name=x", kForm,
         Token::Own, 400},
        {"profile: name not UTF-8", "POST", "/ApisList/updateProfile",
         "UserId={me}&PictureIndex=1&Name=%C3%28", kForm, Token::Own, 400},
        {"profile: bio not UTF-8", "POST", "/ApisList/updateProfile",
         "UserId={me}&PictureIndex=1&Bio=%ED%A0%80", kForm, Token::Own, 400},
        {"profile: control character in name", "POST", "/ApisList/updateProfile",
         "UserId={me}&PictureIndex=1&Name=a%07b", kForm, Token::Own, 400},
        {"profile: name too long", "POST", "/ApisList/updateProfile",
         "UserId={me}&PictureIndex=1&Name=" + std::string(65, 'n'), kForm, Token::Own, 400},
        {"profile: without a token", "POST", "/ApisList/updateProfile", profile, kForm, Token::None, 401},
        {"profile: wrong token", "POST", "/ApisList/updateProfile", profile, kForm, Token::Wrong, 401},
        {"profile: another user's id", "POST", "/ApisList/updateProfile",
         "UserId={other}&Name=N&Bio=B&PictureIndex=1", kForm, Token::Own, 403},
        {"profile: acting as me with the other user's token", "POST", "/ApisList/updateProfile", profile,
         kForm, Token::OtherUser, 403},
        {"own profile of another user", "GET", "/v2/users/{other}", "", "", Token::Own, 403},
        {"own profile without a token", "GET", "/v2/users/{me}", "", "", Token::None, 401},
        {"opponent with a non-numeric id", "GET", "/v2/users/abc/", "", "", Token::Own, 400},
        {"heartbeat without a token", "POST", "/ApisList/lastSeen", "UserId={me}&DeviceId=device-me", kForm,
         Token::None, 401},
        {"heartbeat for another user", "POST", "/ApisList/lastSeen", "UserId={other}&DeviceId=device-me",
         kForm, Token::Own, 403},
        {"heartbeat without device", "POST", "/ApisList/lastSeen", "UserId={me}", kForm, Token::Own, 400},
        {"heartbeat body too large", "POST", "/ApisList/lastSeen",
         "UserId={me}&DeviceId=d&Pad=" + std::string(70000, 'p'), kForm, Token::Own, 413},
        {"profile: picture over the size limit", "POST", "/ApisList/updateProfile",
         Multipart("BOUND", {{"UserId", "{me}"}, {"PictureIndex", "3"}}, "p.jpg",
                   MakeJpeg(0) + std::string(200 * 1024, 'x')),
         kMulti, Token::Own, 413},
        {"setting for another user", "POST", "/ApisList/updateSetting", "UserId={other}&StatasStatus=0",
         kForm, Token::Own, 403},
        {"setting with value 2", "POST", "/ApisList/updateSetting", "UserId={me}&StatasStatus=2", kForm,
         Token::Own, 400},
        {"badges with a wrong token (still 200)", "POST", "/ApisList/setBadges",
         "UserId={me}&AchievementData=66666666666", kForm, Token::Wrong, 200},
        {"badges missing the levels (still 200)", "POST", "/ApisList/setBadges", "UserId={me}", kForm,
         Token::Own, 200},
        {"home run for another user", "GET", "/ApisList/SetHomeRunValue?UserId={other}", "", "", Token::Own,
         403},
        {"forcer without a token", "GET", "/ApisList/SetForcerValue?UserId={me}", "", "", Token::None, 401},
        {"achievements of a non-number", "GET", "/ApisList/getAchievements?UserId=abc", "", "", Token::Own,
         400},
        {"achievements of nobody", "GET", "/ApisList/GetAchievementValues?UserId=999999", "", "", Token::Own,
         404},
        {"sign-out of another user", "POST", "/ApisList/logOut", "UserId={other}&DeviceId=device-me", kForm,
         Token::Own, 403},
        {"deleting another account", "DELETE", "/v2/users/{other}", "", "", Token::Own, 403},
        {"deleting with a wrong token", "DELETE", "/v2/users/{me}", "", "", Token::Wrong, 401},
        {"deleting without a token", "DELETE", "/v2/users/{me}", "", "", Token::None, 401},
        {"picture that does not exist", "GET", "/pictures/{me}/0000.jpg", "", "", Token::None, 404},
        {"unknown path", "GET", "/ApisList/nothingHere", "", "", Token::None, 404},
        {"wrong method", "PUT", "/ApisList/signIn", "x", "text/plain", Token::None, 405},
    };
}

// Runs the rows with lowered size limits, so the two 413 rows can exceed them with bodies of a few
// hundred kilobytes at most.
class BadInputTest : public ServerTest {
protected:
    void Configure(ServerConfig& c) override {
        // 65536 bytes. The oversized heartbeat carries 70000 bytes of padding and so passes this
        // limit by itself, whatever the length of its other fields.
        c.maxBodyBytes = 64 * 1024;
        // 102400 bytes. The oversized picture row appends 204800 bytes to a JPEG, which is past
        // this limit and also past the one for plain bodies.
        c.maxPictureBytes = 100 * 1024;
    }
};

// Replaces each occurrence and returns the result; the string is taken by value, so the row keeps
// its template. The search goes on behind the inserted text: in "a{me}b" with "12" the match is at
// 1 and the next search starts at 3. That ends the loop even if the new text contains the old one.
// The text to find must not be empty, since an empty one matches at each position and the loop
// would not end.
std::string Replace(std::string s, const std::string& from, const std::string& to) {
    for (size_t p = 0; (p = s.find(from, p)) != std::string::npos; p += to.size())
        s.replace(p, from.size(), to);
    return s;
}

// Sends the whole table to one server with the same two accounts. State is compared after each row
// instead of once at the end, so a change is reported under the row that caused it.
TEST_P(BadInputTest, EachBadRequestIsRefusedAndChangesNothing) {
    Account me = SignUp("me");
    Account other = SignUp("other");
    // Joins what a bad request might alter into one string: both profiles, the achievements of
    // "me", the number of accounts and the last-seen time. The replies are fetched with the
    // accounts' own tokens, so a session ended or an account deleted by mistake shows as a
    // different reply too.
    auto snapshot = [&] {
        std::string s = http_->Get("/v2/users/" + me.id, me.token).body +
                        http_->Get("/v2/users/" + other.id, other.token).body;
        s += http_->Get("/ApisList/getAchievements?UserId=" + me.id, me.token).body;
        s += http_->Get("/ApisList/GetAchievementValues?UserId=" + me.id, me.token).body;
        // Two accounts exist here, so a refused sign-up that still created its user would turn the
        // 2 into a 3.
        s += std::to_string(server().store().ListUsers(100, 0).size());
        // Comes before the user is read, so that a last-seen time the server has not written yet
        // is part of the comparison.
        server().FlushPresence();
        auto u = server().store().UserById(std::stoll(me.id));
        // A missing user and a user without a last-seen time both give "-".
        s += u && u->lastSeenAt ? std::to_string(*u->lastSeenAt) : "-";
        return s;
    };
    std::string before = snapshot();
    // Makes sure the snapshot holds real profile data. Two equal error replies would also compare
    // equal, and the check after each row would then prove nothing.
    ASSERT_NE(before.find("\"UserData\""), std::string::npos);
    for (const auto& c : Cases()) {
        SCOPED_TRACE(c.name);
        std::string path = Replace(Replace(c.path, "{me}", me.id), "{other}", other.id);
        std::string body = Replace(Replace(c.body, "{me}", me.id), "{other}", other.id);
        std::vector<std::string> headers;
        if (!c.contentType.empty()) headers.push_back("Content-Type: " + c.contentType);
        if (c.token == Token::Own) headers.push_back("Authorization: Bearer " + me.token);
        if (c.token == Token::OtherUser) headers.push_back("Authorization: Bearer " + other.token);
        // Not a token handed out by either sign-up, so the server has to answer 401 where a login
        // is required.
        if (c.token == Token::Wrong) headers.push_back("Authorization: Bearer " + std::string(64, 'a'));
        // Raw sends the method, body and headers as the row gives them. The rows need that for
        // PUT, for a multipart type without a boundary and for bodies that are no proper form.
        auto r = http_->Raw(c.method, path, body, headers);
        EXPECT_EQ(r.status, c.status) << r.body;
        // A missing picture need not be answered in JSON; some body is enough. Searching backwards
        // from position 0 is a starts-with test. The "unknown path" row is a 404 as well, but its
        // path starts with /ApisList/, so it takes the stricter branch.
        if (c.status == 404 && path.rfind("/pictures/", 0) == 0) {
            EXPECT_FALSE(r.body.empty());
        } else {
            // A JSON error in one of the client's envelopes, with a message saying what was wrong.
            ASSERT_TRUE(r.j.is_object()) << r.body;
            // The error fields sit either inside "Response" or at the top level of the object,
            // depending on the call. Both forms are accepted.
            const json& env = r.j.contains("Response") ? r.j["Response"] : r.j;
            // The default is false, so a reply that lacks the field fails here as well.
            EXPECT_EQ(env.value("Error", false), true) << r.body;
            EXPECT_FALSE(env.value("Message", "").empty()) << r.body;
        }
        EXPECT_EQ(http_->Get("/v2/settings").status, 200);  // still serving
        EXPECT_EQ(snapshot(), before);
    }
    // Kept outside the loop, because an accepted heartbeat can move the last-seen time that the
    // snapshot includes.
    EXPECT_EQ(Heartbeat(me).R()["IsAvailable"], "True");  // and the accounts still work
}

// Quotes, semicolons and comment markers are data in every text field.
TEST_P(BadInputTest, SqlMetacharactersAreStoredAsText) {
    Account victim = SignUp("victim");
    const std::string name = "o'Brien\"; DROP TABLE users;--";
    const std::string email = "x'--@example.com";
    const std::string device = "' OR '1'='1";
    auto r = http_->Post(
        "/ApisList/signUp",
        {{"Username", name}, {"Email", email}, {"Password", "p' OR 1=1 --"}, {"DeviceId", device}});
    ASSERT_EQ(r.R()["Status"], 1) << r.body;
    std::string id = r.R()["UserId"], token = r.R()["SessionToken"];
    // Adds a backslash, the LIKE wildcards and a line break to the quotes. The bio has to come
    // back with all of them unchanged, so a line break is allowed here although a control
    // character in a name is refused.
    const std::string bio = "'); DELETE FROM users; -- \\ % _ \n second line";
    const std::string display = "Robert'); DROP TABLE sessions;--";
    ASSERT_EQ(http_
                  ->Post("/ApisList/updateProfile",
                         {{"UserId", id}, {"Name", display}, {"Bio", bio}, {"PictureIndex", "0"}}, token)
                  .status,
              200);
    auto d = http_->Get("/v2/users/" + id, token).R()["UserData"];
    EXPECT_EQ(d["Username"], name);
    EXPECT_EQ(d["Name"], display);
    EXPECT_EQ(d["Bio"], bio);
    EXPECT_EQ(http_->Get("/ApisList/checkSingIn?DeviceId=" + Http::Encode(device), token).R()["IsAvailable"],
              "True");
    EXPECT_EQ(SignIn(name, "p' OR 1=1 --", device).R()["Status"], 1);
    // Spliced into a query, this password would make the condition true for any user. As plain
    // text it is just a wrong password, answered with status 2, where the right one gives 1.
    EXPECT_EQ(SignIn(name, "' OR '1'='1", device).R()["Status"], 2);
    EXPECT_EQ(SignIn("' OR 1=1 --", "x", device).R()["Status"], 2);
    // No account has either of these names, so the answer has to be 0. Taken as SQL or as a
    // pattern, both would match the existing users.
    EXPECT_EQ(http_->Get("/v2/users?username=" + Http::Encode("' OR 1=1 --")).R()["Status"], 0);
    EXPECT_EQ(http_->Get("/v2/users?username=" + Http::Encode("%")).R()["Status"],
              0);  // no LIKE patterns either
    // The reply itself is not looked at. What counts is that no mail goes out, as no account has
    // this address.
    http_->Get("/ApisList/forgotPassword?Email=" + Http::Encode("' OR '1'='1"));
    EXPECT_EQ(LastMail(), "");
    // Everyone else is untouched.
    EXPECT_EQ(server().store().ListUsers(100, 0).size(), 2u);
    // The two accounts counted above are this one and the one with the quoted name; reading the
    // first shows that its session and its data survived.
    EXPECT_EQ(http_->Get("/v2/users/" + victim.id, victim.token).R()["UserData"]["Username"], "victim");
}

// Runs each TEST_P of the fixture once per entry of Backends(); without an instantiation the test
// bodies would not run.
INSTANTIATE_TEST_SUITE_P(Backends, BadInputTest, ::testing::ValuesIn(Backends()), BackendName);

}  // namespace
}  // namespace rv::server::test
