// Tables and seats over HTTP: creation and set-up, the lobby list, joins and their refusals, the waiting
// table's status and ready marks, quick join, the realtime room name, leaving, freeing lapsed seats, and
// quick joins of many users at once.
#include <algorithm>
#include <chrono>
#include <iostream>
#include <latch>
#include <map>
#include <set>
#include <thread>

#include "server/TestServer.h"
#include "server/api/Results.h"
#include "server/api/TablesApi.h"
#include "server/realtime/RoomBindings.h"
#include "server/store/Store.h"

namespace rv::server::test {
namespace {

// Drives the table endpoints over HTTP as several signed-up users and compares the replies with
// later polls and, in places, with the server's store. The helpers build on each other: Create
// opens a table with the host on seat 0, Table adds set-ups for seats 1 to 3, and ReadyTable fills
// those seats and marks all four users ready. Most helpers return the raw reply so that a test can
// check refusals as well as successes. The server, its store and the manual clock are shared by
// all users of a test, so the order of polls, heartbeats and clock steps decides who counts as
// online.
class TablesTest : public ServerTest {
protected:
    // The expectations do not stop the test, so a refused creation comes back as an empty id if
    // the reply has no RoomId. The league flag travels in the query, and the body is a single zero
    // byte.
    std::string Create(const Account& host, bool league = false) {
        auto r = http_->Raw("POST", "/v2/rooms/" + host.id + "?league=" + (league ? "true" : "false"),
                            std::string(1, '\0'), {"Authorization: Bearer " + host.token});
        EXPECT_EQ(r.status, 200) << r.body;
        EXPECT_EQ(r.R()["Error"], false) << r.body;
        return r.R().value("RoomId", "");
    }
    // The key's meaning depends on the type: for "public" the number of finished games a joiner
    // needs, for "private" the password, for "invite" the invited user's id. It is URL-encoded
    // because passwords may hold spaces.
    HttpResult Seat(const Account& host, const std::string& room, int slot, const std::string& type,
                    const std::string& key) {
        return http_->Raw("POST",
                          "/v2/rooms/" + room + "/slots?slot_id=" + std::to_string(slot) +
                              "&key=" + Http::Encode(key) + "&type=" + type,
                          std::string(1, '\0'), {"Authorization: Bearer " + host.token});
    }
    // A table with the host and three seats set up as given (public with key "0" by default).
    std::string Table(const Account& host, bool league = false,
                      std::vector<std::pair<std::string, std::string>> seats = {}) {
        std::string room = Create(host, league);
        // Pads a short list with open seats: an empty list becomes three public seats with key
        // "0". A list longer than three would be cut.
        seats.resize(3, {"public", "0"});
        for (int slot = 1; slot <= 3; ++slot) {
            // Seat 0 is the host's from creation on, so the list starts at seat 1: seats[0]
            // describes seat 1 and seats[2] describes seat 3.
            auto r = Seat(host, room, slot, seats[slot - 1].first, seats[slot - 1].second);
            EXPECT_EQ(r.R()["Error"], false) << r.body;
        }
        return room;
    }
    HttpResult Join(const Account& a, const std::string& room, int slot, const std::string& password = "") {
        std::string q = "/ApisList/roomjoinaftersearch?UserId=" + a.id + "&RoomId=" + room +
                        "&SlotId=" + std::to_string(slot);
        // An empty password leaves the parameter out altogether, which is how the tests send a
        // join without a password.
        if (!password.empty()) q += "&Password=" + Http::Encode(password);
        return http_->Get(q, a.token);
    }
    // This is also the caller's own poll, so calling it refreshes the OnlineStatus of a and of
    // nobody else at the table.
    HttpResult Status(const Account& a, const std::string& room) {
        return http_->Get("/v2/rooms/" + room, a.token);
    }
    // The seat entries of the waiting table's poll, by seat number.
    std::map<int, json> Seats(const Account& a, const std::string& room) {
        // Only listed seats get an entry. Indexing the result with an absent seat number would
        // insert a null entry, so absence is checked with count() or size().
        std::map<int, json> out;
        auto r = Status(a, room);
        // The poll wraps its seat list in an outer array, hence at(0). The quick-join and
        // getRoomStatus replies carry the list directly.
        for (const auto& e : r.R()["RoomData"]["SlotData"].at(0))
            out[e["SlotId"].get<int>()] = e;
        return out;
    }
    // The request names no table: the server finds the seat from the user, and answers 404 when
    // the user holds none.
    HttpResult Ready(const Account& a) {
        return http_->Raw("POST", "/v2/users/" + a.id + "/ready", std::string(1, '\0'),
                          {"Authorization: Bearer " + a.token});
    }
    HttpResult Leave(const Account& a, const std::string& room) {
        return http_->Get("/ApisList/leaveGame?RoomId=" + room + "&UserId=" + a.id + "&FairPlayStatus=0",
                          a.token);
    }
    // The "PhotonId" sent here is a region. The reply returns it as "Region" and puts the name
    // made by the server in its own "PhotonId".
    HttpResult NameRoom(const Account& a, const std::string& room) {
        return http_->Post("/Challenge/setPhotonId", {{"RoomId", room}, {"PhotonId", "eu"}}, a.token);
    }
    HttpResult QuickJoin(const Account& a) {
        return http_->Post("/Challenge/quickJoin", {{"UserId", a.id}}, a.token);
    }
    HttpResult Search(const Account& a, const std::string& text = "") {
        return http_->Get("/ApisList/getRoomSearch?UserId=" + a.id + "&SearchKey=" + Http::Encode(text),
                          a.token);
    }
    // Writes to the database behind the server's back, so the next join must see the stored
    // number. As a plain UPDATE it changes nothing if the user has no user_stats row.
    void SetFinishedGames(const Account& a, int n) {
        OpenDatabase(DbUrl())->Open({})->ExecScript(
            "UPDATE user_stats SET games_finished = " + std::to_string(n) + " WHERE user_id = " + a.id);
    }
    // Names are the prefix plus an index from 0, so Users("rita", 5) gives rita0 to rita4; tests
    // rely on this when they compare HostName.
    std::vector<Account> Users(const std::string& prefix, int n) {
        std::vector<Account> out;
        for (int i = 0; i < n; ++i)
            out.push_back(SignUp(prefix + std::to_string(i)));
        return out;
    }
    // Four users seated at a table of the first, all ready.
    std::string ReadyTable(const std::vector<Account>& four) {
        // User i sits on seat i, with the host on 0, so an index into the vector is also a seat
        // number.
        std::string room = Table(four[0]);
        for (int i = 1; i < 4; ++i)
            EXPECT_EQ(Join(four[i], room, i).R()["Error"], false);
        for (const auto& a : four)
            EXPECT_EQ(Ready(a).status, 200);
        return room;
    }
};

TEST_P(TablesTest, CreatedTableListsOnlyTheHostAndSetUpEndsAtFourSeats) {
    Account host = SignUp("hana");
    std::string room = Create(host, true);
    // The id becomes part of every later path, so nothing after this would mean anything with an
    // empty one.
    ASSERT_FALSE(room.empty());
    auto r = Status(host, room);
    EXPECT_EQ(r.R()["RoomData"]["league"], true);
    EXPECT_TRUE(r.R()["RoomData"]["PhotonId"].is_null());
    auto seats = Seats(host, room);
    ASSERT_EQ(seats.size(), 1u);
    EXPECT_EQ(seats[0]["Type"], "");
    EXPECT_EQ(seats[0]["SlotStatus"], 1);
    EXPECT_EQ(seats[0]["OnlineStatus"], 1);
    EXPECT_EQ(seats[0]["isReady"], false);
    EXPECT_EQ(seats[0]["UserId"], host.id);
    EXPECT_EQ(seats[0]["UserName"], "hana");

    Account other = SignUp("ivo");
    EXPECT_EQ(Seat(other, room, 1, "public", "0").R()["Error"], true) << "only the host sets up seats";
    EXPECT_EQ(Seat(host, room, 1, "public", "0").R()["Error"], false);
    EXPECT_EQ(Seat(host, room, 1, "public", "0").R()["Error"], false) << "a repeated set-up is no error";
    EXPECT_EQ(Seat(host, room, 2, "private", "s3cret").R()["Error"], false);
    EXPECT_EQ(Seat(host, room, 3, "invite", other.id).R()["Error"], false);
    // All three seats are set up by now, and this asks for seat 3 with other settings than its
    // invite. Unlike the identical repeat for seat 1 above, it is refused.
    auto full = Seat(host, room, 3, "public", "0");
    EXPECT_EQ(full.R()["Error"], true);
    EXPECT_EQ(full.R()["Message"], "Slot Limit Reached");
    // Set-up seats hold nobody, so the poll still lists only the host.
    EXPECT_EQ(Seats(host, room).size(), 1u);

    // Bad requests get HTTP 400, not a 200 with Error set. The cases are the host's own seat, a
    // seat past 3, an unknown type, a public key that is no number, a private seat without a
    // password, and an invite for an id no user here was given. Each runs on a new table, so an
    // earlier set-up cannot be the cause of the refusal.
    for (auto [slot, type, key] : {std::tuple{0, "public", "0"},
                                   {4, "public", "0"},
                                   {1, "vip", "0"},
                                   {1, "public", "many"},
                                   {2, "private", ""},
                                   {3, "invite", "999999"}})
        EXPECT_EQ(Seat(host, Create(host), slot, type, key).status, 400) << slot << " " << type << " " << key;
}

TEST_P(TablesTest, LobbyListsJoinableTablesWithoutPasswordsAndCounts) {
    Account host = SignUp("jonas");
    Account seeker = SignUp("kim");
    std::string room = Table(host, false, {{"public", "100"}, {"private", "hunter2"}, {"public", "0"}});
    Create(SignUp("lone"));  // not set up yet: not listed
    // These two heartbeats make up the PlayersOnline of 2 below; the third user has created a
    // table but sent none.
    Heartbeat(host);
    Heartbeat(seeker);

    auto r = Search(seeker);
    ASSERT_EQ(r.R()["Error"], false) << r.body;
    EXPECT_EQ(r.R()["PlayersOnline"], 2);
    EXPECT_EQ(r.R()["OngoingGames"], 0);
    ASSERT_EQ(r.R()["RoomData"].size(), 1u);
    const json& t = r.R()["RoomData"][0];
    EXPECT_EQ(t["RoomId"], room);
    EXPECT_EQ(t["SlotsFilled"], 1);
    // The lobby lists all four seats, taken or open, so a seeker can see what each one asks for.
    // The waiting table's poll lists only the occupied ones.
    ASSERT_EQ(t["SlotData"].size(), 4u);
    EXPECT_EQ(t["SlotData"][0]["UserName"], "jonas");
    EXPECT_EQ(t["SlotData"][1]["Key"], "100");
    EXPECT_EQ(t["SlotData"][2]["Type"], "private");
    EXPECT_EQ(t["SlotData"][2]["Key"], "") << "a seat password never reaches a client";
    // Searches the whole raw reply, so the password would also be noticed in a field this test
    // does not look at.
    EXPECT_EQ(r.body.find("hunter2"), std::string::npos);

    EXPECT_EQ(Search(seeker, "JON").R()["RoomData"].size(), 1u) << "search matches seated names, any case";
    EXPECT_EQ(Search(seeker, "nobody").R()["RoomData"].size(), 0u);

    // The entry refresh: seated seats only; unknown tables say so, with the counters.
    auto e = http_->Get("/Challenge/getRoomStatus?RoomId=" + room, seeker.token);
    EXPECT_EQ(e.R()["Error"], false);
    EXPECT_EQ(e.R()["RoomData"]["SlotData"].size(), 1u);
    auto gone = http_->Get("/Challenge/getRoomStatus?RoomId=987654", seeker.token);
    EXPECT_EQ(gone.R()["Error"], true);
    EXPECT_EQ(gone.R()["Message"], "Room not available");
    EXPECT_TRUE(gone.R().contains("PlayersOnline") && gone.R().contains("OngoingGames"));
}

TEST_P(TablesTest, JoinRefusalsComeFromTheServer) {
    Account host = SignUp("lena");
    Account guest = SignUp("mats");
    Account third = SignUp("nils");
    std::string room =
        Table(host, false, {{"public", "1000"}, {"private", "open sesame"}, {"invite", third.id}});

    // The limit is inclusive: with key "1000", 999 finished games are refused and exactly 1000 are
    // enough.
    SetFinishedGames(guest, 999);
    EXPECT_EQ(Join(guest, room, 1).R()["Message"], "NotPlayedEnoughGames");
    SetFinishedGames(guest, 1000);
    EXPECT_EQ(Join(guest, room, 1).R()["Error"], false);
    // This user's finished games were never raised to the seat's 1000, yet the answer is about the
    // seat being taken: occupancy is reported ahead of the games limit.
    EXPECT_EQ(Join(third, room, 1).R()["Message"], "SlotAlreadyTaken");

    Account fourth = SignUp("olle");
    EXPECT_EQ(Join(fourth, room, 2).R()["Message"], "WrongPassword") << "no password";
    // Only the last letter differs in case, so this pins that passwords are compared
    // case-sensitively.
    EXPECT_EQ(Join(fourth, room, 2, "open sesamE").R()["Message"], "WrongPassword");
    EXPECT_EQ(Join(fourth, room, 3).R()["Error"], true) << "kept for the invited user";
    EXPECT_EQ(Join(fourth, room, 2, "open sesame").R()["Error"], false);
    EXPECT_EQ(Join(third, room, 3).R()["Error"], false);
    EXPECT_EQ(Join(third, "424242", 1).R()["Message"], "Room not available");

    // One seat per user: joining another table gives up the first seat.
    Account host2 = SignUp("pia");
    std::string room2 = Table(host2);
    EXPECT_EQ(Join(guest, room2, 2).R()["Error"], false);
    EXPECT_EQ(Seats(host, room).count(1), 0u);
    EXPECT_EQ(Seats(host2, room2).count(2), 1u);
}

TEST_P(TablesTest, OnlineStatusFollowsEachUsersOwnPollsAndLapsedSeatsAreFreed) {
    auto u = Users("quinn", 3);
    std::string room = Table(u[0]);
    Join(u[1], room, 1);
    Join(u[2], room, 2);
    // Counted from the joins at 0 s, u[1] polls at 8 s and the host at 12 s. At 12 s u[1] was last
    // heard 4 s ago and shows as online, while u[2] has been silent since joining and shows as
    // offline though still seated.
    clock_->Advance(8 * 1000);
    Status(u[1], room);
    clock_->Advance(4 * 1000);
    auto seats = Seats(u[0], room);  // the host's own poll counts for the host
    EXPECT_EQ(seats[0]["OnlineStatus"], 1);
    EXPECT_EQ(seats[1]["OnlineStatus"], 1);
    EXPECT_EQ(seats[2]["OnlineStatus"], 0) << "no poll for 12 s";

    // Heartbeats keep the seats; silence longer than the online window frees them.
    Heartbeat(u[0]);
    Heartbeat(u[1]);
    // The heartbeats fall at 12 s and 72 s, and the check at 87 s. The first two users are then 15
    // s silent and keep their seats; u[2] has sent nothing since its join at 0 s, so only that
    // seat is freed.
    clock_->Advance(60 * 1000);
    Heartbeat(u[0]);
    Heartbeat(u[1]);
    clock_->Advance(15 * 1000);
    EXPECT_EQ(server().tables().FreeLapsedSeats(), 1);
    seats = Seats(u[0], room);
    EXPECT_EQ(seats.size(), 2u);
    EXPECT_EQ(seats.count(2), 0u);

    // The host going silent before the first game closes the table; the guest's poll then lists nobody.
    clock_->Advance(60 * 1000);
    Heartbeat(u[1]);
    clock_->Advance(15 * 1000);
    // The host was last heard at the poll at 87 s and is 75 s silent at 162 s, while the guest
    // sent a heartbeat 15 s ago. The count is 1 for the host's lapsed seat; the guest loses its
    // seat with the closed table but is not counted.
    EXPECT_EQ(server().tables().FreeLapsedSeats(), 1);
    auto r = Status(u[1], room);
    EXPECT_EQ(r.R()["Error"], false);
    EXPECT_TRUE(r.R()["RoomData"]["SlotData"].at(0).empty());
    // TableOf answers 0 for a user who sits nowhere.
    EXPECT_EQ(server().store().TableOf(std::stoll(u[1].id)), 0);
}

TEST_P(TablesTest, RoomNameOnlyForTheHostOfAReadyTableAndStableOnceGiven) {
    auto u = Users("rita", 5);
    std::string room = Table(u[0]);
    for (int i = 1; i < 4; ++i)
        Join(u[i], room, i);
    for (int i = 0; i < 3; ++i)
        Ready(u[i]);
    EXPECT_EQ(Seats(u[0], room)[3]["isReady"], false);
    EXPECT_EQ(NameRoom(u[0], room).R()["Error"], true) << "one seat not ready";
    // The last mark comes before the guest's attempt, so that refusal can only be about who asks
    // and not about readiness.
    Ready(u[3]);
    EXPECT_EQ(NameRoom(u[1], room).R()["Error"], true) << "not the host";
    EXPECT_EQ(Ready(u[4]).status, 404) << "ready without a seat";

    auto first = NameRoom(u[0], room);
    ASSERT_EQ(first.R()["Error"], false) << first.body;
    std::string name = first.R()["PhotonId"];
    EXPECT_EQ(first.R()["Region"], "eu");
    EXPECT_GE(name.size(), 32u);
    // Asking again must return the same name, since the other players learn it from their polls
    // and all four have to meet in one room.
    EXPECT_EQ(NameRoom(u[0], room).R()["PhotonId"], name);
    EXPECT_EQ(Status(u[2], room).R()["RoomData"]["PhotonId"], name);
    // Giving the room its name is what turns the waiting table into an ongoing game, as the lobby
    // counts it.
    EXPECT_EQ(Search(u[4]).R()["OngoingGames"], 1);

    // The room admits exactly the seated users, from the answer on and across a restart.
    auto bindings = server().roomBindings();
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(bindings->Allows(name, std::stoll(u[i].id)));
    EXPECT_FALSE(bindings->Allows(name, std::stoll(u[4].id)));
    // A user who is seated and bound elsewhere still gets no access to a name that was never given
    // out.
    EXPECT_FALSE(bindings->Allows("t1-guessed", std::stoll(u[0].id)));
    Restart();
    // Fetched anew so that the check asks the restarted server and not the object held from
    // before. That the binding still holds shows it outlives the server process state.
    bindings = server().roomBindings();
    EXPECT_TRUE(bindings->Allows(name, std::stoll(u[3].id)));

    // A guest who leaves mid-game is unbound; the freed seat is a replacement seat that quick join offers.
    EXPECT_EQ(Leave(u[3], room).R()["Error"], false);
    EXPECT_FALSE(bindings->Allows(name, std::stoll(u[3].id)));
    auto q = QuickJoin(u[4]);
    ASSERT_EQ(q.R()["Error"], false) << q.body;
    EXPECT_EQ(q.R()["RoomData"]["RoomId"], room);
    EXPECT_EQ(q.R()["RoomData"]["OngoingStatus"], 1);
    EXPECT_EQ(q.R()["RoomData"]["HostName"], "rita0");
    EXPECT_TRUE(bindings->Allows(name, std::stoll(u[4].id)));
    // The previous holder of seat 3 had marked it ready; the mark belongs to the user and does not
    // pass to the replacement.
    EXPECT_EQ(Seats(u[4], room)[3]["isReady"], false);
    // The sign-in answer names the table for the rejoin at start-up.
    EXPECT_EQ(SignIn("rita2", "pw-1", u[2].device).R()["RoomId"], room);
    EXPECT_EQ(Leave(u[3], room).R()["Error"], false) << "leaving twice is done already";
}

TEST_P(TablesTest, QuickJoinPrefersIdleTablesAndTheIdleVariantOffersAnother) {
    auto u = Users("sam", 4);
    // Nothing open: the user gets a new Practice table of its own with three open seats.
    auto first = QuickJoin(u[0]);
    ASSERT_EQ(first.R()["Error"], false);
    std::string own = first.R()["RoomData"]["RoomId"];
    EXPECT_EQ(first.R()["RoomData"]["HostName"], "sam0");
    EXPECT_EQ(first.R()["RoomData"]["SlotData"].size(), 1u);

    auto second = QuickJoin(u[1]);
    EXPECT_EQ(second.R()["RoomData"]["RoomId"], own);
    EXPECT_EQ(second.R()["RoomData"]["SlotData"].size(), 2u) << "the joiner's own seat is listed";
    Account pro = SignUp("tova");
    std::string limited = Table(pro, false, {{"public", "100"}, {"public", "100"}, {"public", "100"}});
    EXPECT_NE(QuickJoin(u[2]).R()["RoomData"]["RoomId"], limited) << "a seat the user may not take";

    // RoomId names the table the user was just given and does not want. The server must seat the
    // user elsewhere and give up the old seat, leaving u[0] and u[1] alone at the first table.
    auto idle =
        http_->Post("/Challenge/quickJoinIdleRoom", {{"UserId", u[2].id}, {"RoomId", own}}, u[2].token);
    ASSERT_EQ(idle.R()["Error"], false) << idle.body;
    EXPECT_NE(idle.R()["RoomData"]["RoomId"], own);
    EXPECT_EQ(Seats(u[0], own).size(), 2u) << "the refused seat is released";
    // Read through another user's token, the status must name the new table, so the move is
    // visible to others and not just in the reply.
    EXPECT_EQ(
        http_->Get("/v2/users/" + u[2].id + "/status", u[0].token).j["response"]["room_slots"][0]["room_id"],
        idle.R()["RoomData"]["RoomId"]);
}

TEST_P(TablesTest, LeavingFreesTheSeatForTheNextJoiner) {
    auto u = Users("uno", 4);
    std::string room = Table(u[0]);
    Join(u[1], room, 1);
    Join(u[2], room, 2);
    // The same request is refused here and accepted below, and only the leave in between makes the
    // difference.
    EXPECT_EQ(Join(u[3], room, 2).R()["Message"], "SlotAlreadyTaken");
    EXPECT_EQ(Leave(u[2], room).R()["Error"], false);
    EXPECT_EQ(Seats(u[0], room).count(2), 0u);
    EXPECT_EQ(Join(u[3], room, 2).R()["Error"], false);
    EXPECT_EQ(Leave(u[2], "999999").R()["Error"], false) << "a closed or unknown table";
}

// Many users quick-joining at the same moment: nobody shares a seat, no table seats a fifth user, nobody
// sits at two tables, and every user's answer tells the seat the user really holds.
TEST_P(TablesTest, TwoHundredSimultaneousQuickJoins) {
    // A multiple of four, so that full tables come out even: 200 users must end at exactly 50
    // tables.
    constexpr int kUsers = 200;
    auto users = Users("qj", kUsers);
    // Sized before the threads start and never resized while they run. Each thread writes only its
    // own index, so no lock is needed, and the results are read after the joins.
    std::vector<HttpResult> replies(kUsers);
    std::vector<double> ms(kUsers);
    // One count per thread and one for the main thread: no request is sent until all 200 threads
    // exist and the main thread has arrived too.
    std::latch start(kUsers + 1);
    std::vector<std::thread> threads;
    for (int i = 0; i < kUsers; ++i)
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            auto t0 = std::chrono::steady_clock::now();
            replies[i] = QuickJoin(users[i]);
            ms[i] = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        });
    auto t0 = std::chrono::steady_clock::now();
    start.arrive_and_wait();
    for (auto& t : threads)
        t.join();
    double total = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    // Sorting breaks the link between index and user, which is fine because the times are used
    // only for the printed figures. Nothing is asserted about speed.
    std::sort(ms.begin(), ms.end());
    std::cout << "[ figures  ] " << GetParam() << ": " << kUsers << " quick joins in " << total
              << " ms; median " << ms[kUsers / 2] << " ms, slowest " << ms.back() << " ms\n";

