// What a page's drawing commands draw on, as the graphics engine holds it:
// the driver's device (its entry points and its device surface), the
// device's resolution, and the state each drawing part keeps from command
// to command.
#pragma once

#include <map>
#include <memory>
#include <type_traits>
#include <typeindex>

#include "platform/engine.h"

namespace orqprint {

class PageCanvas {
 public:
  // The device of the current page; a device reset between pages gives a
  // new one.
  HDEV hdev = 0;
  SURFOBJ* surface = nullptr;
  LONG dpi_x = 0;
  LONG dpi_y = 0;
  // Origin of the band being drawn on a banded surface, in page pixels:
  // the engine draws every band's calls moved by (-band.x, -band.y).
  POINTL band{0, 0};

  // The driver's entry point of an engine function index; null when the
  // driver has none.
  template <typename F>
  F Driver(ULONG index) const {
    return reinterpret_cast<F>(OrqEngDriverFunction(hdev, index));
  }
  // Whether the surface hooks all of `hooks` (the engine calls the driver
  // only for hooked calls).
  bool Hooked(FLONG hooks) const {
    FLONG flags = 0;
    HDEV dev = 0;
    BOOL banding = FALSE;
    return surface && OrqEngSurfaceState(surface->hsurf, &flags, &dev, &banding) && (flags & hooks) == hooks;
  }

  // The state a drawing part keeps for the rest of the job (pens, brushes,
  // clips: what an application's device context keeps across pages),
  // made on first use.
  template <typename T>
  T& State() {
    Entry& e = states_[std::type_index(typeid(T))];
    if (!e.state) {
      e.state = std::make_shared<T>();
      if constexpr (std::is_copy_constructible_v<T>)
        e.clone = [](const void* p) -> std::shared_ptr<void> { return std::make_shared<T>(*static_cast<const T*>(p)); };
    }
    return *static_cast<T*>(e.state.get());
  }

  // A canvas whose states are copies of these, for drawing a page again
  // from the state it started with (each band of a banded surface).  A
  // state that cannot be copied is shared.
  PageCanvas Copy() const {
    PageCanvas c = *this;
    for (auto& [type, e] : c.states_)
      if (e.clone) e.state = e.clone(e.state.get());
    return c;
  }

 private:
  struct Entry {
    std::shared_ptr<void> state;
    std::shared_ptr<void> (*clone)(const void*) = nullptr;
  };
  std::map<std::type_index, Entry> states_;
};

}  // namespace orqprint
