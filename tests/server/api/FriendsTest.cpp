// Friends, the blacklist and what a block stops, abuse reports and their listing for moderators, the user
// search, and table invitations from the inbox to the answer; with the limits on each.
#include <algorithm>
#include <sstream>

#include "server/Admin.h"
#include "server/TestServer.h"
#include "server/store/Store.h"

namespace rv::server::test {
namespace {

// The helpers wrap the HTTP calls, each signed with the token of the user who acts. Many refusals
// come with status 200 and the error flag in the body, so tests look at R()["Error"] there and at
// the status where the device judges by it.
class FriendsTest : public ServerTest {
protected:
    void Configure(ServerConfig& c) override {
        // The text "3 friends" that a test expects in the refusal follows from this number.
        c.limits.maxFriends = 3;
        c.limits.reportsPerDay = 2;
        // Counts new invitations of a host across tables, as the last test shows.
        c.limits.invitationsPerMinute = 4;
    }
    HttpResult Add(const Account& a, const Account& f) {
        return http_->Post("/ApisList/addFriend", {{"UserId", a.id}, {"FriendId", f.id}}, a.token);
    }
    HttpResult Remove(const Account& a, const Account& f) {
        return http_->Post("/ApisList/removeFriend", {{"UserId", a.id}, {"FriendId", f.id}}, a.token);
    }
    // The names on the user's friend list, in its order.
    std::vector<std::string> FriendNames(const Account& a) {
        // Order is kept, and the tests compare whole vectors, so a change in the server's sorting
        // fails them.
        auto r = http_->Get("/v2/users/" + a.id + "/friends", a.token);
        EXPECT_EQ(r.R()["Error"], false) << r.body;
        std::vector<std::string> out;
        for (const auto& f : r.R()["CustomFriendData"])
            out.push_back(f["Name"].get<std::string>());
        return out;
    }
    // One path serves three methods: PUT blocks, GET asks and DELETE unblocks. The first id is the
    // user who blocks, the second the one being blocked.
    std::string Blacklist(const Account& a, const Account& other) {
        return "/v2/users/" + a.id + "/blacklist/" + other.id;
    }
    HttpResult Block(const Account& a, const Account& other) {
        return http_->Raw("PUT", Blacklist(a, other), "block",
                          {"Authorization: Bearer " + a.token, "Content-Type: text/plain"});
    }
    // Returns the whole document, since this reply uses lower-case "response", "error" and
    // "result" instead of the envelope of the other calls.
    json IsBlocked(const Account& a, const Account& other) {
        return http_->Get(Blacklist(a, other), a.token).j;
    }
    // The reported id and the reason are plain strings, so tests can send unknown ids and values
    // that are no numbers.
    HttpResult Report(const Account& by, const std::string& reported, const std::string& reason) {
        return http_->Post(
            "/v2/reports",
            {{"reported_user_id", reported}, {"reported_by_user_id", by.id}, {"reason", reason}}, by.token);
    }
    // The text is percent-encoded, so characters such as '%' and a quote reach the server as part
    // of the search. Each search also checks that no address leaks; this works as long as no test
    // user has an '@' in the name.
    std::vector<std::string> Search(const Account& a, const std::string& text) {
        auto r = http_->Get("/v2/users/" + a.id + "/search?s=" + Http::Encode(text), a.token);
        EXPECT_EQ(r.R()["Error"], false) << r.body;
        EXPECT_EQ(r.body.find('@'), std::string::npos) << "no e-mail address leaves the server: " << r.body;
        std::vector<std::string> out;
        for (const auto& u : r.R()["UserData"]) {
            EXPECT_FALSE(u.contains("Email")) << u.dump();
            out.push_back(u["Name"].get<std::string>());
        }
        return out;
    }
    // Opens a table and returns its room id, or an empty string if the reply has none. The body is
    // a single zero byte, built with a count because the literal "\0" would convert to an empty
    // string.
    std::string Table(const Account& host) {
        auto r = http_->Raw("POST", "/v2/rooms/" + host.id + "?league=false", std::string(1, '\0'),
                            {"Authorization: Bearer " + host.token});
        EXPECT_EQ(r.R()["Error"], false) << r.body;
        return r.R().value("RoomId", "");
    }
    // Defines one seat. For type "invite" the key is the id of the invited user; for "public" the
    // tests pass "0".
    HttpResult Seat(const Account& host, const std::string& room, int slot, const std::string& type,
                    const std::string& key) {
        return http_->Raw(
            "POST",
            "/v2/rooms/" + room + "/slots?slot_id=" + std::to_string(slot) + "&key=" + key + "&type=" + type,
            std::string(1, '\0'), {"Authorization: Bearer " + host.token});
    }
    // A reply with Error set is the normal answer when no invitation waits.
    HttpResult Inbox(const Account& a) { return http_->Get("/Challenge/fetchInbox?UserId=" + a.id, a.token); }
    // Status "1" accepts the invitation and "0" declines it. The slot must be the one reserved for
    // this user.
    HttpResult Answer(const Account& a, const std::string& room, int slot, const std::string& status) {
        return http_->Get("/ApisList/InviteResponse?RoomId=" + room + "&SlotId=" + std::to_string(slot) +
                              "&Status=" + status + "&UserId=" + a.id,
                          a.token);
    }
    // The seats of the waiting table's poll that hold a user: seat number -> user id.
    std::map<int, std::string> Seated(const Account& a, const std::string& room) {
        std::map<int, std::string> out;
        auto r = http_->Get("/v2/rooms/" + room, a.token);
        // The seats are nested one level deeper than the name suggests: the first element of
        // SlotData holds the entries.
        for (const auto& e : r.R()["RoomData"]["SlotData"].at(0))
            out[e["SlotId"].get<int>()] = e["UserId"].get<std::string>();
        return out;
    }
    std::string Admin(const std::vector<std::string>& args) {
        // Opens a store of its own on the same database, so the command sees what the server has
        // written there and nothing that is still in its memory.
        Store admin(OpenDatabase(DbUrl()), 1);  // what `ruvak-server admin` opens
        std::ostringstream out, err;
        EXPECT_EQ(RunAdmin(admin, args, out, err), 0) << err.str();
        return out.str();
    }
};

TEST_P(FriendsTest, FriendsAreAddedOnceInOneDirectionListedAndRemoved) {
    Account ann = SignUp("ann"), bob = SignUp("bob"), cy = SignUp("cy");
    EXPECT_EQ(FriendNames(ann), std::vector<std::string>{});
    // The second round must succeed and add no second entry; the list compared below still has bob
    // once.
    for (int time = 0; time < 2; ++time) {
        auto r = Add(ann, bob);
        EXPECT_EQ(r.R()["Error"], false) << "adding twice is harmless: " << r.body;
    }
    EXPECT_EQ(Add(ann, cy).R()["Error"], false);
    EXPECT_EQ(FriendNames(ann), (std::vector<std::string>{"bob", "cy"}));
    Heartbeat(bob);
    EXPECT_EQ(FriendNames(bob), std::vector<std::string>{}) << "a friend list belongs to its owner";

    auto entry = http_->Get("/v2/users/" + ann.id + "/friends", ann.token).R()["CustomFriendData"][0];
    EXPECT_EQ(entry["UserId"], bob.id);
    EXPECT_TRUE(entry["FbId"].is_null());
    EXPECT_TRUE(entry["Picture"].is_null());
    EXPECT_EQ(entry["PictureIndex"], 0);
    EXPECT_EQ(entry["OnlineStatus"], 1) << "bob signed in a moment ago";
    // One second past the online window, with no sign of bob in between, so his entry has to
    // change from 1 to 0.
    clock_->Advance(server().config().onlineWindowMs() + 1000);
    entry = http_->Get("/v2/users/" + ann.id + "/friends", ann.token).R()["CustomFriendData"][0];
    EXPECT_EQ(entry["OnlineStatus"], 0);

    EXPECT_EQ(Remove(ann, bob).R()["Error"], false);
    EXPECT_EQ(Remove(ann, bob).R()["Error"], false) << "removing twice is harmless too";
    EXPECT_EQ(FriendNames(ann), std::vector<std::string>{"cy"});

    // Refusals in the envelope the device reads, and requests in another user's name.
    auto self = Add(ann, ann);
    // Shows the two kinds of refusal: adding oneself is status 200 with the error flag, while
    // acting for another user is 403 and a missing session 401.
    EXPECT_EQ(self.status, 200);
    EXPECT_EQ(self.R()["Error"], true);
    EXPECT_EQ(http_->Post("/ApisList/addFriend", {{"UserId", ann.id}, {"FriendId", "999999"}}, ann.token)
                  .R()["Error"],
              true);
    EXPECT_EQ(http_->Post("/ApisList/addFriend", {{"UserId", bob.id}, {"FriendId", cy.id}}, ann.token).status,
              403);
    EXPECT_EQ(http_->Get("/v2/users/" + bob.id + "/friends", ann.token).status, 403);
    EXPECT_EQ(http_->Get("/v2/users/" + ann.id + "/friends").status, 401);
}

TEST_P(FriendsTest, AFullFriendListSaysSoAndAcceptsAgainAfterARemoval) {
    Account me = SignUp("mia");
    std::vector<Account> others;
    for (int i = 0; i < 4; ++i)
        others.push_back(SignUp("pal" + std::to_string(i)));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Add(me, others[i]).R()["Error"], false);
    auto full = Add(me, others[3]);
    // The fourth friend exceeds the limit of three. The 429 is read from the envelope's Status
    // field.
    EXPECT_EQ(full.R()["Error"], true);
    EXPECT_EQ(full.R()["Status"], 429);
    EXPECT_NE(full.R()["Message"].get<std::string>().find("3 friends"), std::string::npos) << full.body;
    // The list is full at this point, so an existing friend has to be recognised before the limit
    // is applied.
    EXPECT_EQ(Add(me, others[0]).R()["Error"], false) << "a friend already listed is no new entry";
    EXPECT_EQ(Remove(me, others[0]).R()["Error"], false);
    EXPECT_EQ(Add(me, others[3]).R()["Error"], false);
}

TEST_P(FriendsTest, BlockingIsCheckedUndoneAndEndsTheFriendshipBothWays) {
    Account ann = SignUp("ann"), bob = SignUp("bob");
    // Friendship has a direction, so both are set up here; the block then has to remove ann's
    // entry for bob and bob's entry for ann.
    ASSERT_EQ(Add(ann, bob).R()["Error"], false);
    ASSERT_EQ(Add(bob, ann).R()["Error"], false);
    // Compares the complete reply, which fixes the names and the nesting of the fields as well as
    // the value.
    EXPECT_EQ(IsBlocked(ann, bob), json({{"response", {{"error", false}, {"result", false}}}}));

    for (int time = 0; time < 2; ++time)
        EXPECT_EQ(Block(ann, bob).status, 200) << "blocking twice is harmless";
    EXPECT_EQ(IsBlocked(ann, bob)["response"]["result"], true);
    EXPECT_EQ(IsBlocked(bob, ann)["response"]["result"], false) << "a block has a direction";
    EXPECT_EQ(FriendNames(ann), std::vector<std::string>{});
    EXPECT_EQ(FriendNames(bob), std::vector<std::string>{});
    EXPECT_EQ(Add(bob, ann).R()["Error"], true) << "the blocked user cannot add the blocker back";
    // The block holds in this direction too: the blocker has to lift it before adding the user
    // again.
    EXPECT_EQ(Add(ann, bob).R()["Error"], true);

    for (int time = 0; time < 2; ++time)
        EXPECT_EQ(http_->Delete(Blacklist(ann, bob), ann.token).status, 200);
    EXPECT_EQ(IsBlocked(ann, bob)["response"]["result"], false);
    // Lifting the block permits new friendships; here bob adds ann himself.
    EXPECT_EQ(Add(bob, ann).R()["Error"], false);

    // Only for oneself, never oneself, never a user that does not exist; refusals are error statuses.
    EXPECT_EQ(Block(bob, bob).status, 400);
    // Bob's session on ann's blacklist is refused for writing, and below for reading as well, so
    // nobody learns from the server who has blocked them.
    EXPECT_EQ(http_->Raw("PUT", Blacklist(ann, bob), "block", {"Authorization: Bearer " + bob.token}).status,
              403);
    EXPECT_EQ(http_->Get(Blacklist(ann, bob), bob.token).status, 403);
    EXPECT_EQ(http_
                  ->Raw("PUT", "/v2/users/" + ann.id + "/blacklist/999999", "block",
                        {"Authorization: Bearer " + ann.token})
                  .status,
              404);
}

TEST_P(FriendsTest, ABlockedUserCannotInviteTheBlockerNorJoinTheBlockersTable) {
    Account ann = SignUp("ann"), bob = SignUp("bob"), cy = SignUp("cy");
    ASSERT_EQ(Block(ann, bob).status, 200);

    // Bob cannot reserve a seat for Ann, and Ann none for Bob (he could never take it).
    std::string bobs = Table(bob);
    auto refused = Seat(bob, bobs, 1, "invite", ann.id);
    EXPECT_EQ(refused.R()["Error"], true) << refused.body;
    // The refused seat must not have left an invitation behind.
    EXPECT_EQ(Inbox(ann).R()["Error"], true);
    std::string anns = Table(ann);
    EXPECT_EQ(Seat(ann, anns, 1, "invite", bob.id).R()["Error"], true);

    // An invitation made before the block stops being offered, and cannot be accepted.
    ASSERT_EQ(Seat(ann, anns, 1, "invite", cy.id).R()["Error"], false);
    // Shows that the invitation was on offer before the block, so its absence afterwards is due to
    // the block.
    EXPECT_EQ(Inbox(cy).R()["Error"], false);
    ASSERT_EQ(Block(ann, cy).status, 200);
    EXPECT_EQ(Inbox(cy).R()["Error"], true);
    EXPECT_EQ(Answer(cy, anns, 1, "1").R()["Error"], true);
    // The refused answer must not have seated cy.
    EXPECT_EQ(Seated(ann, anns).count(1), 0u);

    // Nor does Bob sit down at an open seat of Ann's table, by search or by quick join.
    ASSERT_EQ(Seat(ann, anns, 2, "public", "0").R()["Error"], false);
    ASSERT_EQ(Seat(ann, anns, 3, "public", "0").R()["Error"], false);
    // Seats 2 and 3 were just opened to the public, so a free seat exists and the refusal can come
    // from the block alone.
    auto join = http_->Get("/ApisList/roomjoinaftersearch?UserId=" + bob.id + "&RoomId=" + anns + "&SlotId=2",
                           bob.token);
    EXPECT_EQ(join.R()["Error"], true);
    EXPECT_EQ(join.R()["Message"], "You cannot join this table");
    // Quick join may put bob at another table; the test requires just that it is not ann's.
    auto quick = http_->Post("/Challenge/quickJoin", {{"UserId", bob.id}}, bob.token);
    EXPECT_NE(quick.R()["RoomData"]["RoomId"], anns) << quick.body;
    Account dee = SignUp("dee");
    // The counter-check: the same call does lead dee to ann's table, so that table was available
    // when bob was kept away from it.
    EXPECT_EQ(http_->Post("/Challenge/quickJoin", {{"UserId", dee.id}}, dee.token).R()["RoomData"]["RoomId"],
              anns)
        << "others are seated there as before";
}

TEST_P(FriendsTest, ReportsAreStoredListedForModeratorsAndLimitedPerDay) {
    Account ann = SignUp("ann"), bob = SignUp("bob"), cy = SignUp("cy");
    // The reason is sent as a number and listed as words: 2 appears as "offensive name or picture"
    // and 0 as "cheating".
    EXPECT_EQ(Report(ann, bob.id, "2").status, 200);
    EXPECT_EQ(Report(cy, bob.id, "0").status, 200);
    std::string listing = Admin({"reports"});
    EXPECT_NE(listing.find(bob.id + " bob\tactive\t2\t" + ann.id + " ann\toffensive name or picture"),
              std::string::npos)
        << listing;
    // Cy reported after ann, so his line has to stand above hers.
    EXPECT_LT(listing.find("cy\tcheating"), listing.find("ann\toffensive")) << "newest first: " << listing;
    EXPECT_EQ(Admin({"reports", "1"}).find("ann\t"), std::string::npos) << "LIMIT 1 lists the newest only";

    // A moderator acts with "disable"; the listing shows it.
    Admin({"disable", "--id", bob.id});
    // The state is the account's current one, so the older reports show the change as well.
    EXPECT_NE(Admin({"reports"}).find(bob.id + " bob\tdisabled"), std::string::npos);

    // Bad reports are refused by their status (the device judges a report by it).
    for (auto [reported, reason] : {std::pair{ann.id, "1"}, {bob.id, "-1"}, {bob.id, "99"}, {bob.id, "x"}})
        EXPECT_EQ(Report(ann, reported, reason).status, 400) << reported << " " << reason;
    // A well-formed report about a user who does not exist is 404, whereas the malformed ones
    // above are 400.
    EXPECT_EQ(Report(ann, "999999", "1").status, 404);
    EXPECT_EQ(
        http_
            ->Post("/v2/reports",
                   {{"reported_user_id", bob.id}, {"reported_by_user_id", cy.id}, {"reason", "1"}}, ann.token)
            .status,
        403);

    // The third report of a day is refused with words the device shows; a day later it is taken.
    EXPECT_EQ(Report(ann, cy.id, "4").status, 200);
    // Ann's accepted reports today are the one about bob and the one just sent about cy. The
    // refused ones in between did not count, or the second would have been turned down already.
    auto third = Report(ann, cy.id, "4");
    EXPECT_EQ(third.R()["Error"], true);
    EXPECT_EQ(third.R()["Status"], 429);
    // One millisecond past 24 hours, which puts both earlier reports outside the daily limit.
    clock_->Advance(24LL * 3600 * 1000 + 1);
    EXPECT_EQ(Report(ann, cy.id, "4").R()["Error"], false);
}

TEST_P(FriendsTest, SearchFindsUserNamesByPrefixInAnyLetterCase) {
    Account me = SignUp("searcher");
    std::map<std::string, Account> users;
    // "ABob" contains the search text but does not begin with it, and "Émile" tests letter case
    // outside ASCII.
    for (const char* name : {"Bobby", "bobcat", "ABob", "Bodil", "Émile"})
        users[name] = SignUp(name);
    EXPECT_EQ(Search(me, "BOB"), (std::vector<std::string>{"Bobby", "bobcat"}));
    // Blanks around the text are ignored. The expected order is alphabetical without regard to
    // case: "Bobby" before "bobcat".
    EXPECT_EQ(Search(me, " bo "), (std::vector<std::string>{"Bobby", "bobcat", "Bodil"}));
    EXPECT_EQ(Search(me, "émi"), std::vector<std::string>{"Émile"});
    EXPECT_EQ(Search(me, "zz"), std::vector<std::string>{}) << "a name that matches nobody";
    EXPECT_EQ(Search(me, "searcher"), std::vector<std::string>{}) << "the searcher is not listed";
    // As LIKE patterns "%" would match all users and "b%" those beginning with b. Taken literally
    // they match nobody.
    for (const char* hostile : {"%", "_", "' OR 1=1 --", "b%"})
        EXPECT_EQ(Search(me, hostile), std::vector<std::string>{}) << hostile;

    // Users who blocked the searcher are not found; disabled accounts neither.
    const Account& b = users["Bodil"];
    // Here the block goes from the person found to the searcher; it hides bodil from this
    // searcher's results.
    ASSERT_EQ(Block(b, me).status, 200);
    EXPECT_EQ(Search(me, "bo"), (std::vector<std::string>{"Bobby", "bobcat"}));
    Admin({"disable", "--name", "bobcat"});
    EXPECT_EQ(Search(me, "bo"), std::vector<std::string>{"Bobby"});

    // Forty characters are too long a search text and are refused, not cut off.
    EXPECT_EQ(http_->Get("/v2/users/" + me.id + "/search?s=" + std::string(40, 'a'), me.token).status, 400);
    EXPECT_EQ(http_->Get("/v2/users/" + b.id + "/search?s=bo", me.token).status, 403);
}

TEST_P(FriendsTest, SearchPagesAreLimitedAndTheEmptySearchListsRecentUsers) {
    Account me = SignUp("me");
    // Sixty users are more than the fifty of a page. Numbering from 100 gives all names three
    // digits, so alphabetical order equals numerical order and p100 must come first.
    for (int i = 0; i < 60; ++i) {
        Account u = SignUp("p" + std::to_string(100 + i));
        Heartbeat(u);
    }
    EXPECT_EQ(Search(me, "p").size(), 50u);
    EXPECT_EQ(Search(me, "p1").front(), "p100");
    // Gives the searcher a recent heartbeat too, so that "me" would qualify for the list of recent
    // users if it were not left out on purpose.
    Heartbeat(me);
    // Brings the heartbeats into the store before the search for recent users is made.
    server().FlushPresence();
    auto recent = Search(me, "");
    EXPECT_EQ(recent.size(), 50u);
    EXPECT_EQ(std::count(recent.begin(), recent.end(), "me"), 0) << "the searcher is left out";
}

TEST_P(FriendsTest, AnInvitationReachesTheInboxAndIsAnsweredOnce) {
    Account host = SignUp("hana"), fay = SignUp("fay"), gus = SignUp("gus");
    // The inbox before any invitation, for comparison with the reply further down.
    EXPECT_EQ(Inbox(fay).R()["Error"], true) << "nothing waits: the device goes on polling";
    std::string room = Table(host);
    ASSERT_EQ(Seat(host, room, 1, "invite", fay.id).R()["Error"], false);
    ASSERT_EQ(Seat(host, room, 2, "invite", gus.id).R()["Error"], false);
    ASSERT_EQ(Seat(host, room, 3, "public", "0").R()["Error"], false);

    auto inbox = Inbox(fay);
    ASSERT_EQ(inbox.R()["Error"], false) << inbox.body;
    // Room and seat are strings in this reply, the seat as "1"; the exact comparison keeps them
    // so.
    EXPECT_EQ(inbox.R()["InvitationData"], json({{"RoomId", room}, {"SlotId", "1"}, {"HostName", "hana"}}));
    EXPECT_EQ(Inbox(fay).R()["InvitationData"]["SlotId"], "1") << "offered until answered";
    EXPECT_EQ(Answer(gus, room, 1, "1").R()["Error"], true) << "gus cannot take fay's seat";

    // Fay declines: the seat opens to anybody and the invitation is not offered again.
    EXPECT_EQ(Answer(fay, room, 1, "0").R()["Error"], false);
    // Both an empty inbox and a refused second answer are required: after declining, fay cannot
    // change her mind through the old invitation.
    EXPECT_EQ(Inbox(fay).R()["Error"], true);
    EXPECT_EQ(Answer(fay, room, 1, "1").R()["Error"], true) << "answered once";
    auto lobby = http_->Get("/ApisList/getRoomSearch?UserId=" + gus.id + "&SearchKey=", gus.token);
    ASSERT_EQ(lobby.R()["RoomData"].size(), 1u) << lobby.body;
    // Seat 1 was reserved with fay's id as its key. After the refusal it has the same type and key
    // as a seat that was opened to the public.
    auto seat1 = lobby.R()["RoomData"][0]["SlotData"][1];
    EXPECT_EQ(seat1["Type"], "public");
    EXPECT_EQ(seat1["Key"], "0");

    // Gus accepts: he sits at his seat, and his invitation is gone too.
    EXPECT_EQ(Answer(gus, room, 2, "1").R()["Error"], false);
    // The host sits at seat 0 and gus at 2. Seat 1, declined, and seat 3, never taken, are absent
    // from the map.
    EXPECT_EQ(Seated(host, room), (std::map<int, std::string>{{0, host.id}, {2, gus.id}}));
    EXPECT_EQ(Inbox(gus).R()["Error"], true);
    EXPECT_EQ(
        http_
            ->Get("/ApisList/leaveGame?RoomId=" + room + "&UserId=" + gus.id + "&FairPlayStatus=0", gus.token)
            .R()["Error"],
        false);
    // Leaving frees the seat but must not bring back the invitation it was taken with.
    EXPECT_EQ(Inbox(gus).R()["Error"], true) << "an accepted invitation stays answered after a leave";

    // One wrong value at a time: a status other than 0 and 1, the host's seat 0, a seat beyond 3,
    // and a seat that is no number. All are malformed requests and so get 400, unlike the refusals
    // above.
    for (auto [slot, status] : {std::pair{"1", "2"}, {"0", "1"}, {"4", "1"}, {"x", "0"}})
        EXPECT_EQ(http_
                      ->Get("/ApisList/InviteResponse?RoomId=" + room + "&SlotId=" + slot +
                                "&Status=" + status + "&UserId=" + gus.id,
                            gus.token)
                      .status,
                  400)
            << slot << " " << status;
    EXPECT_EQ(http_->Get("/Challenge/fetchInbox?UserId=" + fay.id, gus.token).status, 403);
}

TEST_P(FriendsTest, AnInvitationEndsWithItsTableAndHostsAreLimitedPerMinute) {
    Account host = SignUp("hana");
    std::vector<Account> pals;
    // Five guests, one more than the four invitations a host may make per minute.
    for (int i = 0; i < 5; ++i)
        pals.push_back(SignUp("pal" + std::to_string(i)));
    std::string first = Table(host);
    ASSERT_EQ(Seat(host, first, 1, "invite", pals[0].id).R()["Error"], false);
    ASSERT_EQ(Seat(host, first, 2, "invite", pals[1].id).R()["Error"], false);
    // Were the repeat counted, the host would have used three invitations here and the second one
    // at the next table would be refused.
    EXPECT_EQ(Seat(host, first, 2, "invite", pals[1].id).R()["Error"], false) << "a repeat is no new one";
    // The host leaves before the first game: the table closes and its invitations expire.
    ASSERT_EQ(http_
                  ->Get("/ApisList/leaveGame?RoomId=" + first + "&UserId=" + host.id + "&FairPlayStatus=0",
                        host.token)
                  .R()["Error"],
              false);
    // The invitation is no longer offered, and below it cannot be accepted through the old room id
    // either.
    EXPECT_EQ(Inbox(pals[0]).R()["Error"], true);
    EXPECT_EQ(Answer(pals[0], first, 1, "1").R()["Error"], true);

    // Closing tables does not reset the count: two more this minute, then a refusal the device shows.
    std::string second = Table(host);
    ASSERT_EQ(Seat(host, second, 1, "invite", pals[2].id).R()["Error"], false);
    ASSERT_EQ(Seat(host, second, 2, "invite", pals[3].id).R()["Error"], false);
    // Two invitations at the closed table and two at this one make four, so this fifth one is over
    // the limit.
    auto refused = Seat(host, second, 3, "invite", pals[4].id);
    EXPECT_EQ(refused.R()["Error"], true);
    EXPECT_EQ(refused.R()["Status"], 429);
    // A refused invitation must not reach the guest's inbox.
    EXPECT_EQ(Inbox(pals[4]).R()["Error"], true);
    // One millisecond more than a minute, after which the same seat and guest are accepted.
    clock_->Advance(60'001);
    EXPECT_EQ(Seat(host, second, 3, "invite", pals[4].id).R()["Error"], false);
    EXPECT_EQ(Inbox(pals[4]).R()["InvitationData"]["RoomId"], second);
}

INSTANTIATE_TEST_SUITE_P(Backends, FriendsTest, ::testing::ValuesIn(Backends()), BackendName);

}  // namespace
}  // namespace rv::server::test
