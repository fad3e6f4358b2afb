/*
 * Tells a hung muxer from a slow one by comparing successive looks: a change of file or work
 * restarts the count.
 */
#include "sidecar/muxer_stall.hpp"

namespace halvo::sidecar {

bool MuxerStall::look(std::string_view file, const std::optional<MuxerWork>& work, Clock::time_point now) {
    if (file.empty() || !work) {
        file_.clear();
        return false;
    }
    if (file != file_ || *work != last_) {
        file_ = std::string(file);
        last_ = *work;
        since_ = now;
        return false;
    }
    return now - since_ >= still_;
}

}  // namespace halvo::sidecar
