#pragma once

// The platform's brightness and the view's size, each set on its cell after
// the next frame.

#include "app/models/app_state.h"
#include "app/models/view_state.h"

#include <functional>
#include <memory>

namespace brisel {

struct ThemeActionContext {
    std::function<void(Brightness)> setBrightness;
    std::function<void(const ViewSize&)> setViewSize;
    // Default: read from the application's palette.
    std::function<Brightness()> platformBrightness;
    // Runs a function after the next frame. Default: the next turn of the
    // event loop.
    std::function<void(std::function<void()>)> afterFrame;
};

class ThemeAction {
  public:
    explicit ThemeAction(ThemeActionContext context);
    ~ThemeAction();

    void updateBrightness();
    void updateViewSize(ViewSize size);

    // Dark when the palette's window colour is dark.
    static Brightness paletteBrightness();

  private:
    void later(std::function<void()> fn);

    ThemeActionContext context_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace brisel
