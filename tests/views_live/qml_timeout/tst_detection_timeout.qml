import QtQuick
import QtTest
import Brisel.Widgets
import Brisel.Views.Dashboard

// The dashboard over a seed whose address lookup ended without an answer.
Item {
    id: top

    width: 1000
    height: 800

    WindowHost {
        id: host

        anchors.fill: parent
    }

    Component {
        id: dashboardPage

        DashboardView {}
    }

    TestCase {
        name: "DetectionTimeout"
        when: windowShown

        function test_no_answer_shows_timeout_in_red() {
            host.navigator.pushComponent(dashboardPage, {});
            tryVerify(() => !host.busy && host.currentPage !== null && host.currentPage.objectName === "dashboardView");
            const card = findChild(host.currentPage, "networkDetectionCard");
            verify(card !== null);
            waitForRendering(card);
            const timeout = findChild(card, "detectionTimeout");
            verify(timeout.visible);
            compare(timeout.text, "Timeout");
            verify(Qt.colorEqual(timeout.color, "red"));
            verify(!timeout.truncated);
            verify(timeout.height > 0);
            // Neither the checking spinner nor an address or flag.
            verify(!findChild(card, "detectionLoading").visible);
            verify(!findChild(card, "detectionAddress").visible);
            verify(!findChild(card, "detectionFlag").visible);
        }
    }
}
