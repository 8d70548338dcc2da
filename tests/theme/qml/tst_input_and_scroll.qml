import QtQuick
import QtTest
import Brisel.Theme 1.0

Item {
    id: top
    width: 300
    height: 400

    TextInput {
        id: field
        width: 200
        height: 30
        focus: true
        validator: TextInputLimits.digitsOnly(5)
    }

    TextInput {
        id: plain
        y: 40
        width: 200
        height: 30
        validator: TextInputLimits.limit(3)
    }

    Loader {
        id: loader
        y: 100
        width: 300
        height: 200
        sourceComponent: Component {
            ClampedFlickable {}
        }
        onLoaded: {
            item.width = 300;
            item.height = 200;
            item.contentHeight = 1000;
        }
    }

    TestCase {
        name: "InputAndScroll"
        when: windowShown && loader.status === Loader.Ready

        function test_digitsOnlyLimit() {
            field.forceActiveFocus();
            field.text = "";
            for (const c of "12a345678")
                keyClick(c);
            compare(field.text, "12345");
            plain.forceActiveFocus();
            for (const c of "ab c!")
                keyClick(c);
            compare(plain.text, "ab ");
        }

        function test_overscrollReleasedStandsAtTheEnd() {
            const f = loader.item;
            f.contentY = 800;  // the end: 1000 - 200
            mousePress(f, 150, 150);
            for (let i = 1; i <= 10; ++i)
                mouseMove(f, 150, 150 - i * 10, 5);
            verify(f.contentY > 800, "dragged past the end: " + f.contentY);
            mouseRelease(f, 150, 50, Qt.LeftButton, Qt.NoModifier, 5);
            // No spring: the end is reached without any animation frame.
            compare(f.contentY, 800);
            verify(!f.flicking);
        }

        function test_slowFlingStopsWhereItIs() {
            const f = loader.item;
            f.toleranceVelocity = 100000;  // every release counts as slow
            f.contentY = 300;
            mousePress(f, 150, 150);
            for (let i = 1; i <= 10; ++i)
                mouseMove(f, 150, 150 - i * 8, 5);
            mouseRelease(f, 150, 70, Qt.LeftButton, Qt.NoModifier, 5);
            const released = f.contentY;
            verify(released > 300);
            verify(!f.flicking);
            wait(0);
            compare(f.contentY, released);
            f.toleranceVelocity = 50;
        }

        function test_fastFlingMoves() {
            const f = loader.item;
            f.contentY = 300;
            mousePress(f, 150, 180);
            for (let i = 1; i <= 6; ++i)
                mouseMove(f, 150, 180 - i * 25, 5);
            mouseRelease(f, 150, 30, Qt.LeftButton, Qt.NoModifier, 5);
            tryVerify(() => !f.moving, 5000);
            verify(f.contentY > 450, "flung on: " + f.contentY);
            verify(f.contentY <= 800);
        }
    }
}
