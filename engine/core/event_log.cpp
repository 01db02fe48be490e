/*
 * Keeps the run's event log as a list of bounded lines, mirrors each added line to an optional
 * listener, joins the lines with CR LF for storage, and appends bounded, CR-ended messages to a
 * store log.
 */
#include "engine/core/event_log.h"

#include "platform/text/reply_quote.h"

namespace sorvex::engine {

void EventLog::add(std::string line) {
    lines_.push_back(text::acotaLineas(std::move(line)));
    // The listener gets the stored, already bounded copy, because the caller's string was moved
    // into the list.
    if (listener_) listener_(lines_.back());
}

void EventLog::clear() { lines_.clear(); }

std::string EventLog::text() const {
    std::string out;
    for (size_t i = 0; i < lines_.size(); ++i) {
        if (i) out += "\r\n";
        out += lines_[i];
    }
    return out;
}

bool EventLog::contains(std::string_view fragment) const {
    for (const auto& l : lines_)
        if (l.find(fragment) != std::string::npos) return true;
    return false;
}

void addStoreLog(std::string& storeLog, std::string_view message) {
    storeLog.append(text::acotaLineas(std::string(message)));
    storeLog.push_back('\r');
}

}  // namespace sorvex::engine
