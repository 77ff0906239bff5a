/*
 * Plays a timed win animation whenever the dealer reports a gold card. The object listens from
 * OnEnable to OnDisable, and each event reaches Show, which restarts the Play coroutine. Play
 * looks up the card's gold face in the deck and drives the panel, the sparkles and the fades.
 */
#include "screens/gold/GoldCardCongratulations.h"

#include <algorithm>

#include "core/CardDealer.h"
#include "core/CardDeck.h"
#include "platform/Application.h"
#include "platform/ui/Graphic.h"
#include "screens/common/Fade.h"
#include "screens/common/Sparkles.h"

namespace rv {

GoldCardCongratulations* GoldCardCongratulations::Place(GameObject* parent) {
    GameObject* o = Templates::Instantiate(Resource, parent);
    return o->GetComponent<GoldCardCongratulations>();
}

void GoldCardCongratulations::Awake() {
    auto& children = gameObject()->children();
    // Only this first child is hidden between wins. The object itself stays active, because
    // disabling it would remove the dealer listener.
    panel_ = children.empty() ? nullptr : children[0].get();
    if (panel_) {
        group_ = panel_->GetComponent<CanvasGroup>();
        panel_->SetActive(false);
    }
    currentCard = Widget<Image>("CurrentCard");
    MainParticle = Widget<Sparkles>("MainParticle");
    BackParticle = Widget<Sparkles>("BackParticle");
    for (Sparkles* s : {MainParticle, BackParticle}) {
        if (!s) continue;
        s->Clear();
        s->gameObject()->SetActive(false);
    }
}

void GoldCardCongratulations::OnEnable() {
    if (CardDealer* dealer = CardDealer::Instance) {
        ObjectRef self(gameObject());
        // The listener holds an ObjectRef and looks the component up again, so an event after the
        // object is gone does nothing.
        listener_ = dealer->OnGoldCardSelected.AddListener([self](const std::string& name) {
            if (GameObject* o = self.get())
                if (auto* c = o->GetComponent<GoldCardCongratulations>()) c->Show(name);
        });
    }
}

void GoldCardCongratulations::OnDisable() {
    if (CardDealer* dealer = CardDealer::Instance; dealer && listener_)
        dealer->OnGoldCardSelected.RemoveListener(listener_);
    listener_ = 0;
}

void GoldCardCongratulations::Show(const std::string& cardName) {
    // A second win cuts the running animation short; two at once would fade the same group against
    // each other.
    StopCoroutine(playing_);
    playing_ = StartCoroutine(Play(cardName), "GoldCardCongratulations");
}

// The name is taken by value because the coroutine goes on after the caller's string may have
// gone.
Task GoldCardCongratulations::Play(std::string cardName) {
    for (Sparkles* s : {MainParticle, BackParticle}) {
        if (!s) continue;
        s->gameObject()->SetActive(true);
        s->Play();
    }
    if (panel_) panel_->SetActive(true);
    SpritePtr face;
    // Without a deck or a card of that name the face stays null and the picture is hidden, while
    // the panel and sparkles still play.
    if (CardDeck* deck = CardDeck::instance)
        for (const auto& card : deck->deck)
            if (card && card->name == cardName) face = card->Goldimage;
    if (currentCard) {
        currentCard->SetSprite(face);
        currentCard->gameObject()->SetActive(face != nullptr);
    }
    // At 2 opacity per second each fade takes 0.5 s, so a whole run lasts about 0.5 + 2 + 1 + 0.5
    // = 4 s.
    co_await FadeGroup(group_, 0, 1, float(kFadeSpeed));
    co_await WaitForSeconds(kShow);
    for (Sparkles* s : {MainParticle, BackParticle})
        if (s) s->Stop();
    co_await WaitForSeconds(kAfterEffects);
    for (Sparkles* s : {MainParticle, BackParticle})
        if (s) {
            s->Clear();
            s->gameObject()->SetActive(false);
        }
    co_await FadeGroup(group_, 1, 0, float(kFadeSpeed));
    if (panel_) panel_->SetActive(false);
}

}  // namespace rv