    std::map<std::string, std::set<int>> seatsByTable;
    std::set<std::string> seen;
    for (int i = 0; i < kUsers; ++i) {
        ASSERT_EQ(replies[i].R()["Error"], false) << replies[i].body;
        std::string table = replies[i].R()["RoomData"]["RoomId"];
        int slot = -1;
        for (const auto& e : replies[i].R()["RoomData"]["SlotData"])
            if (e["UserId"] == users[i].id) slot = e["SlotId"];
        ASSERT_GE(slot, 0) << "user " << i << " not listed in its own answer";
        // insert() reports false when the seat number is already in the table's set, which means
        // two answers claimed the same seat.
        EXPECT_TRUE(seatsByTable[table].insert(slot).second)
            << "two users on seat " << slot << " of " << table;
        EXPECT_EQ(server().store().TableOf(std::stoll(users[i].id)), std::stoll(table))
            << "answer and store differ";
        seen.insert(users[i].id);
    }
    std::map<int64_t, int> perTable;
    std::set<int64_t> seatedUsers;
    // The second half ignores the answers and counts from the store, so a seat nobody was told
    // about would also show up here.
    for (const auto& s : server().store().SeatedUsers()) {
        ++perTable[s.tableId];
        EXPECT_TRUE(seatedUsers.insert(s.userId).second) << "user " << s.userId << " at two tables";
    }
    EXPECT_EQ(seatedUsers.size(), size_t(kUsers));
    for (const auto& [table, n] : perTable)
        EXPECT_LE(n, 4) << "table " << table;
    EXPECT_EQ(perTable.size(), size_t(kUsers / 4)) << "each table is filled before a new one opens";
}

