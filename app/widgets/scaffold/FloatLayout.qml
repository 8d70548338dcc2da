import QtQuick

// A centred form with a floating button at the bottom-right corner (16 of
// margin).
Item {
    id: root

    property Item centerView
    property Item floatingView

    onCenterViewChanged: {
        if (root.centerView) {
            root.centerView.parent = root;
            root.centerView.anchors.centerIn = root;
        }
    }
    onFloatingViewChanged: {
        if (root.floatingView) {
            root.floatingView.parent = root;
            root.floatingView.anchors.right = root.right;
            root.floatingView.anchors.bottom = root.bottom;
            root.floatingView.anchors.margins = 16;
        }
    }
}
