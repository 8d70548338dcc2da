#pragma once

// The top-level window's set-up and its show, hide and close for the tray,
// the actions and the shell. The client draws its own title bar, so the
// window is frameless; closing it only reports a close request.

#include "app/models/settings.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWindow>

#include <optional>
#include <vector>

namespace brisel {

class Render;

inline constexpr QSize kWindowMinimumSize{601, 740};
inline constexpr QSize kWindowMaximumSize{900, 980};
// The height of the band at the top that the title bar takes: it must stay on
// some display so the window can always be dragged.
inline constexpr int kTitleBandHeight = 40;

// Where the stored geometry puts the window.
struct WindowPlacement {
    enum class Kind { centre, moveTo, leave };
    Kind kind = Kind::leave;
    QPoint position;  // for moveTo
    friend bool operator==(const WindowPlacement&, const WindowPlacement&) = default;
};

// `displays`: each display's rectangle, at its visible position with its full
// size. (0, 0) centres; a stored corner on a display moves the window there,
// and when only the bottom-right corner is on a display the position is
// pulled onto that display just enough for the title band to be reachable;
// otherwise the window stays where it is.
WindowPlacement placeWindow(const WindowProps& props, const std::vector<QRect>& displays);

class WindowController : public QObject {
    Q_OBJECT
  public:
    WindowController(QWindow* window, Render* render, QObject* parent = nullptr);
    ~WindowController() override;

    // Frameless, maximizable, placed, sized (the size first, then the
    // limits), out of full-screen, maximized and minimized states; close
    // prevention on.
    void init(const WindowProps& props);

    void show();   // resumes frames, shows, raises and focuses
    void hide();   // asks for a rendering pause and hides
    void close();  // really closes (the exit sequence)
    bool isVisible() const;

    QWindow* window() const { return window_; }

  signals:
    // The user asked to close the window (close prevention kept it open).
    void closeRequested();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QPointer<QWindow> window_;
    Render* render_ = nullptr;
    bool preventClose_ = false;
};

}  // namespace brisel
