/*
 * Turns the page's rectangle lists into regions, where nullopt stands for the whole window and a
 * list is built by union_of. RegionFollower compares a region with the last one it handed out and
 * passes on only a change.
 */
#include "overlay/overlay_shape.hpp"

namespace halvo::overlay {

namespace {

// The lists are joined, not merged: overlaps and duplicates stay, in the order drawn, hot, watch.
// RegionFollower compares that order too.
std::vector<HotRect> union_of(const std::vector<HotRect>& drawn, const std::vector<HotRect>& hot,
                              const std::vector<HotRect>& watch) {
    std::vector<HotRect> rects;
    for (const auto* list : {&drawn, &hot, &watch}) {
        for (const auto& r : *list) {
            if (r.width > 0 && r.height > 0) rects.push_back(r);
        }
    }
    return rects;
}

}  // namespace

std::optional<std::vector<HotRect>> overlay_shape(bool compositor, const std::vector<HotRect>& drawn,
                                                  const std::vector<HotRect>& hot, const std::vector<HotRect>& watch) {
    if (compositor) return std::nullopt;
    return union_of(drawn, hot, watch);
}

std::optional<std::vector<HotRect>> overlay_paint_region(bool compositor, bool placing,
                                                         const std::vector<HotRect>& drawn,
                                                         const std::vector<HotRect>& hot,
                                                         const std::vector<HotRect>& watch) {
    if (!compositor || placing) return std::nullopt;
    return union_of(drawn, hot, watch);
}

std::optional<std::vector<HotRect>> overlay_input_region(bool takes_all, const std::vector<HotRect>& hot) {
    if (takes_all) return std::nullopt;
    return union_of({}, hot, {});
}

std::optional<std::optional<std::vector<HotRect>>> RegionFollower::next(std::optional<std::vector<HotRect>> region) {
    // set_ tells "nothing handed out yet" from a last_ of nullopt, so a first region of nullopt is
    // still returned.
    if (set_ && region == last_) return std::nullopt;
    set_ = true;
    last_ = region;
    // A set outer value holding nullopt means the whole window; an empty outer value means no
    // change.
    return std::optional<std::optional<std::vector<HotRect>>>(std::move(region));
}

}  // namespace halvo::overlay
