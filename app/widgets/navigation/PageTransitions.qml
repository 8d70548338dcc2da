import QtQuick
import Brisel.Theme
import Brisel.Widgets

// The page transitions of a stack of pages in one layout (`PageMotion`):
// the mobile layout's horizontal shared-axis slide (both pages move 30 px
// along the axis; the page leaving fades out in the first 30 % of the time,
// then the page arriving fades in) and the desktop's fade (the page arriving
// fades in over the page below; on the way back the page leaving fades out
// over it). A StackView takes the four transitions; `fillsSurface` says
// whether the theme's surface colour (`fillColor`) fills behind the pages
// while one runs. Every transition sets the place, opacity and stacking of
// its page from the start: a page below is shown again after it went.
QtObject {
    id: motion

    property bool mobile: false
    // Off: pages change at once.
    property bool animated: true

    readonly property string kind: PageMotion.kind(motion.mobile)
    readonly property bool sharedAxis: motion.kind === "sharedAxis"
    readonly property int duration: motion.animated ? PageMotion.duration(motion.mobile) : 0
    readonly property int reverseDuration: motion.animated ? PageMotion.reverseDuration(motion.mobile) : 0
    readonly property bool fillsSurface: PageMotion.fillsSurface(motion.mobile)
    readonly property color fillColor: Theme.surface
    // How far the shared axis moves a page.
    readonly property real shift: motion.sharedAxis ? 30 : 0
    // The part of the time in which the page leaving fades out (shared axis).
    readonly property real outShare: motion.sharedAxis ? 0.3 : 0

    property Transition pushEnter: Transition {
        PropertyAction {
            property: "z"
            value: 1
        }
        PropertyAction {
            property: "opacity"
            value: 0
        }
        NumberAnimation {
            property: "x"
            from: motion.shift
            to: 0
            duration: motion.duration
            easing.type: Easing.BezierSpline
            easing.bezierCurve: Motion.bezier("standard")
        }
        SequentialAnimation {
            PauseAnimation {
                duration: motion.duration * motion.outShare
            }
            NumberAnimation {
                property: "opacity"
                from: 0
                to: 1
                duration: motion.duration * (1 - motion.outShare)
                easing.type: Easing.BezierSpline
                easing.bezierCurve: Motion.bezier("decelerate")
            }
        }
    }

    property Transition pushExit: Transition {
        PropertyAction {
            property: "z"
            value: 0
        }
        NumberAnimation {
            property: "x"
            from: 0
            to: -motion.shift
            duration: motion.duration
            easing.type: Easing.BezierSpline
            easing.bezierCurve: Motion.bezier("standard")
        }
        SequentialAnimation {
            NumberAnimation {
                property: "opacity"
                from: 1
                to: motion.sharedAxis ? 0 : 1
                duration: motion.duration * motion.outShare
            }
            // The page below stays painted until the page above covers it.
            PauseAnimation {
                duration: motion.duration * (1 - motion.outShare)
            }
        }
    }

    property Transition popEnter: Transition {
        PropertyAction {
            property: "z"
            value: 0
        }
        PropertyAction {
            property: "opacity"
            value: motion.sharedAxis ? 0 : 1
        }
        NumberAnimation {
            property: "x"
            from: -motion.shift
            to: 0
            duration: motion.reverseDuration
            easing.type: Easing.BezierSpline
            easing.bezierCurve: Motion.bezier("standard")
        }
        SequentialAnimation {
            PauseAnimation {
                duration: motion.reverseDuration * motion.outShare
            }
            NumberAnimation {
                property: "opacity"
                to: 1
                duration: motion.reverseDuration * (1 - motion.outShare)
                easing.type: Easing.BezierSpline
                easing.bezierCurve: Motion.bezier("decelerate")
            }
        }
    }

    property Transition popExit: Transition {
        PropertyAction {
            property: "z"
            value: 1
        }
        NumberAnimation {
            property: "x"
            from: 0
            to: motion.shift
            duration: motion.reverseDuration
            easing.type: Easing.BezierSpline
            easing.bezierCurve: Motion.bezier("standard")
        }
        SequentialAnimation {
            NumberAnimation {
                property: "opacity"
                from: 1
                to: 0
                duration: motion.reverseDuration * (motion.sharedAxis ? motion.outShare : 1)
            }
            PauseAnimation {
                duration: motion.sharedAxis ? motion.reverseDuration * (1 - motion.outShare) : 0
            }
        }
    }
}
