import QtQuick
import QtTest
import Brisel.State

Item {
    id: root
    width: 200
    height: 100

    Text {
        id: label
        text: driver.label.value
    }

    Component {
        id: handleComponent
        CellHandle {
            family: driver.loading
            key: "profiles"
        }
    }

    TestCase {
        name: "Cells"
        when: windowShown

        function test_textFollowsAChangeMadeInCpp() {
            compare(label.text, "first")
            driver.setLabel("second")
            compare(label.text, "second")
            compare(driver.label.name, "labelProvider")
        }

        function test_handleHoldsAFamilyMemberWhileItLives() {
            var handle = createTemporaryObject(handleComponent, root)
            compare(handle.value, false)
            compare(handle.cell.name, "loadingProvider(profiles)")
            compare(driver.liveLoadingMembers(), 1)
            driver.setLoading("profiles", true)
            compare(handle.value, true)
            handle.destroy()
            tryVerify(function() { return driver.liveLoadingMembers() === 0 })
        }
    }
}
