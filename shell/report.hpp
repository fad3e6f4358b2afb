#pragma once
// How the desktop framework tells its failures (a file server that cannot start, a web process
// that ended, a restart that failed, a fatal stop): one call, any thread. The line always goes to
// standard error; the program points the sink at its log, so that a program whose standard error
// goes nowhere still keeps them.
#include <functional>
#include <string_view>

namespace halvo::shell {

// Levels as the program's log writes them: "INFO", "WARN", "ERREUR".
using ReportSink = std::function<void(std::string_view level, std::string_view text)>;

// Set once at start-up, before any thread reports; nullptr: standard error only.
void set_report_sink(ReportSink sink);

// Writes "text\n" on standard error, then hands the line to the sink.
void report(std::string_view level, std::string_view text);

}  // namespace halvo::shell
