/*
 * Keeps one process-wide sink, built at first use and read without a lock by every report.
 */
#include "shell/report.hpp"

#include <unistd.h>

#include <string>

namespace halvo::shell {

namespace {

ReportSink& sink() {
    static ReportSink s;
    return s;
}

}  // namespace

void set_report_sink(ReportSink s) { sink() = std::move(s); }

void report(std::string_view level, std::string_view text) {
    std::string line(text);
    // Joined beforehand, so text and newline go out in one write.
    line += '\n';
    [[maybe_unused]] const auto n = ::write(2, line.data(), line.size());
    if (const auto& s = sink()) s(level, text);
}

}  // namespace halvo::shell
