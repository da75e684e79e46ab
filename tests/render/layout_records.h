// A laid-out preview as one line of text per record, so that two layouts can
// be compared record for record and a mismatch shows where it is.
#pragma once

#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "render/renderer.h"

namespace lumra::test {

inline std::string colour_text(SDL_Color c)
{
    return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," +
           std::to_string(c.a);
}

// Coordinates are written with every digit a float holds, so that a record
// differing by the smallest step still compares unequal.
inline std::vector<std::string> records(const Renderer& r)
{
    std::vector<std::string> out;
    for (size_t i = 0; i < r.pieces.size(); ++i) {
        const Renderer::TextPiece& p = r.pieces[i];
        std::ostringstream s;
        s << std::setprecision(9);
        s << "piece " << i << " x " << p.x << " y " << p.y << " w " << p.w << " h " << p.h
          << " '" << p.text << "' marker '" << r.marker_label(p) << "' font " << int(p.font)
          << " line " << r.line_of(i) << " joined " << p.joined << " style " << int(p.style)
          << " colour " << colour_text(r.color_of(i));
        out.push_back(s.str());
    }
    for (size_t i = 0; i < r.bg_boxes.size(); ++i) {
        const Renderer::BgBox& b = r.bg_boxes[i];
        std::ostringstream s;
        s << std::setprecision(9);
        s << "box " << i << " " << b.x << " " << b.y << " " << b.w << " " << b.h << " fill "
          << colour_text(b.fill) << " border " << colour_text(b.border) << " " << b.filled
          << b.bordered;
        out.push_back(s.str());
    }
    for (size_t i = 0; i < r.left_borders.size(); ++i) {
        const Renderer::LeftBorder& b = r.left_borders[i];
        std::ostringstream s;
        s << std::setprecision(9);
        s << "bar " << i << " " << b.x << " " << b.y << " " << b.h << " " << b.w << " "
          << colour_text(b.color);
        out.push_back(s.str());
    }
    for (size_t i = 0; i < r.rules.size(); ++i) {
        const Renderer::HorizontalRuleBox& b = r.rules[i];
        std::ostringstream s;
        s << std::setprecision(9);
        s << "rule " << i << " " << b.x << " " << b.y << " " << b.w << " " << colour_text(b.color);
        out.push_back(s.str());
    }
    out.push_back("height " + std::to_string(r.content_height) + " lines " +
                  std::to_string(r.next_line_id));
    return out;
}

}  // namespace lumra::test
