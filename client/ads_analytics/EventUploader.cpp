/*
 * Reads complete lines from the events file, starting at a stored byte offset, reshapes them and
 * posts them as one request. Loop() waits first and then sends, so SendBatch() sets the pace
 * through wait_. The offset moves only after a batch was accepted, was refused with 400 or held no
 * readable line; other failures leave it alone, so the same bytes are read again next time.
 */
#include "ads_analytics/EventUploader.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "ads_analytics/AnalyticsServices.h"
#include "platform/Application.h"
#include "platform/Log.h"
#include "platform/Prefs.h"
#include "services/Api.h"
#include "services/ApiList.h"
#include "services/Global.h"

namespace rv {

namespace {

// One line of the events file as the server takes it; none for a line that does not read.
std::optional<nlohmann::json> UploadForm(const std::string& line) {
    auto e = nlohmann::json::parse(line, nullptr, false);
    // With exceptions turned off, a broken line parses to a discarded value, which is not an
    // object and so ends here.
    if (!e.is_object() || !e.contains("name") || !e.contains("service") || !e.contains("time"))
        return std::nullopt;
    nlohmann::json out = {{"service", e["service"]}, {"name", e["name"]}, {"time", e["time"]}};
    if (e.contains("value") && e["value"].is_number()) {
        out["value"] = e["value"];
    } else if (e.contains("params") && e["params"].is_object() && !e["params"].empty()) {
        // A custom event's parameter of its own name, else its first.
        const auto& p = e["params"];
        // nlohmann::json sorts its keys, so the first is the lowest one: params {"a":1,"b":2} give
        // 2 under the name "b", but 1 under the name "x".
        out["value"] =
            p.contains(e["name"].get<std::string>()) ? p[e["name"].get<std::string>()] : p.begin().value();
    } else {
        out["value"] = 0;
    }
    return out;
}

}  // namespace

int64_t EventUploader::Offset() {
    if (!Application::instance) return 0;
    std::string s = Application::instance->prefs().GetString(OffsetKey);
    try {
        return s.empty() ? 0 : std::stoll(s);
    } catch (const std::exception&) {
        return 0;
    }
}

void EventUploader::SetOffset(int64_t offset) {
    if (Application::instance) Application::instance->prefs().SetString(OffsetKey, std::to_string(offset));
}

void EventUploader::Start() {
    StartCoroutine(Loop(), "EventUploader");
}

Task EventUploader::Loop() {
    for (;;) {
        co_await WaitForSeconds(wait_);
        co_await SendBatch();
    }
}

Task EventUploader::SendBatch() {
    if (!AnalyticsServices::Enabled() || !Global::IsLoggedIn() || ApiSession::Token().empty()) co_return;
    const std::string path = AnalyticsServices::Path();
    std::error_code ec;
    const auto size = int64_t(std::filesystem::file_size(path, ec));
    if (ec) co_return;
    int64_t offset = Offset();
    if (offset > size) offset = 0;  // the file was started again
    if (offset == size) co_return;

    std::ifstream in(path, std::ios::binary);
    in.seekg(offset);
    nlohmann::json events = nlohmann::json::array();
    int64_t consumed = 0;
    std::string line;
    while (int(events.size()) < kMaxBatch && std::getline(in, line)) {
        if (in.eof()) break;  // a line still being written has no line break yet
        // The 1 is the line break that getline() drops: from offset 500, lines of 49 and 69
        // characters make 120, so the next batch starts at 620. Unreadable lines count too, or
        // they would be read again forever.
        consumed += int64_t(line.size()) + 1;
        if (auto e = UploadForm(line)) events.push_back(std::move(*e));
    }
    in.close();
    if (consumed == 0) co_return;

    bool drop = events.empty();
    if (!drop) {
        nlohmann::json body = {{"events", std::move(events)}};
        HttpResponse r = co_await Api::PostJson(ApiList::PostAnalyticsEvents, body.dump());
        if (r.status == 400) {
            Log::Errorf("Analytics: the server refused a batch, dropped: ", r.body);
            drop = true;
        } else if (Api::Failed(r)) {
            // Failures in a row give waits of 60, 120, 240 and then 300 seconds, until a batch is
            // accepted or dropped and the wait returns to 30.
            wait_ = std::min(kMaxBackoff, wait_ * 2);
            co_return;
        }
        // Switched off while the batch was on its way: the file is gone, and so is the offset.
        if (!AnalyticsServices::Enabled()) co_return;
        if (!drop) ++batchesSent_;
    }
    wait_ = kInterval;
    int64_t sent = offset + consumed;
    if (sent >= size && size > kKeepBytes) {
        std::ofstream(path, std::ios::trunc);
        sent = 0;
    }
    SetOffset(sent);
}

}  // namespace rv
