#pragma once

// The client's own log. Every line goes to the process log (Qt's message
// handler: the console, or the runner's output) and, once the application is
// attached, also into the in-app log list through a sink that the global state
// installs.

#include "app/enum/enum.h"

#include <QString>

#include <functional>
#include <mutex>

namespace brisel {

class CommonPrint {
  public:
    // Receives the level and the whole line ("[APP] " included); it makes the
    // log entry (with its time) and appends it to the in-app list. Always
    // called on the application's main thread.
    using Sink = std::function<void(LogLevel level, const QString& line)>;

    // Writes "[APP] " + text to the process log at every level (silent
    // included) and, while attached, hands the line to the sink.
    void log(const QString& text, LogLevel level = LogLevel::info);

    // Installed by the global state once its start-up work after the first
    // frame has finished; before that, lines reach only the process log.
    // An empty sink detaches again.
    void attach(Sink sink);

  private:
    mutable std::mutex mutex_;
    Sink sink_;
};

CommonPrint& commonPrint();

}  // namespace brisel
