import QtQuick

// A grey disc with a white cross: the "✗" of the privilege table.
Canvas {
    id: canvas

    implicitWidth: 24
    implicitHeight: 24
    onWidthChanged: requestPaint()
    onHeightChanged: requestPaint()

    onPaint: {
        const ctx = getContext("2d");
        const w = width;
        const h = height;
        const cx = w / 2;
        const cy = h / 2;
        ctx.reset();
        ctx.fillStyle = "#999999";
        ctx.beginPath();
        ctx.arc(cx, cy, w / 2, 0, 2 * Math.PI);
        ctx.fill();
        ctx.strokeStyle = "white";
        ctx.lineWidth = 0.12 * w;
        ctx.lineCap = "round";
        ctx.beginPath();
        ctx.moveTo(cx - 0.3 * w, cy - 0.3 * w);
        ctx.lineTo(cx + 0.3 * w, cy + 0.3 * w);
        ctx.moveTo(cx + 0.3 * w, cy - 0.3 * w);
        ctx.lineTo(cx - 0.3 * w, cy + 0.3 * w);
        ctx.stroke();
    }
}
