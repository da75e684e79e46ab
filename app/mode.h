// The window's two modes.
#pragma once

#include <cstdint>

namespace lumra {

// Viewer: the preview fills the window.  Editor: source, divider, preview.
enum class Mode : int32_t {
    Viewer = 0,
    Editor = 1,
};

}  // namespace lumra
