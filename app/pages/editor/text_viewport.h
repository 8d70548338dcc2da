#pragma once

// The part of a long text that a Qt Quick TextEdit draws, as the viewport it
// observes. The text item draws only the lines of its viewport and, whenever
// the part it shows leaves the part it drew, walks its whole document again
// before it draws the new part: scrolling a large text that way costs a walk
// over every line above the view at each frame.
//
// This item sits between the scrolling view and the text. Outside the
// window's synchronisation it reports the part the view shows, which the text
// item compares with what it drew; while the window synchronises, when the
// text item draws, and the view has scrolled by less than a screen since the
// last synchronisation, it reports that part with `reach` screens above and
// below. The text then
// draws a band around the view and walks its document again only once the
// view has scrolled out of that band. A view standing still (typing) has its
// text draw only the part it shows, as a wider band costs at every key; so
// does a jump, drawn at once.
//
//   Flickable { id: flick
//       TextViewport { view: flick; width: flick.contentWidth; height: flick.contentHeight
//           TextEdit { ... } } }

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <atomic>

namespace brisel {

class TextViewport : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    // The scrolling view whose shown part this item reports.
    Q_PROPERTY(QQuickItem* view READ view WRITE setView NOTIFY viewChanged)
    // Screens drawn above and below the shown part.
    Q_PROPERTY(qreal reach READ reach WRITE setReach NOTIFY reachChanged)
  public:
    explicit TextViewport(QQuickItem* parent = nullptr);

    QQuickItem* view() const { return view_; }
    void setView(QQuickItem* view);
    qreal reach() const { return reach_; }
    void setReach(qreal reach);

    // The view's shown part in this item's coordinates, widened by `reach`
    // screens while the window synchronises after a scroll.
    QRectF clipRect() const override;

  signals:
    void viewChanged();
    void reachChanged();

  protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;

  private:
    QRectF shown() const;
    void watchWindow(QQuickWindow* window);

    QPointer<QQuickItem> view_;
    qreal reach_ = 3;
    QMetaObject::Connection beforeSync_;
    QMetaObject::Connection afterSync_;
    // Set between the window's before- and after-synchronising signals, on
    // the thread that renders while the item's thread waits.
    std::atomic<bool> syncing_{false};
    // Whether the shown part moved, by less than a screen, since the last
    // synchronisation (a scroll, not a jump), and where it was then.
    bool scrolled_ = false;
    QRectF lastShown_;
};

}  // namespace brisel
