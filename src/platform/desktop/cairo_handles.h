/*
 * Lets unique_ptr own cairo surfaces and contexts. Each deleter calls cairo's destroy, which drops
 * the pointer's reference when the pointer goes away.
 */
#pragma once

#include <cairo.h>

#include <memory>

namespace vesker {

struct CairoSurfaceDeleter {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct CairoContextDeleter {
    void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};

using SurfacePtr = std::unique_ptr<cairo_surface_t, CairoSurfaceDeleter>;
using ContextPtr = std::unique_ptr<cairo_t, CairoContextDeleter>;

}  // namespace vesker
