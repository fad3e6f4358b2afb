#include "overlay/overlay_shape.hpp"

namespace halvo::overlay {

std::optional<std::vector<HotRect>> overlay_shape(bool compositor, const std::vector<HotRect>& drawn,
                                                  const std::vector<HotRect>& hot, const std::vector<HotRect>& watch) {
    if (compositor) return std::nullopt;
    std::vector<HotRect> shape;
    for (const auto* list : {&drawn, &hot, &watch}) {
        for (const auto& r : *list) {
            if (r.width > 0 && r.height > 0) shape.push_back(r);
        }
    }
    return shape;
}

std::optional<std::optional<std::vector<HotRect>>> ShapeFollower::next(bool compositor,
                                                                       const std::vector<HotRect>& drawn,
                                                                       const std::vector<HotRect>& hot,
                                                                       const std::vector<HotRect>& watch) {
    auto shape = overlay_shape(compositor, drawn, hot, watch);
    if (set_ && shape == last_) return std::nullopt;
    set_ = true;
    last_ = shape;
    return std::optional<std::optional<std::vector<HotRect>>>(std::move(shape));
}

}  // namespace halvo::overlay
