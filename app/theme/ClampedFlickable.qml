import QtQuick
import Brisel.Theme 1.0

// A vertical list area with the client's clamping physics: released past an
// end it stands at that end at once, and a release slower than the tolerance
// stops where it is. The decisions are ClampingScroll's.
Flickable {
    id: root

    property alias toleranceVelocity: physics.toleranceVelocity

    flickableDirection: Flickable.VerticalFlick
    boundsBehavior: Flickable.DragOverBounds
    pixelAligned: true
    rebound: Transition {
        NumberAnimation {
            properties: "x,y"
            duration: 0
        }
    }
    onFlickStarted: physics.released(verticalVelocity)

    ClampingScroll {
        id: physics

        flickable: root
    }
}
