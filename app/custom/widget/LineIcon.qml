import QtQuick
import QtQuick.Shapes

// The small icons the edition pages draw themselves, on a 24 × 24 grid:
// "crown", "share", "refresh", "bolt", "check", "auto", "help", "back",
// "tick", "close", "eye", "eyeOff", "person".
Item {
    id: icon

    property string name
    property color color: "black"

    readonly property var shapes: ({
            "crown": {
                "fill": "M3 18 L3 7 L8 12 L12 5 L16 12 L21 7 L21 18 Z",
                "stroke": ""
            },
            "share": {
                "fill": "M15.4 5 A2.6 2.6 0 1 0 20.6 5 A2.6 2.6 0 1 0 15.4 5 Z M3.4 12 A2.6 2.6 0 1 0 8.6 12 A2.6 2.6 0 1 0 3.4 12 Z M15.4 19 A2.6 2.6 0 1 0 20.6 19 A2.6 2.6 0 1 0 15.4 19 Z",
                "stroke": "M18 5 L6 12 L18 19"
            },
            "refresh": {
                "fill": "",
                "stroke": "M19.2 9.6 A7.5 7.5 0 1 1 15.4 5.3 M15 3.5 L19.5 6 L15.5 9.5"
            },
            "bolt": {
                "fill": "M14 2 L5 14 L11 14 L10 22 L19 10 L13 10 Z",
                "stroke": ""
            },
            "check": {
                "fill": "M1 12 A11 11 0 1 0 23 12 A11 11 0 1 0 1 12 Z",
                "stroke": "M6.5 12.5 L10.5 16.5 L17.5 8.5",
                "inner": "white"
            },
            "auto": {
                "fill": "M13 5 L8 13 L12 13 L11 19 L16 11 L12 11 Z",
                "stroke": "M3 12 A9 9 0 1 0 21 12 A9 9 0 1 0 3 12"
            },
            "help": {
                "fill": "",
                "stroke": "M2 12 A10 10 0 1 0 22 12 A10 10 0 1 0 2 12 M9 9.5 A3 3 0 1 1 13.5 12 C12.5 12.6 12 13.2 12 14.5 M12 17.5 L12 18"
            },
            "tick": {
                "fill": "",
                "stroke": "M5.5 12.5 L10 17 L18.5 7.5"
            },
            "back": {
                "fill": "",
                "stroke": "M14.5 6 L8.5 12 L14.5 18"
            },
            "close": {
                "fill": "",
                "stroke": "M2 12 A10 10 0 1 0 22 12 A10 10 0 1 0 2 12 M8 8 L16 16 M16 8 L8 16"
            },
            "eye": {
                "fill": "",
                "stroke": "M1.5 12 Q12 1.5 22.5 12 Q12 22.5 1.5 12 Z M8.5 12 A3.5 3.5 0 1 0 15.5 12 A3.5 3.5 0 1 0 8.5 12"
            },
            "person": {
                "fill": "M8 7.5 A4 4 0 1 0 16 7.5 A4 4 0 1 0 8 7.5 Z M4 21 C4 15.5 7.5 13.5 12 13.5 C16.5 13.5 20 15.5 20 21 Z",
                "stroke": ""
            },
            "eyeOff": {
                "fill": "",
                "stroke": "M1.5 12 Q12 1.5 22.5 12 Q12 22.5 1.5 12 Z M8.5 12 A3.5 3.5 0 1 0 15.5 12 A3.5 3.5 0 1 0 8.5 12 M3.5 20.5 L20.5 3.5"
            }
        })
    readonly property var shape: shapes[name] !== undefined ? shapes[name] : ({
            "fill": "",
            "stroke": ""
        })

    implicitWidth: 24
    implicitHeight: 24

    Shape {
        anchors.centerIn: parent
        width: 24
        height: 24
        scale: Math.min(icon.width, icon.height) / 24

        ShapePath {
            strokeWidth: -1
            fillColor: icon.shape.fill.length > 0 ? icon.color : "transparent"
            PathSvg {
                path: icon.shape.fill.length > 0 ? icon.shape.fill : "M0 0"
            }
        }
        ShapePath {
            strokeColor: icon.shape.stroke.length > 0 ? (icon.shape.inner !== undefined ? icon.shape.inner : icon.color) : "transparent"
            strokeWidth: 2.2
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            joinStyle: ShapePath.RoundJoin
            PathSvg {
                path: icon.shape.stroke.length > 0 ? icon.shape.stroke : "M0 0"
            }
        }
    }
}
