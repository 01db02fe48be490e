#pragma once
// The two texts every part of the engine reports into: the run's event log (the lines the main window
// shows, stored whole in the run's queue row at its end) and a store account's store log (each message
// followed by a carriage return, stored as one row when that account's run ends).
//
// Both bound every line they take, whatever built it (text::acotaLineas): a line longer than
// text::kLineaRegistro characters keeps that many and the size of the whole line, so a reply, a key or
// an id quoted whole by mistake never stores nor shows a megabyte. Both keep the breaks of what they
// take, so a message of several lines keeps its layout: a value from outside (a name, a key, a store's
// message) comes into a line quoted (text::citaRespuesta), which shows its breaks as spaces, so that it
// never starts a line of its own.
#include <functional>
#include <string>
#include <vector>

namespace sorvex::engine {

class EventLog {
public:
    // Keeps `line` bounded (see above); the listener gets it bounded too.
    void add(std::string line);
    void clear();
    const std::vector<std::string>& lines() const { return lines_; }
    // Lines joined with CR LF, as the run's row stores them.
    std::string text() const;
    bool contains(std::string_view fragment) const;

    // Called after every added line (the main window mirrors the log this way).
    void setListener(std::function<void(const std::string&)> listener) { listener_ = std::move(listener); }

private:
    std::vector<std::string> lines_;
    std::function<void(const std::string&)> listener_;
};

// Appends a message to a store log: the message, bounded as the event log bounds its lines, and a
// carriage return.
void addStoreLog(std::string& storeLog, std::string_view message);

}  // namespace sorvex::engine
