import QtQuick
import Brisel.Widgets

// Removes its child with an animation when `dismiss` turns true (or is true
// from the start): Normal slides it out to the right and then collapses it,
// Resize fades it and collapses it; 400 ms in all. Then, if still shown,
// `dismissed` is emitted once; the owner removes the item there. Inside a
// ListView delegate the row is kept while the animation runs.
Item {
    id: root

    property bool dismiss: false
    property int effect: DismissEffect.Normal
    property real progress: 0
    readonly property bool running: run.running
    default property alias content: holder.data

    signal dismissed

    function start() {
        if (run.running || root.progress >= 1 || !root.visible || !root.parent)
            return;
        run.restart();
    }

    clip: true
    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height * WrapperRules.heightFactor(root.effect, root.progress)
    height: root.implicitHeight
    ListView.delayRemove: run.running

    onDismissChanged: {
        if (root.dismiss)
            root.start();
    }
    Component.onCompleted: {
        if (root.dismiss)
            root.start();
    }

    Item {
        id: holder

        width: root.width
        height: holder.childrenRect.height
        anchors.verticalCenter: parent.verticalCenter
        x: root.width * WrapperRules.slide(root.effect, root.progress)
        opacity: WrapperRules.opacity(root.effect, root.progress)
    }

    NumberAnimation {
        id: run

        target: root
        property: "progress"
        from: 0
        to: 1
        duration: WrapperRules.dismissDuration()
        onFinished: {
            if (root.visible && root.parent)
                root.dismissed();
        }
    }
}
