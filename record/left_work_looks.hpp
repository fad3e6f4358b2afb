#pragma once
// How often the idle recorder looks again at what an earlier run left while its files are still
// written: at first at the pace of the idle passes, then, while the same files stay written (a
// process that outlived its run and holds them for good), twice as long after each look, up to a
// minute. Any change starts over.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace halvo::record {

class LeftWorkLooks {
public:
    using Instant = std::chrono::steady_clock::time_point;
    static constexpr std::chrono::seconds kFirstPause{2};
    static constexpr std::chrono::seconds kLongestPause{60};

    // Whether a look is due at `now`: at once before the first.
    bool due(Instant now) const { return !next_ || now >= *next_; }
    // A look made at `now`; `waiting` is what it found still written.
    void looked(Instant now, std::vector<std::string> waiting);

private:
    std::optional<Instant> next_;
    std::chrono::steady_clock::duration pause_ = kFirstPause;
    std::vector<std::string> last_;
};

}  // namespace halvo::record
