#include "singleplayer/Simulation.h"

#include <ostream>
#include <string>
#include <vector>

#include "core/CardDealer.h"
#include "core/ScoreManager.h"
#include "platform/Application.h"
#include "platform/Log.h"
#include "singleplayer/ExpertAI.h"
#include "singleplayer/GameLog.h"
#include "singleplayer/SeatAutomation.h"
#include "singleplayer/SinglePlayer.h"
#include "singleplayer/SinglePlayerGameManager.h"
#include "singleplayer/SinglePlayerTable.h"

namespace rv {

bool ParseAILevel(const std::string& text, AILevel& level) {
    if (text == "easy") {
        level = AILevel::Easy;
    } else if (text == "medium") {
        level = AILevel::Medium;
    } else if (text == "hard") {
        level = AILevel::Hard;
    } else if (text == "expert") {
        level = AILevel::Expert;
    } else {
        return false;
    }
    return true;
}

namespace {

// Runs one frame with the simulator's frame step: while something needs frames the clock steps by
// `stepUs` instead of the engine's fine step; otherwise it jumps to the next timer as usual.
void StepFrame(Application& app, int64_t stepUs) {
    if (VirtualClock* clock = app.virtualClock()) {
        if (stepUs > clock->StepUs() && app.scheduler().HasFrameWork())
            clock->AdvanceTo(clock->NowUs() + stepUs - clock->StepUs());
    }
    app.RunFrame();
}

}  // namespace

SimulationResult RunSimulation(Application& app, const SimulationOptions& options) {
    SimulationRun run(options);
    GameLog& observer = run.log;
    const std::array<AILevel, 4> levels = run.Levels();

    SinglePlayerTable table;
    app.RegisterScene("SinglePlayer", [&table] { table = SinglePlayerTable::Build(); });
    const double start = app.time();

    for (int g = 0; g < options.games; ++g) {
        // A new game loads the scene again, as the results screen's restart does.
        app.LoadScene("SinglePlayer");
        app.RunFrame();  // the new objects start
        SinglePlayerGameManager* mgr = table.manager;
        for (size_t s = 0; s < levels.size(); ++s)
            table.seats[s]->AiLevel = levels[s];
        if (ExpertAI* expert = ExpertAI::Instance) expert->settings = run.Expert();
        auto* automation = table.root->AddComponent<SeatAutomation>();
        automation->level = options.user;
        automation->thinkSeconds = options.thinkSeconds;
        automation->Attach(mgr);
        mgr->observers.Add(&observer);
        if (CardDealer::Instance) CardDealer::Instance->observers.Add(&observer);

        run.BeginGame(g);
        mgr->OnPlayPressed();
        const double gameStart = app.time();
        // The game is over when the results sequence has run (the screen that offers the restart).
        while (
            !(observer.gameOver() && !(ScoreManager::instance && ScoreManager::instance->showingResults()))) {
            if (app.time() - gameStart > options.maxGameSeconds) {
                Log::Errorf("Simulated game ", g, " did not end within ", options.maxGameSeconds, " s");
                break;
            }
            StepFrame(app, options.frameStepUs);
        }
    }
    run.result.virtualSeconds = app.time() - start;
    run.result.frames = app.frameCount();
    // Nothing left behind may point at this function's locals.
    if (table.manager) {
        table.manager->observers.Remove(&observer);
        table.manager->userAgent = nullptr;
    }
    if (CardDealer::Instance) CardDealer::Instance->observers.Remove(&observer);
    app.RegisterScene("SinglePlayer", [] { SinglePlayerTable::Build(); });
    return run.result;
}

}  // namespace rv
