// Profiles, pictures, presence and achievements over HTTP.
#include "server/TestServer.h"
#include "server/store/Store.h"

namespace rv::server::test {
namespace {

using ProfilesTest = ServerTest;

// Checks what the server shows and stores about a user by sending HTTP requests as accounts that
// each test signs up for itself. Most answers are read through R(), with the profile under
// "UserData". The profile has two addresses: "/v2/users/<id>" is the owner's full view, and the
// same path with a slash at the end is the reduced view for other signed-in users. Where an answer
// can't show the effect, as with presence, the test reads the store directly and moves clock_ by
// hand.
TEST_P(ProfilesTest, OwnProfileHoldsEveryKeyTheClientReads) {
    Account a = SignUp("olga");
    auto r = http_->Get("/v2/users/" + a.id, a.token);
    ASSERT_EQ(r.status, 200) << r.body;
    ASSERT_EQ(r.R()["Error"], false);
    const json& d = r.R()["UserData"];
    // Only presence is checked in this loop, so a key that holds null still passes; the types and
    // starting values are pinned below.
    for (const char* key : {"UserId",
                            "FbId",
                            "Username",
                            "Name",
                            "Bio",
                            "PictureIndex",
                            "Picture",
                            "xp",
                            "next_level_at",
                            "next_level_in",
                            "level_progress",
                            "current_level",
                            "TotalGame",
                            "WinPercent",
                            "games_finished_percent",
                            "won",
                            "lost",
                            "collectibles",
                            "Statas",
                            "show_rewards"})
        EXPECT_TRUE(d.contains(key)) << key;
    EXPECT_EQ(d["UserId"], a.id);
    EXPECT_EQ(d["Username"], "olga");
    EXPECT_EQ(d["Name"], "olga");
    // An account from SignUp reports the string "0" as its social id, not null and not a number.
    EXPECT_EQ(d["FbId"], "0");
    EXPECT_TRUE(d["Picture"].is_null());
    // The JSON number must be an integer: 0 passes, 0.0 would fail.
    EXPECT_TRUE(d["WinPercent"].is_number_integer());
    EXPECT_TRUE(d["collectibles"].is_object());
    EXPECT_EQ(d["Statas"], 1);
    EXPECT_EQ(d["show_rewards"], false);
    EXPECT_EQ(d["current_level"], 1);
}

TEST_P(ProfilesTest, OwnProfileEndpointRefusesOtherUsersAndOpponentViewIsPublic) {
    Account a = SignUp("pia");
    Account b = SignUp("quinn");
    // The missing slash makes this the owner's address, so a valid token of another user gets 403;
    // the next request differs by the slash alone and succeeds.
    EXPECT_EQ(http_->Get("/v2/users/" + b.id, a.token).status, 403);
    auto r = http_->Get("/v2/users/" + b.id + "/", a.token);
    ASSERT_EQ(r.status, 200);
    const json& d = r.R()["UserData"];
    EXPECT_EQ(d["Username"], "quinn");
    EXPECT_TRUE(d.contains("TotalGame"));
    // Private keys have to be left out entirely; sending them as null would fail here too.
    for (const char* privateKey : {"collectibles", "Statas", "show_rewards", "Email"})
        EXPECT_FALSE(d.contains(privateKey));
    // Searching the raw body finds the address under whatever key it might appear.
    EXPECT_EQ(r.body.find("quinn@example.com"), std::string::npos);
    EXPECT_EQ(http_->Get("/v2/users/999999/", a.token).status, 404);
    // The view for others is open to every account but not to a caller without a token.
    EXPECT_EQ(http_->Get("/v2/users/" + b.id + "/").status, 401);
}

TEST_P(ProfilesTest, ProfileUpdateWithPictureIsServedBack) {
    Account a = SignUp("rosa");
    Account viewer = SignUp("sam");
    // MakeJpeg has to give the same bytes for the same number, because the second picture is built
    // again further down to compare it with the download.
    std::string jpeg = MakeJpeg(1);
    auto up = http_->PostMultipart("/ApisList/updateProfile",
                                   {{"UserId", a.id},
                                    {"games_finished_percent", "9000"},
                                    {"Name", "Rosa R."},
                                    {"Bio", "Likes & plays"},
                                    {"PictureIndex", "3"}},
                                   {{"Picture", "picture.jpg", "image/jpeg", jpeg}}, a.token);
    ASSERT_EQ(up.status, 200) << up.body;
    EXPECT_EQ(up.R()["Error"], false);
    // The update answers with the picture's address, and both profile views below must repeat
    // exactly this one.
    std::string url = up.R()["Picture"];

    auto mine = http_->Get("/v2/users/" + a.id, a.token).R()["UserData"];
    EXPECT_EQ(mine["Name"], "Rosa R.");
    EXPECT_EQ(mine["Bio"], "Likes & plays");
    EXPECT_EQ(mine["PictureIndex"], 3);
    EXPECT_EQ(mine["Picture"], url);
    // An account without games reads 100 here, so the 9000 sent in the form would be noticed if it
    // had been taken over.
    EXPECT_DOUBLE_EQ(mine["games_finished_percent"].get<double>(),
                     100.0);  // the client's value is not stored
    EXPECT_EQ(http_->Get("/v2/users/" + a.id + "/", viewer.token).R()["UserData"]["Picture"], url);

    std::string base = "http://127.0.0.1:" + std::to_string(server().port());
    // The address is absolute and must begin with this server's own base. This is an ASSERT
    // because the base is cut off by its length next, which would give a wrong path for any other
    // beginning.
    ASSERT_EQ(url.rfind(base, 0), 0u) << url;
    // No token is sent: a picture can be loaded by its address alone.
    auto pic = http_->Get(url.substr(base.size()));
    EXPECT_EQ(pic.status, 200);
    EXPECT_EQ(pic.contentType, "image/jpeg");
    // The file comes back byte for byte, so the server may not re-encode it.
    EXPECT_EQ(pic.body, jpeg);

    // A new picture gets a new address, so clients reload it.
    auto again =
        http_->PostMultipart("/ApisList/updateProfile",
                             {{"UserId", a.id}, {"Name", "Rosa R."}, {"Bio", "x"}, {"PictureIndex", "3"}},
                             {{"Picture", "picture.jpg", "application/octet-stream", MakeJpeg(2)}}, a.token);
    // This upload was declared as application/octet-stream and is still accepted, so a client need
    // not name the JPEG type.
    ASSERT_EQ(again.status, 200);
    EXPECT_NE(again.R()["Picture"], url);
    EXPECT_EQ(http_->Get(again.R()["Picture"].get<std::string>().substr(base.size())).body, MakeJpeg(2));

    // An update without a picture keeps it; an empty name falls back to the user name.
    auto plain =
        http_->Post("/ApisList/updateProfile",
                    {{"UserId", a.id}, {"Name", ""}, {"Bio", "Bio"}, {"PictureIndex", "1"}}, a.token);
    // Without a file the same endpoint also takes a plain form instead of a multipart one.
    ASSERT_EQ(plain.status, 200);
    auto after = http_->Get("/v2/users/" + a.id, a.token).R()["UserData"];
    EXPECT_EQ(after["Name"], "rosa");
    EXPECT_EQ(after["Bio"], "");  // what the device sends for no bio is not a bio
    EXPECT_EQ(after["PictureIndex"], 1);
    // Compared with the second upload's address, the latest before this update.
    EXPECT_EQ(after["Picture"], again.R()["Picture"]);
}

// A heartbeat is answered at once, but its time reaches the store only later; the test calls
// FlushPresence itself so that it need not wait for that write.
TEST_P(ProfilesTest, HeartbeatRecordsPresenceAndCarriesCounts) {
    Account a = SignUp("tess");
    auto hb = Heartbeat(a);
    ASSERT_EQ(hb.status, 200);
    EXPECT_EQ(hb.R()["Error"], false);
    EXPECT_EQ(hb.R()["IsAvailable"], "True");
    EXPECT_EQ(hb.R()["AutoTerminateTable"], false);
    ASSERT_TRUE(hb.R()["UserAchievementData"].is_array());
    EXPECT_EQ(hb.R()["UserAchievementData"].size(), 11u);

    int64_t id = std::stoll(a.id);
    EXPECT_FALSE(server().store().UserById(id)->lastSeenAt.has_value());  // not one write per heartbeat
    // Ten seconds separate the two heartbeats, so the check below proves that the later time is
    // stored and not the first one.
    clock_->Advance(10000);
    Heartbeat(a);
    server().FlushPresence();
    EXPECT_EQ(server().store().UserById(id)->lastSeenAt, clock_->NowMs());

    // A heartbeat naming another user, or from a device the account is not on, changes nothing.
    Account b = SignUp("ursula");
    auto foreign = http_->Post("/ApisList/lastSeen", {{"UserId", b.id}, {"DeviceId", a.device}}, a.token);
    EXPECT_EQ(foreign.status, 403);
    // The token is right but the device is not the one the account signed in on, which is told
    // through "IsAvailable" and not as a missing token.
    EXPECT_EQ(Heartbeat(a, "some-other-device").R()["IsAvailable"], "AlreadySignin");
    EXPECT_EQ(http_->Post("/ApisList/lastSeen", {{"UserId", a.id}, {"DeviceId", a.device}}).status, 401);
    // Flushing first matters: a presence wrongly noted for the other user would otherwise still be
    // unwritten and the check would pass for nothing.
    server().FlushPresence();
    EXPECT_FALSE(server().store().UserById(std::stoll(b.id))->lastSeenAt.has_value());
}

TEST_P(ProfilesTest, StatisticsSettingIsStoredAndHidesStatsFromOthers) {
    Account a = SignUp("vera");
    Account b = SignUp("walt");
    auto r = http_->Post("/ApisList/updateSetting", {{"UserId", a.id}, {"StatasStatus", "0"}}, a.token);
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.R()["Error"], false);
    // The setting is sent as the text "0" and read back as the number 0.
    EXPECT_EQ(http_->Get("/v2/users/" + a.id, a.token).R()["UserData"]["Statas"], 0);
    auto seen = http_->Get("/v2/users/" + a.id + "/", b.token).R()["UserData"];
    // Hidden statistics are missing from the view for others, while the user name stays.
    EXPECT_FALSE(seen.contains("WinPercent"));
    EXPECT_TRUE(seen.contains("Username"));
    EXPECT_EQ(
        http_->Post("/ApisList/updateSetting", {{"UserId", a.id}, {"StatasStatus", "1"}}, a.token).status,
        200);
    // Switching the setting back on brings the statistics back to the other user's view.
    EXPECT_TRUE(http_->Get("/v2/users/" + a.id + "/", b.token).R()["UserData"].contains("WinPercent"));
}

TEST_P(ProfilesTest, AchievementsRoundTripAndCounts) {
    Account a = SignUp("xena");
    Account b = SignUp("yuri");
    auto levels = http_->Get("/ApisList/getAchievements?UserId=" + a.id, a.token);
    ASSERT_EQ(levels.status, 200);
    EXPECT_EQ(levels.R()["AchievementData"], "");  // a new account; the device then uploads zeros

    auto set =
        http_->Post("/ApisList/setBadges", {{"UserId", a.id}, {"AchievementData", "10000000012"}}, a.token);
    EXPECT_EQ(set.status, 200);
    EXPECT_EQ(set.R()["Error"], false);
    // Read with the other account's token: levels may be read by others, though only the owner can
    // set them.
    EXPECT_EQ(http_->Get("/ApisList/getAchievements?UserId=" + a.id, b.token).R()["AchievementData"],
              "10000000012");

    // In order: 10 digits, 12 digits, 11 characters ending in a letter, and 11 digits with a 7 in
    // front. The accepted value above has 11 digits.
    for (const char* bad : {"1000000001", "100000000123", "1000000007x", "70000000000"}) {
        auto r = http_->Post("/ApisList/setBadges", {{"UserId", a.id}, {"AchievementData", bad}}, a.token);
        EXPECT_EQ(r.status, 200) << bad;  // never an error status: the device would resend at once
        EXPECT_EQ(r.R()["Error"], true) << bad;
    }
    auto foreign =
        http_->Post("/ApisList/setBadges", {{"UserId", b.id}, {"AchievementData", "66666666666"}}, a.token);
    // Setting another user's levels also answers 200 with "Error" true, unlike SetForcerValue
    // below, which gives 403.
    EXPECT_EQ(foreign.status, 200);
    EXPECT_EQ(foreign.R()["Error"], true);
    // Four malformed values and one foreign upload later, the first value must still stand and the
    // other account must still have none.
    EXPECT_EQ(http_->Get("/ApisList/getAchievements?UserId=" + a.id, a.token).R()["AchievementData"],
              "10000000012");
    EXPECT_EQ(http_->Get("/ApisList/getAchievements?UserId=" + b.id, b.token).R()["AchievementData"], "");

    // The device's own Home Run and Forcer calls are answered but count nothing (deal reports do).
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(http_->Get("/ApisList/SetHomeRunValue?UserId=" + a.id, a.token).R()["Error"], false);
    EXPECT_EQ(http_->Get("/ApisList/SetForcerValue?UserId=" + a.id, a.token).R()["Error"], false);
    EXPECT_EQ(http_->Get("/ApisList/SetForcerValue?UserId=" + b.id, a.token).status, 403);
    // Three accepted calls came before this, two for Home Run and one for Forcer, and still all
    // eleven values must be 0.
    auto values = http_->Get("/ApisList/GetAchievementValues?UserId=" + a.id, a.token);
    ASSERT_EQ(values.R()["UserAchievementData"].size(), 11u);
    for (const auto& v : values.R()["UserAchievementData"])
        EXPECT_EQ(v, 0);
    EXPECT_EQ(Heartbeat(a).R()["UserAchievementData"].size(), 11u);
}

// A TEST_P body runs only through an instantiation; this one runs each test once for every value
// from Backends().
INSTANTIATE_TEST_SUITE_P(Backends, ProfilesTest, ::testing::ValuesIn(Backends()), BackendName);

}  // namespace
}  // namespace rv::server::test
