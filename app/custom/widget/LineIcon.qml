import QtQuick

// The small icons the edition pages draw themselves: "crown", "share",
// "refresh", "bolt", "check", "auto", "help", "back", "close".
Canvas {
    id: icon

    property string name
    property color color: "black"

    width: 24
    height: 24
    onNameChanged: requestPaint()
    onColorChanged: requestPaint()
    onPaint: {
        const c = getContext("2d");
        c.reset();
        const s = Math.min(width, height) / 24;
        c.scale(s, s);
        c.strokeStyle = icon.color;
        c.fillStyle = icon.color;
        c.lineWidth = 2.2;
        c.lineCap = "round";
        c.lineJoin = "round";
        c.beginPath();
        switch (icon.name) {
        case "crown":
            c.moveTo(3, 18); c.lineTo(3, 7); c.lineTo(8, 12); c.lineTo(12, 5);
            c.lineTo(16, 12); c.lineTo(21, 7); c.lineTo(21, 18); c.closePath(); c.fill();
            break;
        case "share":
            c.arc(18, 5, 2.6, 0, Math.PI * 2); c.fill(); c.beginPath();
            c.arc(6, 12, 2.6, 0, Math.PI * 2); c.fill(); c.beginPath();
            c.arc(18, 19, 2.6, 0, Math.PI * 2); c.fill(); c.beginPath();
            c.moveTo(18, 5); c.lineTo(6, 12); c.lineTo(18, 19); c.stroke();
            break;
        case "refresh":
            c.arc(12, 12, 7.5, -Math.PI * 0.35, Math.PI * 1.45); c.stroke(); c.beginPath();
            c.moveTo(15, 3.5); c.lineTo(19.5, 6); c.lineTo(15.5, 9.5); c.stroke();
            break;
        case "bolt":
            c.moveTo(14, 2); c.lineTo(5, 14); c.lineTo(11, 14); c.lineTo(10, 22);
            c.lineTo(19, 10); c.lineTo(13, 10); c.closePath(); c.fill();
            break;
        case "check":
            c.arc(12, 12, 11, 0, Math.PI * 2); c.fill(); c.beginPath();
            c.strokeStyle = "white"; c.moveTo(6.5, 12.5); c.lineTo(10.5, 16.5); c.lineTo(17.5, 8.5); c.stroke();
            break;
        case "auto":
            c.arc(12, 12, 9, 0, Math.PI * 2); c.stroke(); c.beginPath();
            c.moveTo(13, 5); c.lineTo(8, 13); c.lineTo(12, 13); c.lineTo(11, 19);
            c.lineTo(16, 11); c.lineTo(12, 11); c.closePath(); c.fill();
            break;
        case "help":
            c.arc(12, 12, 10, 0, Math.PI * 2); c.stroke(); c.beginPath();
            c.arc(12, 9.5, 3.2, Math.PI * 1.1, Math.PI * 2.4); c.stroke(); c.beginPath();
            c.moveTo(12, 13); c.lineTo(12, 14.5); c.stroke(); c.beginPath();
            c.arc(12, 18, 1.3, 0, Math.PI * 2); c.fill();
            break;
        case "back":
            c.arc(12, 12, 11, 0, Math.PI * 2); c.globalAlpha = 0.12; c.fill(); c.globalAlpha = 1;
            c.beginPath(); c.moveTo(14, 6.5); c.lineTo(8.5, 12); c.lineTo(14, 17.5); c.stroke();
            break;
        case "close":
            c.arc(12, 12, 11, 0, Math.PI * 2); c.fillStyle = "white"; c.fill(); c.beginPath();
            c.moveTo(8, 8); c.lineTo(16, 16); c.moveTo(16, 8); c.lineTo(8, 16); c.stroke();
            break;
        }
    }
}
