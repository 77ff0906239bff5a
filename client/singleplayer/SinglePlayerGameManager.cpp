/*
 * Runs the offline game as a chain of coroutines and direct calls: one dealer draw, then for each
 * deal the dealing, bidding, trump choice, discards, refill and tricks, until the score ends the
 * game. During the tricks control passes back and forth with the seats: a seat that has played or
 * dropped out calls EnableNextPlayerTurn, which opens the next seat's turn or closes the trick.
 * From the deal on, Chip is the dealer's seat; TurnPlayerIndex is the acting seat and
 * PrevTurnPlayerIndex the one that led the trick. State tells a late trump choice that its
 * question is closed.
 */
#include "singleplayer/SinglePlayerGameManager.h"

#include <array>
#include <memory>
#include <string>

#include "core/CardDealer.h"
#include "core/CardDeck.h"
#include "core/CardHand.h"
#include "core/DealRules.h"
#include "core/GameObserver.h"
#include "core/GameRuleManager.h"
#include "core/Hooks.h"
#include "core/PlayerProfile.h"
#include "core/PseudoRandom.h"
#include "core/ScoreManager.h"
#include "core/UserSeatAgent.h"
#include "platform/Log.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Widgets.h"
#include "singleplayer/SinglePlayer.h"

namespace rv {

namespace {
void SetShown(GameObject* obj, bool shown) {
    if (obj && obj->activeSelf() != shown) obj->SetActive(shown);
}
}  // namespace

void SinglePlayerGameManager::Start() {
    // Before the game only the play button is offered.
    for (GameObject* panel : {BetUI, SuitSelectionUi, ChipObject, SuitObject, PressWhenReady})
        SetShown(panel, false);
    SetShown(PlayButton, true);
    for (auto* p : Players)
        p->HideFinalBet();
    Chip = 0;
    BuildSeatLists();
    AssignPlayers();
    // Type 1 gives medium opponents. It writes the level of all four seats, so a caller that wants
    // other levels must set them after Start.
    SelectTypeBot(1);
}

// All three lists hold the same players in the same order, so one seat index fits Players,
// _players and BasePlayers. They are copies: a change to Players needs another call.
void SinglePlayerGameManager::BuildSeatLists() {
    _players.assign(Players.begin(), Players.end());
    BasePlayers = _players;
}

int SinglePlayerGameManager::SeatOf(const BasePlayer* p) const {
    for (size_t i = 0; i < Players.size(); ++i)
        if (Players[i] == p) return int(i);
    return -1;
}

void SinglePlayerGameManager::Begin(Task t, const char* name) {
    StartCoroutine(std::move(t), name);
}

void SinglePlayerGameManager::AssignPlayers() {
    for (size_t k = 0; k < Players.size(); ++k) {
        if (k == 0) {
            Players[k]->SetProfileInfo(profiles->MyProfile());
            continue;
        }
        auto bot = std::make_shared<ProfileInfo>();
        bot->name = bot->userName = "Bot" + std::to_string(k);
        bot->pictureIndex = 1;
        Players[k]->SetProfileInfo(std::move(bot));
    }
}

void SinglePlayerGameManager::SelectTypeBot(int type) {
    if (Players.size() < 4) return;
    AILevel opponents;
    switch (type) {
        case 0:
            opponents = AILevel::Easy;
            break;
        case 1:
            opponents = AILevel::Medium;
            break;
        case 2:
            opponents = AILevel::Hard;
            break;
        case 3:
            opponents = AILevel::Expert;
            break;
        default:
            return;
    }
    // The partner is always medium; only the opponents follow the chosen strength.
    Players[0]->AiLevel = AILevel::Medium;
    Players[2]->AiLevel = AILevel::Medium;
    Players[1]->AiLevel = opponents;
    Players[3]->AiLevel = opponents;
}

void SinglePlayerGameManager::SetPlayers() {
    for (auto* p : Players) {
        p->Reset();
        if (p->Profile) p->Profile->SetLog("TID_Ready");
    }
}

void SinglePlayerGameManager::Reset() {
    if (ScoreManager::instance) ScoreManager::instance->Reset();
    TurnCounter = 0;
    SetPlayers();
}

void SinglePlayerGameManager::OnPlayPressed() {
    sound->PlayButtonClick();
    SetShown(PlayButton, false);
    // A new game replaces whatever the controller was still running.
    StopAllCoroutines();
    if (ScoreManager::instance) ScoreManager::instance->Reset();
    for (auto* p : Players)
        p->SetReady();
    State = GameState::Ready;
    gameOver_ = false;
    dealIndex_ = 0;
    Begin(DealerSelection(), "dealer selection");
}

// Starts a new game on the loaded scene. The coroutines stop first, so no step of the old game
// acts on the reset state, and Chip goes back to seat 0, the value the dealer draw is then given.
void SinglePlayerGameManager::RestartGame() {
    StopAllCoroutines();
    Reset();
    Chip = 0;
    gameOver_ = false;
    dealIndex_ = 0;
    Begin(DealerSelection(), "dealer selection");
}

void SinglePlayerGameManager::OnBetSelect(GameObject* button) {
    if (_currentActionPlayer) _currentActionPlayer->OnBetSelect(button);
}

void SinglePlayerGameManager::OnSuitSelect(int index) {
    SuitSelected(index);
}

// ---- dealer draw and deal ---------------------------------------------------------------------------

namespace {
void BuildDeck(GameObservers& observers, const char* purpose) {
    // Read before the reset, which draws on the generator, so that the observers get the seed this
    // deck was made from.
    const int32_t seedBefore = PseudoRandom::Seed();
    if (CardDealer::Instance) CardDealer::Instance->ResetDeck(-1, false);
    if (CardDeck::instance) observers.OnDeck(purpose, seedBefore, CardDeck::instance->gameDeck);
}
}  // namespace

Task SinglePlayerGameManager::DealerSelection() {
    State = GameState::DealerSelection;
    co_await WaitForSeconds(kDrawStartPause);
    TurnCounter = 0;
    SetPlayers();
    SetShown(ChipObject, true);
    BuildDeck(observers, "dealer_draw");
    co_await NextFrame();
    if (CardDealer::Instance) co_await CardDealer::Instance->DistributeFourCards(_players, Chip);
    co_await WaitForSeconds(kAfterDrawPause);
    // The four drawn cards are compared as trick 0 with clubs as trumps. The result is not yet the
    // dealer's seat, because StartDealing moves Chip on by one seat before it deals.
    Chip = DealRules::ChipAfterDraw(GameRuleManager::GetTurnWinnerIndex(_players, 0, Suit::Club));
    SetShown(ChipObject, false);
    StartGame();
}

// Entry to every deal, the first after the dealer draw and the later ones after
// NextDealAfterPause. The players and the round's scores are reset here, not in RoundOver, so the
// finished deal's figures last through the pause.
void SinglePlayerGameManager::StartGame() {
    TurnCounter = 0;
    SetPlayers();
    if (ScoreManager::instance) ScoreManager::instance->ResetRound();
    Begin(StartDealing(), "dealing");
}

Task SinglePlayerGameManager::StartDealing() {
    State = GameState::StartingCardDistribution;
    // The mark comes off the old dealer while Chip still names that seat; after the next line that
    // seat would be lost.
    BasePlayers[size_t(Chip)]->SetDealerStatus(false);
    Chip = DealRules::NextSeat(Chip);
    BuildDeck(observers, "deal");
    BasePlayers[size_t(Chip)]->SetDealerStatus(true);
    observers.OnDealer(Chip);
    sound->PlaySound("CardShuffle");
    co_await WaitForSeconds(kShufflePause);
    if (CardDealer::Instance) co_await CardDealer::Instance->DistributeStartingCards(_players, Chip, false);
    co_await WaitForSeconds(kAfterDealPause);
    CardHand* userHand = Players[0]->Hand;
    TaskHandle sort = userHand->SortAndAnimate();
    // Waiting for the sort means OnHand below reports seat 0's cards in their sorted places.
    co_await sort;
    userHand->ShowCards();
    if (!observers.empty())
        for (size_t s = 0; s < Players.size(); ++s)
            observers.OnHand(int(s), Players[s]->Hand->Cards());
    Begin(StartBet(), "bidding");
}

// ---- bidding ----------------------------------------------------------------------------------------

BasePlayer* SinglePlayerGameManager::CurrentBidder() const {
    return _currentActionPlayer;
}

void SinglePlayerGameManager::ShowBetUI(int minBet, bool isDealer) {
    if (!_currentActionPlayer) return;
    // -1 means no answer yet: StartBet polls until a bid stands here.
    _currentActionPlayer->Bet = -1;
    SetShown(BetUI, true);
    const BidOffer offer = BidOffer::ForPanel(minBet, isDealer);
    if (offer.forced) _currentActionPlayer->ForcedBet = true;
    const auto& buttons = BetButtons();
    for (size_t k = 0; k < buttons.size(); ++k) {
        // The first nine buttons are the bids from kMinBid up and the ones after them the pass: k
        // = 2 is kMinBid + 2, k = 9 is the pass. BetButtons must keep that order.
        const int bid = k < 9 ? DealRules::kMinBid + int(k) : DealRules::kPass;
        const bool disabled = !offer.Allows(bid);
        buttons[k]->GetComponent<Button>()->SetInteractable(!disabled);
        SetShown(buttons[k]->Find("line"), disabled);
    }
    // Asked after the buttons are set, because the agent's answer goes by which of them are
    // enabled.
    if (userAgent) userAgent->OnBidRequested(minBet, isDealer);
}

// Bidding keeps the rules and the order of seats; this coroutine paces it, shows it and feeds it
// one bid per pass of the loop. A seat's answer travels through its Bet field, whether the panel
// or a bot set it.
Task SinglePlayerGameManager::StartBet() {
    State = GameState::BetSelection;
    Bidding bidding = Bidding::StartedBy(Chip);
    HighestBetPlayer = nullptr;
    while (!bidding.Done()) {
        const int s = bidding.Seat();
        SinglePlayer* p = Players[size_t(s)];
        if (p->IsMainPlayer) p->Hand->ShowCards();
        if (p->Profile) p->Profile->SetGlowStatus(true);
        _currentActionPlayer = p;
        const BidOffer offer = bidding.Offer();
        if (p->IsMainPlayer && p->Bet == -1) ShowBetUI(offer.minBet, bidding.DealerBids());
        if (p->Profile) p->Profile->SetLog("TID_Bidding");
        if (p->IsMainPlayer) {
            while (p->Bet == -1)
                co_await WaitForSeconds(kUserBidPoll);
        } else {
            co_await WaitForSeconds(kBotBidPause);
            p->MakeBet(offer.minBet);
        }
        const int bid = p->Bet;
        if (bid == 0) {
            if (p->Profile) p->Profile->SetLog("TID_Passed");
            sound->PlaySound("Pass");
        } else {
            if (p->Profile) p->Profile->SetLog("TID_Bet", " " + std::to_string(bid));
            sound->PlaySound("Betting");
            // The double penalty belongs to the highest bid alone; lower bids leave the flag as it
            // was.
            if (bid == DealRules::kMaxBid) p->DoublePenalty = offer.doublePenalty;
        }
        observers.OnBid(s, bid, bid == DealRules::kMaxBid && p->DoublePenalty);
        co_await WaitForSeconds(kBidStepPause);
        if (p->IsMainPlayer) HideBetUI();
        if (bidding.Take(bid)) {
            if (HighestBetPlayer) HighestBetPlayer->HideFinalBet();
            HighestBetPlayer = p;
        }
        if (p->Profile) p->Profile->SetGlowStatus(false);
        co_await WaitForSeconds(kBidStepPause);
    }
    // The winner of the bidding names trumps, comes first in the discards and leads the first
    // trick, all through TurnPlayerIndex.
    TurnPlayerIndex = bidding.Bidder();
    HighestBetPlayer = BasePlayers[size_t(TurnPlayerIndex)];
    co_await WaitForSeconds(kAfterBiddingPause);
    Begin(SuitSelection(), "trump choice");
}

// ---- trumps, discards and refill --------------------------------------------------------------------

Task SinglePlayerGameManager::SuitSelection() {
    // SuitSelected accepts a choice in this state alone. For the user's seat the coroutine ends
    // once the panel is open, and SuitSelected carries the game on.
    State = GameState::SuitSelection;
    co_await NextFrame();
    SinglePlayer* bidder = Players[size_t(TurnPlayerIndex)];
    if (!bidder->IsMainPlayer) {
        co_await WaitForSeconds(kBotSuitPause);
        bidder->ChooseSuit();
    } else {
        SetShown(SuitSelectionUi, true);
        bidder->Hand->ShowCards();
        if (userAgent) userAgent->OnSuitRequested();
    }
}

void SinglePlayerGameManager::SuitSelected(int index) {
    // A second press (or a late one) must not start a second round of discards.
    if (State != GameState::SuitSelection) return;
    if (!DealRules::IsSuitIndex(index)) {
        Log::Errorf("Trump choice ", index, " is not a suit");
        return;
    }
    sound->PlayButtonClick();
    BetSuit = Suit(index);
    SetShown(SuitSelectionUi, false);
    const SpritePtr& picture = SuitImages[size_t(index)];
    if (HighestBetPlayer && HighestBetPlayer->Profile) HighestBetPlayer->Profile->ShowSuit(picture);
    if (SuitObject) {
        if (auto* image = SuitObject->GetComponent<Image>()) image->SetSprite(picture);
        SetShown(SuitObject, true);
    }
    observers.OnTrump(SeatOf(HighestBetPlayer), BetSuit);
    State = GameState::DistributingFinalHand;
    Begin(DiscardExtraCards(), "discards");
}

Task SinglePlayerGameManager::DiscardExtraCards() {
    State = GameState::DistributingFinalHand;
    int dealer = Chip;
    // From the bidder round the table; the dealer's hand is filled from the deck instead.
    for (const int s : DealRules::SeatsFrom(TurnPlayerIndex)) {
        SinglePlayer* p = Players[size_t(s)];
        if (p->IsDealer) {
            dealer = s;
            continue;
        }
        // Copied first, because the discard takes cards out of the hand; without observers the
        // copy is skipped.
        std::vector<CardPtr> before = !observers.empty() ? p->Hand->Cards() : std::vector<CardPtr>{};
        GameRuleManager::DiscardExtraCards(p, BetSuit, true, 0);
        p->Played->ShowEffectCards();
        if (!observers.empty()) {
            // The hidden part is the old hand's cards that IsCardPlayable refuses; the shown part
            // is read from the pile, where showEffect marks them.
            std::vector<CardPtr> hidden, shown;
            for (auto& c : before)
                if (!GameRuleManager::IsCardPlayable(c)) hidden.push_back(c);
            for (auto* place : p->Played->hand)
                if (place->card && place->showEffect) shown.push_back(place->card);
            observers.OnDiscard(s, hidden, shown);
        }
        co_await WaitForSeconds(kDiscardPause);
    }
    co_await WaitForSeconds(kDiscardsShownPause);
    for (auto* p : Players) {
        // The piles showed discards until now; they must be empty before the tricks put their
        // cards there.
        p->Played->Reset();
        p->Hand->AdjustFinalHandUI();
    }
    Players[0]->Hand->ShowCards();
    co_await WaitForSeconds(kBeforeRefillPause);
    if (CardDealer::Instance)
        co_await CardDealer::Instance->DistributeRemainingCards(_players, dealer, TurnPlayerIndex, false);
    // The bidder leads the first trick; NextTurn is given this seat to tell when the trick has
    // come round.
    PrevTurnPlayerIndex = TurnPlayerIndex;
    OnPressWhenReady();
}

// ---- tricks -----------------------------------------------------------------------------------------

void SinglePlayerGameManager::OnPressWhenReady() {
    sound->PlayButtonClick();
    SetShown(SuitObject, true);
    if (BasePlayer* p = GetCurrentPlayer())
        if (p->Profile) p->Profile->HideSuit();
    if (HighestBetPlayer) HighestBetPlayer->ShowFinalBet(HighestBetPlayer->Bet);
    EnableCurrentPlayerTurn();
}

void SinglePlayerGameManager::EnableCurrentPlayerTurn() {
    State = GameState::GamePlay;
    const int seat = TurnPlayerIndex;
    SinglePlayer* p = Players[size_t(seat)];
    // EnableTurn may move TurnPlayerIndex on before it returns, which is why p was fetched
    // beforehand and is used below.
    p->EnableTurn();
    // Told only when the user really has the turn (a user without trumps has just dropped out).
    if (p->IsMainPlayer && !p->IsEmptyHand) sound->PlaySound("YourTurn");
}

void SinglePlayerGameManager::EnableNextPlayerTurn() {
    std::array<bool, DealRules::kSeats> out{};
    for (size_t s = 0; s < out.size(); ++s)
        out[s] = Players[s]->IsEmptyHand;
    const DealRules::TurnStep next = DealRules::NextTurn(TurnPlayerIndex, PrevTurnPlayerIndex, out);
    // Walks seat by seat to the next player, so that the seats passed over get DisableTurn too.
    // The test comes last: when the next player is the current one, the walk goes once round the
    // table instead of stopping at once.
    do {
        BasePlayers[size_t(TurnPlayerIndex)]->DisableTurn();
        TurnPlayerIndex = DealRules::NextSeat(TurnPlayerIndex);
    } while (TurnPlayerIndex != next.seat);
    if (next.trickOver) {
        TurnRoundOver();
        return;
    }
    EnableCurrentPlayerTurn();
}

void SinglePlayerGameManager::TurnRoundOver() {
    const int w = GameRuleManager::GetTurnWinnerIndex(_players, TurnCounter, BetSuit);
    // With no winner this stays -1 until the next bidding sets it, so nothing in between may use
    // it as an index.
    TurnPlayerIndex = w;
    if (w == -1) {
        // Nobody played: every seat has dropped out and the deal is over.
        RoundOver();
        return;
    }
    if (ScoreManager* score = ScoreManager::instance) {
        // AddScore adds to running totals, so the trick's own points are the difference: A at 5
        // before and 8 after, with B unchanged, reports 3 and 0.
        const int a = score->TeamAScore, b = score->TeamBScore;
        score->AddScore(_players, TurnCounter);
        observers.OnTrick(TurnCounter, w, score->TeamAScore - a, score->TeamBScore - b);
    }
    PrevTurnPlayerIndex = w;
    ++TurnCounter;
    EnableCurrentPlayerTurn();
}

void SinglePlayerGameManager::RoundOver() {
    ScoreManager* score = ScoreManager::instance;
    if (score) score->AddFinalScore(1);
    SetShown(SuitObject, false);
    ++CurrentGameRound;
    ++dealIndex_;
    if (score) {
        const BasePlayer* bidder = HighestBetPlayer;
        // dealIndex_ has already moved on, so the first deal is reported as 0.
        observers.OnDealEnd(dealIndex_ - 1, SeatOf(bidder), bidder ? bidder->Bet : 0,
                            bidder && bidder->DoublePenalty, score->TeamAScore, score->TeamBScore,
                            score->TeamAScoreFinal, score->TeamBScoreFinal);
    }
    if (score && score->IsGameEnd()) {
        // The results screen offers a restart, which loads the scene again.
        gameOver_ = true;
        observers.OnGameEnd(score->teamAWon(), score->TeamAScoreFinal, score->TeamBScoreFinal);
        return;
    }
    // Started as a coroutine with a pause, so the chain of calls from the last turn unwinds before
    // the next deal.
    Begin(NextDealAfterPause(), "next deal");
}

Task SinglePlayerGameManager::NextDealAfterPause() {
    co_await WaitForSeconds(kNextDealPause);
    StartGame();
}

}  // namespace rv
