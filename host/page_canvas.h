// What a page's drawing commands draw on, as the graphics engine holds it:
// the driver's device (its entry points and its device surface), the
// device's resolution, and the state each drawing part keeps from command
// to command.
#pragma once

#include <map>
#include <memory>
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
    std::shared_ptr<void>& p = states_[std::type_index(typeid(T))];
    if (!p) p = std::make_shared<T>();
    return *static_cast<T*>(p.get());
  }

 private:
  std::map<std::type_index, std::shared_ptr<void>> states_;
};

}  // namespace orqprint
