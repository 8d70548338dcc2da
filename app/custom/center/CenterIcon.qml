import QtQuick
import QtQuick.Shapes

// Stand-ins for the centre's pictures, on a 24 × 24 grid: "menu", "headset",
// "search", "person", "premium", "error", "browser".
Item {
    id: icon

    property string name
    property color color: "black"

    readonly property var strokes: ({
            "menu": "M4 6 L20 6 M4 12 L20 12 M4 18 L20 18",
            "headset": "M4 15 L4 12 A8 8 0 0 1 20 12 L20 15 M4 14 L7 14 L7 20 L4 20 Z M20 14 L17 14 L17 20 L20 20 Z",
            "search": "M4 10.5 A6.5 6.5 0 1 0 17 10.5 A6.5 6.5 0 1 0 4 10.5 M15.5 15.5 L21 21",
            "person": "M8 8 A4 4 0 1 0 16 8 A4 4 0 1 0 8 8 M4 21 C4 15.5 20 15.5 20 21",
            "premium": "M3 18 L3 7 L8 12 L12 5 L16 12 L21 7 L21 18 Z",
            "error": "M2 12 A10 10 0 1 0 22 12 A10 10 0 1 0 2 12 M12 7 L12 13 M12 16.5 L12 17",
            "browser": "M14 4 L20 4 L20 10 M20 4 L11 13 M17 14 L17 20 L4 20 L4 7 L10 7"
        })

    implicitWidth: 24
    implicitHeight: 24

    Shape {
        anchors.centerIn: parent
        width: 24
        height: 24
        scale: Math.min(icon.width, icon.height) / 24

        ShapePath {
            strokeColor: icon.color
            strokeWidth: 2
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            joinStyle: ShapePath.RoundJoin
            PathSvg {
                path: icon.strokes[icon.name] || ""
            }
        }
    }
}
