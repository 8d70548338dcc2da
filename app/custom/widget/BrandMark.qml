import QtQuick

// The drawn stand-in for the edition's logo: a circle in the brand colour
// with a white lightning bolt.
Item {
    id: mark

    Rectangle {
        anchors.centerIn: parent
        width: Math.min(mark.width, mark.height)
        height: width
        radius: width / 2
        color: "#FFB700"

        Canvas {
            anchors.centerIn: parent
            width: Math.min(80, parent.width * 0.7)
            height: width
            onPaint: {
                const c = getContext("2d");
                c.reset();
                const w = width, h = height;
                c.fillStyle = "white";
                c.beginPath();
                c.moveTo(w * 0.58, 0);
                c.lineTo(w * 0.18, h * 0.56);
                c.lineTo(w * 0.46, h * 0.56);
                c.lineTo(w * 0.38, h);
                c.lineTo(w * 0.82, h * 0.42);
                c.lineTo(w * 0.54, h * 0.42);
                c.closePath();
                c.fill();
            }
        }
    }
}
