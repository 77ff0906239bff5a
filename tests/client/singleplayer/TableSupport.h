// Shared fixtures of the offline game's tests: a table of plain objects on the virtual clock, hands dealt
// by hand, and an observer that writes down what happens.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/core/CoreTestSupport.h"
#include "core/CardDealer.h"
#include "core/GameObserver.h"
#include "core/ScoreManager.h"
#include "singleplayer/SinglePlayer.h"
#include "singleplayer/SinglePlayerGameManager.h"
#include "singleplayer/SinglePlayerTable.h"

namespace rv::test {

// What happened, one short line per event.
struct EventLog : GameObserver {
    std::vector<std::string> lines;
    void OnBid(int seat, int bid, bool dp) override {
        lines.push_back("bid " + std::to_string(seat) + " " + std::to_string(bid) + (dp ? " dp" : ""));
    }
    void OnTrump(int seat, Suit suit) override {
        lines.push_back("trump " + std::to_string(seat) + " " + std::to_string(int(suit)));
    }
    void OnPlay(int seat, int trick, const Card& card) override {
        lines.push_back("play " + std::to_string(seat) + " " + std::to_string(trick) + " " + card.name);
    }
    void OnDropOut(int seat, int trick) override {
        lines.push_back("out " + std::to_string(seat) + " " + std::to_string(trick));
    }
    void OnTrick(int trick, int winner, int a, int b) override {
        lines.push_back("trick " + std::to_string(trick) + " " + std::to_string(winner) + " " +
                        std::to_string(a) + ":" + std::to_string(b));
    }
    void OnDealEnd(int, int bidder, int bid, bool, int a, int b, int, int) override {
        lines.push_back("deal_end " + std::to_string(bidder) + " " + std::to_string(bid) + " " +
                        std::to_string(a) + ":" + std::to_string(b));
    }
    bool Has(const std::string& line) const {
        for (auto& l : lines)
            if (l == line) return true;
        return false;
    }
};

struct TableFixture : CoreFixture {
    SinglePlayerTable table = SinglePlayerTable::Build();
    SinglePlayerGameManager* mgr = table.manager;
    EventLog events;

    TableFixture() {
        hooks.InstallOn(table.root->GetComponent<CardDeck>());
        hooks.InstallOn(table.root->GetComponent<CardDealer>());
        hooks.InstallOn(table.root->GetComponent<ScoreManager>());
        hooks.InstallOn(mgr);
        for (auto* seat : table.seats)
            hooks.InstallOn(seat);
        app.RunFrame();  // the controller starts: profiles, bot strengths
        mgr->observers.Add(&events);
    }
    SinglePlayer* Seat(int s) const { return table.seats[size_t(s)]; }
    // Plays a card of `seat` into the current trick.
    void OnTable(int seat, const std::string& card) { Seat(seat)->AddCardInPlayed(C(card), true, false); }
};

}  // namespace rv::test