// The deal a seated user plays, as the gold cards' once-per-deal rule sees it: none until the table's game
// runs, then numbered by the deals reported from the table; none again once the user has left.
TEST_P(TablesTest, AGoldCardCountsOncePerDealOfTheRunningTableTheUserSitsAt) {
    auto u = Users("gold", 4);
    Account away = SignUp("away");
    // Returns the reply's Status, or 0 if it has none. In this test 1 means the card was counted,
    // 3 that no deal is running for the user, and 4 that the user already had a card in this deal.
    auto addCard = [&](const Account& a, const std::string& card) {
        auto r = http_->Post("/v2/collectibles/add", {{"user_id", a.id}, {"card", card}}, a.token);
        return r.R().value("Status", 0);
    };
    for (const Account& a : {u[0], u[1], u[2], u[3], away})
        ASSERT_EQ(http_
                      ->Raw("POST", "/v2/users/" + a.id + "/reward", std::string(1, '\0'),
                            {"Authorization: Bearer " + a.token})
                      .j["response"]["show_rewards"],
                  true);
    // Empty when the user has no running deal, so the tests check it before reading tableId or
    // deal.
    auto dealOf = [&](const Account& a) { return server().api().runningDeal(std::stoll(a.id)); };

    std::string room = ReadyTable(u);
    EXPECT_FALSE(dealOf(u[1])) << "seated and ready, but no game runs yet";
    EXPECT_EQ(addCard(u[1], "AH"), 3);
    ASSERT_EQ(NameRoom(u[0], room).R()["Error"], false);
    ASSERT_TRUE(dealOf(u[1]));
    EXPECT_EQ(dealOf(u[1])->tableId, std::stoll(room));
    EXPECT_EQ(dealOf(u[1])->deal, 0);
    // The attempt before the game started was refused and must not have used up the card for deal
    // 0.
    EXPECT_EQ(addCard(u[1], "AH"), 1);
    EXPECT_EQ(addCard(u[1], "KS"), 4) << "a second card in the same deal";
    EXPECT_EQ(addCard(u[2], "KS"), 1) << "another player's card in that deal";
    EXPECT_EQ(addCard(away, "KS"), 3) << "at no table";

    // The deal's report: the next deal may give each of them a card again.
    DealReport report;
    // Listed in seat order. The report sets no table id here, yet the deal number of the table
    // these four sit at goes from 0 to 1.
    report.seatUsers = {std::stoll(u[0].id), std::stoll(u[1].id), std::stoll(u[2].id), std::stoll(u[3].id)};
    report.scores = {7, 7};
    report.bid = 7;
    RecordDealReport(server().api(), report);
    EXPECT_EQ(dealOf(u[3])->deal, 1);
    EXPECT_EQ(addCard(u[1], "AH"), 1);
    // Two additions were accepted, one in deal 0 and one in deal 1, so the count is 2, sent as a
    // string. The refused "KS" and the early "AH" left no trace.
    EXPECT_EQ(http_->Get("/v2/users/" + u[1].id, u[1].token).R()["UserData"]["collectibles"],
              json({{"AH", "2"}}));

    EXPECT_EQ(Leave(u[1], room).R()["Error"], false);
    EXPECT_FALSE(dealOf(u[1]));
    EXPECT_EQ(addCard(u[1], "QD"), 3) << "left the table";
    EXPECT_EQ(dealOf(u[0])->deal, 1) << "the others play on";
}

// Runs every TEST_P above once for each backend that Backends() returns, so the same rules are
// checked on each store.
INSTANTIATE_TEST_SUITE_P(Backends, TablesTest, ::testing::ValuesIn(Backends()), BackendName);

}  // namespace
}  // namespace rv::server::test
